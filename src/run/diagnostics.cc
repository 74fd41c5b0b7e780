#include "run/diagnostics.h"

#include <algorithm>
#include <cstring>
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
  std::int64_t line = 1, column = 1;
  bool after_cr = false;
  // Counts the lines and columns of the bytes [p, end), from one line end
  // to the next (each kind of line end looked for again only once passed).
  auto pass_over = [&](const char* p, const char* end) {
    auto find = [end](const char* from, char c) {
      const void* at = std::memchr(from, c, static_cast<std::size_t>(end - from));
      return at != nullptr ? static_cast<const char*>(at) : end;
    };
    const char* cr = find(p, '\r');
    const char* lf = find(p, '\n');
    while (p < end) {
      if (cr < p) cr = find(p, '\r');
      if (lf < p) lf = find(p, '\n');
      const char* q = std::min(cr, lf);
      if (q > p) {
        column += q - p;
        after_cr = false;
      }
      if (q == end) break;
      if (*q == '\n' && after_cr) {
        after_cr = false;  // the LF of a CR LF: the line ended at the CR
      } else {
        ++line;
        column = 1;
        after_cr = *q == '\r';
      }
      p = q + 1;
    }
  };
  std::size_t next = 0;
  auto emit_up_to = [&](std::int64_t at) {
    for (; next < order.size() && order[next]->place <= at; ++next) {
      lines.push_back(file_ + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                      order[next]->check + ": " + order[next]->text);
    }
  };
  std::int64_t offset = 0;  // of buffer[0] in the file
  while (next < order.size()) {
    const std::size_t got = file->Read(buffer.data(), buffer.size());
    if (got == 0) break;
    std::size_t at = 0;
    while (next < order.size() && order[next]->place < offset + static_cast<std::int64_t>(got)) {
      const std::size_t to = static_cast<std::size_t>(order[next]->place - offset);
      pass_over(buffer.data() + at, buffer.data() + to);
      at = to;
      emit_up_to(order[next]->place);
    }
    pass_over(buffer.data() + at, buffer.data() + got);
    offset += static_cast<std::int64_t>(got);
  }
  emit_up_to(INT64_MAX);  // places at the very end
  return lines;
}

}  // namespace kep
