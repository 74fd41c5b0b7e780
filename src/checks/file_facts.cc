#include "checks/file_facts.h"

#include <cstring>

#include "text/line_ends.h"

namespace kep {

void FileFacts::Saw(const char* data, std::size_t size) {
  if (ended_) return;
  // Nothing after the first Ctrl-Z is ever read as items.
  if (const void* z = std::memchr(data, kCtrlZ, size)) {
    size = static_cast<std::size_t>(static_cast<const char*>(z) - data);
    ended_ = true;
  }
  static constexpr unsigned char kMark[] = {0xEF, 0xBB, 0xBF};
  for (std::size_t i = 0; seen_ + static_cast<std::int64_t>(i) < 3 && i < size; ++i) {
    if (static_cast<unsigned char>(data[i]) == kMark[seen_ + static_cast<std::int64_t>(i)] &&
        bom_ == seen_ + static_cast<std::int64_t>(i)) {
      ++bom_;
    }
  }
  const char* end = data + size;
  if (first_lone_lf_ < 0) {
    const char* lf = FindLoneLf(data, end, after_cr_);
    if (lf != end) first_lone_lf_ = seen_ + (lf - data);
  }
  if (first_lone_lf_ >= 0) lone_lfs_ += CountLineEnds(data, end, after_cr_).lone_lfs;
  if (size > 0) after_cr_ = data[size - 1] == '\r';
  seen_ += static_cast<std::int64_t>(size);
}

}  // namespace kep
