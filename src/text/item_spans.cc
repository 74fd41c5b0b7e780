#include "text/item_spans.h"

#include <string>

namespace kep {

std::vector<std::int64_t> SpanStarts(ReadFile& file, std::int64_t size, unsigned count) {
  return SpanStarts(file, 0, size, count);
}

std::vector<std::int64_t> SpanStarts(ReadFile& file, std::int64_t from, std::int64_t to, unsigned count) {
  // A line end is looked for this far after a share's start: a file whose
  // lines are longer is read in fewer spans.
  constexpr std::size_t kLookFor = 4096;
  std::vector<std::int64_t> starts{from};
  std::string window(kLookFor, '\0');
  for (unsigned i = 1; i < count; ++i) {
    const std::int64_t share = from + (to - from) / count * i;
    if (share <= starts.back()) continue;
    const std::size_t got = file.ReadAt(share, window.data(), window.size());
    const std::size_t end = std::string_view(window.data(), got).find("\r\n");
    if (end == std::string_view::npos) continue;
    const std::int64_t start = share + static_cast<std::int64_t>(end) + 2;
    if (start < to) starts.push_back(start);
  }
  return starts;
}

}  // namespace kep
