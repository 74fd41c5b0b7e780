#include "text/line_places.h"

#include <algorithm>
#include <cstring>

#include "platform/file_system.h"

namespace kep {
namespace {

const char* Find(const char* from, const char* end, char c) {
  const void* at = std::memchr(from, c, static_cast<std::size_t>(end - from));
  return at != nullptr ? static_cast<const char*>(at) : end;
}

// Counts lines and columns over bytes, from one line end to the next.
void PassOver(const char* p, const char* end, LinePlace& place, bool& after_cr) {
  const char* cr = Find(p, end, '\r');
  const char* lf = Find(p, end, '\n');
  while (p < end) {
    // Each kind of line end is looked for again only once it is passed.
    if (cr < p) cr = Find(p, end, '\r');
    if (lf < p) lf = Find(p, end, '\n');
    const char* q = std::min(cr, lf);
    if (q > p) {
      place.column += q - p;
      after_cr = false;
    }
    if (q == end) break;
    if (*q == '\n' && after_cr) {
      after_cr = false;  // the LF of a CR LF: the line ended at the CR
    } else {
      ++place.line;
      place.column = 1;
      after_cr = *q == '\r';
    }
    p = q + 1;
  }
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
