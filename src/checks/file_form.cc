/*
 * Counts the LFs that do not directly follow a CR, and matches a leading EF BB BF, in a file
 * handed to Saw piece by piece and in order, up to its first Ctrl-Z.
 */
#include "checks/file_form.h"

#include <cstring>

namespace kep {

void FileForm::Saw(const char* data, std::size_t size) {
  if (ended_) return;
  // Nothing after the first Ctrl-Z is ever read as items.
  if (const void* z = std::memchr(data, kCtrlZ, size)) {
    // The shorter size keeps the Ctrl-Z and all after it out of seen_ as well.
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
  for (const char* p = data; size > 0;) {
    const void* found = std::memchr(p, '\n', size - static_cast<std::size_t>(p - data));
    if (found == nullptr) break;
    const char* lf = static_cast<const char*>(found);
    // An LF that opens a piece has its CR, if any, at the end of the piece before, which after_cr_
    // remembers.
    const bool after_cr = lf == data ? after_cr_ : lf[-1] == '\r';
    if (!after_cr) {
      if (first_lone_lf_ < 0) first_lone_lf_ = seen_ + (lf - data);
      ++lone_lfs_;
    }
    p = lf + 1;
    if (p == data + size) break;
  }
  if (size > 0) after_cr_ = data[size - 1] == '\r';
  seen_ += static_cast<std::int64_t>(size);
}

}  // namespace kep
