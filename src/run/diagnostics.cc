#include "run/diagnostics.h"

#include <algorithm>

#include "text/line_places.h"

namespace kep {

void Diagnostics::Note(std::int64_t place, std::string_view check, std::string_view text,
                       std::string_view reason) {
  // One finding a line of printable bytes: the file's control bytes never
  // reach a terminal raw (a quoted item over lines shows its line ends as
  // \r and \n); bytes from 128 up are the file's own letters.
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      shown += "\\\\";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    } else {
      shown += c;
    }
  }
  if (!reason.empty()) shown.append(" (").append(reason).append(")");
  noted_.push_back(Noted{place, std::string(check), std::move(shown)});
}

std::vector<std::string> Diagnostics::Lines(FileSystem& fs) const {
  std::vector<std::string> lines;
  if (noted_.empty()) return lines;
  // In the order of their places; findings at one place in the order noted.
  std::vector<const Noted*> order;
  for (const Noted& noted : noted_) order.push_back(&noted);
  std::stable_sort(order.begin(), order.end(),
                   [](const Noted* a, const Noted* b) { return a->place < b->place; });

  std::vector<std::int64_t> offsets;
  offsets.reserve(order.size());
  for (const Noted* noted : order) offsets.push_back(noted->place);
  const std::vector<LinePlace> places = LinePlacesOf(fs, file_, offsets);
  lines.reserve(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    lines.push_back(file_ + ":" + std::to_string(places[i].line) + ":" +
                    std::to_string(places[i].column) + ": " + order[i]->check + ": " +
                    order[i]->text);
  }
  return lines;
}

}  // namespace kep
