// How the checked file reads: lines that end in LF alone, which the reader
// joins to the line after them, and a UTF-8 byte order mark, which keeps
// the first item from being seen as '@', '#' or '$'. Told from the bytes of
// one read of the file, up to its first Ctrl-Z.
#ifndef KEP_CHECKS_FILE_FACTS_H_
#define KEP_CHECKS_FILE_FACTS_H_

#include <cstddef>
#include <cstdint>

#include "text/item_reader.h"

namespace kep {

class FileFacts : public ByteWatch {
 public:
  void Saw(const char* data, std::size_t size) override;

  bool byte_order_mark() const { return seen_ >= 3 && bom_ == 3; }
  // LFs not directly after a CR, and the offset of the first, or -1.
  std::int64_t lone_lfs() const { return lone_lfs_; }
  std::int64_t first_lone_lf() const { return first_lone_lf_; }

 private:
  std::int64_t seen_ = 0;  // bytes before this piece
  int bom_ = 0;            // of the first three bytes, how many are EF BB BF
  bool ended_ = false;     // a Ctrl-Z was seen
  bool after_cr_ = false;  // the last byte seen was a CR
  std::int64_t lone_lfs_ = 0;
  std::int64_t first_lone_lf_ = -1;
};

}  // namespace kep

#endif  // KEP_CHECKS_FILE_FACTS_H_
