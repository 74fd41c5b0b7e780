#include "text/line_places.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/file_system.h"

namespace kep {
namespace {

// Counts lines and columns over bytes, from one line end to the next.
class LineCounter {
 public:
  const LinePlace& place() const { return place_; }

  void PassOver(const char* p, const char* end) {
    const char* cr = Find(p, end, '\r');
    const char* lf = Find(p, end, '\n');
    while (p < end) {
      // Each kind of line end is looked for again only once it is passed.
      if (cr < p) cr = Find(p, end, '\r');
      if (lf < p) lf = Find(p, end, '\n');
      const char* q = std::min(cr, lf);
      if (q > p) {
        place_.column += q - p;
        after_cr_ = false;
      }
      if (q == end) break;
      if (*q == '\n' && after_cr_) {
        after_cr_ = false;  // the LF of a CR LF: the line ended at the CR
      } else {
        ++place_.line;
        place_.column = 1;
        after_cr_ = *q == '\r';
      }
      p = q + 1;
    }
  }

 private:
  static const char* Find(const char* from, const char* end, char c) {
    const void* at = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return at != nullptr ? static_cast<const char*>(at) : end;
  }

  LinePlace place_;
  bool after_cr_ = false;
};

}  // namespace

std::vector<LinePlace> LinePlacesOf(FileSystem& fs, const std::string& name,
                                    const std::vector<std::int64_t>& offsets) {
  std::vector<LinePlace> places;
  places.reserve(offsets.size());
  if (offsets.empty()) return places;
  std::unique_ptr<ReadFile> file = fs.OpenRead(name);
  std::vector<char> buffer(1 << 16);
  LineCounter counter;
  std::int64_t offset = 0;  // of buffer[0] in the file
  while (places.size() < offsets.size()) {
    const std::size_t got = file->Read(buffer.data(), buffer.size());
    if (got == 0) break;
    const std::int64_t end = offset + static_cast<std::int64_t>(got);
    std::size_t at = 0;
    while (places.size() < offsets.size() && offsets[places.size()] < end) {
      const std::size_t to = static_cast<std::size_t>(offsets[places.size()] - offset);
      counter.PassOver(buffer.data() + at, buffer.data() + to);
      at = to;
      places.push_back(counter.place());
    }
    counter.PassOver(buffer.data() + at, buffer.data() + got);
    offset = end;
  }
  places.resize(offsets.size(), counter.place());  // past the end
  return places;
}

}  // namespace kep
