// The input item reader: cuts a byte stream into items at commas and line
// ends, drops the blanks around them and unquotes a leading quoted text.
#ifndef KEP_TEXT_ITEM_READER_H_
#define KEP_TEXT_ITEM_READER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "text/byte_source.h"
#include "text/text.h"

namespace kep {

// Ctrl-Z: the end of a text file, wherever it stands.
inline constexpr char kCtrlZ = 0x1A;

class ItemReader {
 public:
  // before_read, when given, is called before every read from the source.
  explicit ItemReader(ByteSource& source, std::size_t buffer_size = kReadSize,
                      std::function<void()> before_read = {});
  static constexpr std::size_t kReadSize = 1 << 16;

  // True when nothing but blanks is left before the end of the file or its
  // first Ctrl-Z. Nothing after the first Ctrl-Z is ever read.
  bool AtEnd() {
    // Asked before every item: the usual answer, a plain byte ahead in the
    // buffer, is given here.
    if (!ended_ && pos_ < len_ && buffer_[pos_] != ' ' && buffer_[pos_] != kCtrlZ) {
      return false;
    }
    return AtEndSlow();
  }

  // The next item. Fails "Input past end of file" when only blanks are left,
  // and "Illegal function call" when the item is longer than 32,767 bytes
  // (without holding more of it than that).
  Text ReadItem();
  // The same into item, whose room is reused.
  void ReadItem(Text& item);

  // The byte offset (from 0) at which the last item read began.
  std::int64_t item_start() const { return item_start_; }

 private:
  enum class Mode { kLead, kBody, kInstead, kDiscard };

  // The next byte without consuming it, or -1 at the end or at a Ctrl-Z.
  int Peek() {
    if (ended_ || (pos_ == len_ && !Refill())) return -1;
    const char c = buffer_[pos_];
    if (c == kCtrlZ) {
      ended_ = true;
      return -1;
    }
    return static_cast<unsigned char>(c);
  }
  void Advance() { ++pos_; }
  bool Refill();
  bool AtEndSlow();
  bool ReadPlainItem(Text& item);
  void SkipBlanks() {
    while (Peek() == ' ') Advance();
  }

  void ReadQuoted(Text& item);
  void ReadUnquoted(Text& item);
  // Unquoted collection: what a run of collected bytes, or a collected LF,
  // means for the item in the current mode.
  void CollectRun(Text& item, const char* data, std::size_t size);
  void CollectLf(Text& item);

  ByteSource& source_;
  std::function<void()> before_read_;
  std::unique_ptr<char[]> buffer_;  // not zeroed: only what was read is looked at
  std::size_t capacity_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::int64_t buffer_offset_ = 0;  // file offset of buffer_[0]
  bool ended_ = false;              // physical end or Ctrl-Z seen
  std::int64_t item_start_ = 0;

  // State of the unquoted item being collected.
  Mode mode_ = Mode::kLead;
  bool lead_lf_ = false;
  // Trailing blanks past the item limit, counted rather than held.
  std::size_t pending_blanks_ = 0;
};

}  // namespace kep

#endif  // KEP_TEXT_ITEM_READER_H_
