#include "text/line_places.h"

#include <algorithm>
#include <cstring>

#include "platform/file_system.h"
#include "text/line_ends.h"

namespace kep {
namespace {

// Counts lines and columns over bytes: the line ends are counted, and the
// column is the distance from the last of them.
void PassOver(const char* p, const char* end, LinePlace& place, bool& after_cr) {
  if (p == end) return;
  // The LF of a CR LF cut apart: the line ended at the CR, and the LF takes
  // no column.
  if (after_cr && *p == '\n') {
    after_cr = false;
    if (++p == end) return;
  }
  const LineEndCount ends = CountLineEnds(p, end, after_cr);
  const std::int64_t lines = ends.crs + ends.lone_lfs;
  if (lines == 0) {
    place.column += end - p;
  } else {
    const char* last = end - 1;
    while (*last != '\r' && *last != '\n') --last;
    place.line += lines;
    place.column = end - last;
  }
  after_cr = end[-1] == '\r';
}

}  // namespace

LinePlaces::LinePlaces(std::unique_ptr<ReadFile> file)
    : file_(std::move(file)), buffer_(1 << 16) {}

LinePlaces::~LinePlaces() = default;

LinePlace LinePlaces::At(std::int64_t offset) {
  for (;;) {
    const std::int64_t end = offset_ + static_cast<std::int64_t>(size_);
    if (offset < end) {
      const std::size_t to = static_cast<std::size_t>(offset - offset_);
      if (to > at_) PassOver(buffer_.data() + at_, buffer_.data() + to, place_, after_cr_);
      at_ = std::max(at_, to);
      return place_;
    }
    PassOver(buffer_.data() + at_, buffer_.data() + size_, place_, after_cr_);
    at_ = size_;
    if (ended_) return place_;
    offset_ = end;
    at_ = 0;
    size_ = file_->Read(buffer_.data(), buffer_.size());
    if (size_ == 0) ended_ = true;
  }
}

std::vector<LinePlace> LinePlacesOf(FileSystem& fs, const std::string& name,
                                    const std::vector<std::int64_t>& offsets) {
  std::vector<LinePlace> places;
  places.reserve(offsets.size());
  if (offsets.empty()) return places;
  LinePlaces counter(fs.OpenRead(name));
  for (const std::int64_t offset : offsets) places.push_back(counter.At(offset));
  return places;
}

}  // namespace kep
