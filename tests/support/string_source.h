// Bytes from a string, handed out in pieces of at most a given size: the
// reader must not rely on full buffers.
#ifndef KEP_TESTS_SUPPORT_STRING_SOURCE_H_
#define KEP_TESTS_SUPPORT_STRING_SOURCE_H_

#include <algorithm>
#include <cstring>
#include <string_view>

#include "text/item_reader.h"

namespace kep {

class StringSource : public ByteSource {
 public:
  // The bytes are not copied: they must outlive the source.
  explicit StringSource(std::string_view bytes, std::size_t piece = static_cast<std::size_t>(-1))
      : bytes_(bytes), piece_(piece) {}
  std::size_t Read(char* buffer, std::size_t capacity) override {
    std::size_t n = std::min<std::size_t>({capacity, piece_, bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string_view bytes_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

}  // namespace kep

#endif  // KEP_TESTS_SUPPORT_STRING_SOURCE_H_
