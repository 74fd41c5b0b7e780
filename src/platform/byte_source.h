// Where the item reader's bytes come from: a file, or a string in tests.
#ifndef KEP_PLATFORM_BYTE_SOURCE_H_
#define KEP_PLATFORM_BYTE_SOURCE_H_

#include <cstddef>

namespace kep {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to capacity bytes into buffer; 0 only at the end.
  virtual std::size_t Read(char* buffer, std::size_t capacity) = 0;
};

}  // namespace kep

#endif  // KEP_PLATFORM_BYTE_SOURCE_H_
