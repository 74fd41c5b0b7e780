#include "run/diagnostics.h"

#include <algorithm>
#include <memory>

#include "platform/file_system.h"
#include "text/text_files.h"

namespace kep {

std::int64_t Diagnostics::Here() const { return files_.KeptStart(channel_); }

void Diagnostics::Note(std::int64_t place, std::string_view check, std::string_view text) {
  if (file_.empty()) file_ = files_.NameOf(channel_);
  // One finding a line: the line ends of a quoted item over several lines
  // are shown as \r and \n.
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else {
      shown += c;
    }
  }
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

  std::unique_ptr<ReadFile> file = fs.OpenRead(file_);
  std::vector<char> buffer(1 << 16);
  std::int64_t offset = 0, line = 1, column = 1;
  bool after_cr = false;
  std::size_t next = 0;
  auto emit_up_to = [&](std::int64_t at) {
    for (; next < order.size() && order[next]->place <= at; ++next) {
      lines.push_back(file_ + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                      order[next]->check + ": " + order[next]->text);
    }
  };
  for (;;) {
    const std::size_t got = file->Read(buffer.data(), buffer.size());
    if (got == 0) break;
    for (std::size_t i = 0; i < got && next < order.size(); ++i, ++offset) {
      emit_up_to(offset);
      const char c = buffer[i];
      if (c == '\n' && after_cr) {
        after_cr = false;  // the LF of a CR LF: the line ended at the CR
      } else if (c == '\r' || c == '\n') {
        ++line;
        column = 1;
        after_cr = c == '\r';
      } else {
        ++column;
        after_cr = false;
      }
    }
    if (next == order.size()) break;
  }
  emit_up_to(INT64_MAX);  // places at the very end
  return lines;
}

}  // namespace kep
