// The input item reader: cuts a byte stream into items at commas and line
// ends, drops the blanks around them and unquotes a leading quoted text.
//
// After the blanks before it, an item is read in one of these ways:
//
//   '"' ............ quoted: every byte up to the next '"' (NULs dropped,
//                    line ends and commas kept); then blanks, and one ','
//                    or one CR with the LF after it.
//   anything else .. unquoted, from the state lead:
//
//     lead ──blank, TAB, LF──► lead          (trimmed)
//     lead ──'"'────────────► lead quote     (not after a LF: the quoted
//                                             text instead of the item)
//     lead ──other byte─────► body           (the item begins)
//     lead quote ──'"'──────► drop rest      (the rest of the item goes)
//
//   In every state ',' ends the item, and so does a CR (with one LF right
//   after it); a LF not after a CR is dropped with the LFs after it and one
//   CR after them, and a LF right after that CR is collected; NULs are
//   dropped; Ctrl-Z and the end of the bytes end the item. The body loses
//   its trailing blanks.
//
// Most items are plain: they begin with a byte of the body and end at a
// comma or a CR in the buffer with nothing to drop on the way. Next() hands
// those out as a view into the buffer, found with a mask of the stop bytes
// of 64 buffer bytes at a time that serves the items after it too, and so
// the empty items, those after blanks and TABs and the quoted ones that end
// in the buffer; every other item is collected by the rules above.
#ifndef KEP_TEXT_ITEM_READER_H_
#define KEP_TEXT_ITEM_READER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/byte_source.h"
#include "text/text.h"

namespace kep {

// Ctrl-Z: the end of a text file, wherever it stands.
inline constexpr char kCtrlZ = 0x1A;

// Where an item lies in its file: the offset of the first byte it keeps
// (its place, after leading TABs and dropped LFs; a quoted text's opening
// quote), and the offset where its read began, after the blanks before it.
// An item read afresh from start is the same item.
struct ItemPlace {
  std::int64_t kept = 0;
  std::int64_t start = 0;
};

// Sees every byte the reader reads, in order, as it reads it.
class ByteWatch {
 public:
  virtual ~ByteWatch() = default;
  virtual void Saw(const char* data, std::size_t size) = 0;
};

// The bytes that an item's body may begin with: not a blank, a TAB, a
// double quote, nor a byte that stops an unquoted run.
inline constexpr std::array<bool, 256> kPlainStart = [] {
  std::array<bool, 256> plain{};
  plain.fill(true);
  for (char c : {' ', '\t', '"', ',', '\r', '\n', '\0', kCtrlZ}) {
    plain[static_cast<unsigned char>(c)] = false;
  }
  return plain;
}();

class ItemReader {
 public:
  static constexpr std::size_t kReadSize = 1 << 16;
  // before_read, when given, is called before every read from the source.
  explicit ItemReader(ByteSource& source, std::size_t buffer_size = kReadSize,
                      std::function<void()> before_read = {});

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

  // The next item, as a view that holds until the call after the next one,
  // unless the source is read before then (before_read is called before
  // every read, while it still holds). Fails "Input past end of file" when
  // only blanks are left, and "Illegal function call" when the item is
  // longer than kMaxItemLength bytes (without holding more of it than that).
  std::string_view Next() {
    std::string_view item;
    if (NextPlain(item) || NextInBuffer(item)) return item;
    return NextCollected();
  }
  Text ReadItem() { return Text(Next()); }
  // The same into item, whose room is reused.
  void ReadItem(Text& item) { item.assign(Next()); }

  // The byte offset (from 0) at which the last item read began, after the
  // blanks before it.
  std::int64_t item_start() const { return item_start_; }
  // The byte offset of the first byte that the last item keeps: after
  // leading TABs and dropped LFs too; the opening quote of a quoted text.
  std::int64_t kept_start() const { return kept_start_; }
  ItemPlace place() const { return ItemPlace{kept_start_, item_start_}; }
  // Whether the last item (or the one being read) began with a double
  // quote, as a quoted item.
  bool quoted() const { return quoted_; }

  // What the reading so far has dropped or stopped at, by the rules above,
  // at the byte offsets the reader found them (-1 where there is none):
  // the NUL bytes dropped and the first of them; the Ctrl-Z that ended the
  // reading; a quoted item that the end of the bytes (or that Ctrl-Z)
  // ended without its closing quote, its opening quote's offset, and the
  // lines its text takes (a CR, a CR LF and a lone LF each end one).
  std::int64_t nuls() const { return nuls_; }
  std::int64_t first_nul() const { return first_nul_; }
  std::int64_t ctrl_z() const { return ctrl_z_; }
  std::int64_t unclosed_quote() const { return unclosed_quote_; }
  std::int64_t unclosed_lines() const { return unclosed_lines_; }

  // Before the first read: the source's first byte is at offset of its
  // file, where an item's read begins.
  void StartAt(std::int64_t offset) { buffer_offset_ = offset; }
  // Goes on reading at offset, which is at or after where the reader is:
  // the bytes before it are read past, not looked at.
  void SkipTo(std::int64_t offset);
  // From now on, every byte read is shown to watch too.
  void SetWatch(ByteWatch* watch) { watch_ = watch; }

  // What is known of the item whose read failed for its length, where the
  // read failed: where it begins and its first kept byte, and why it runs
  // so long (reading on to find out whether a quote closes it).
  struct LongItem {
    std::int64_t start = 0, kept = 0;
    bool never_closed = false;  // it starts with a double quote never closed
    bool lf_alone = false;      // its lines end in LF alone
  };
  LongItem AboutLongItem();

 private:
  // Whether a double quote comes before the end of the file or its first
  // Ctrl-Z, from where the reader is (reading on to find out).
  bool QuoteAhead();
  // The states above: lead, body, lead quote, drop rest.
  enum class Mode { kLead, kBody, kLeadQuoted, kDropRest };
  // The state of an unquoted item being collected.
  struct Unquoted {
    Mode mode = Mode::kLead;
    bool lead_lf = false;             // a LF was trimmed: it hides a '"' after it
    bool after_dropped_cr = false;    // the CR after dropped LFs was just taken
    std::size_t pending_blanks = 0;   // trailing blanks past the limit, counted
  };

  // A plain item wholly in the buffer, as a view; false (nothing consumed)
  // for any other.
  bool NextPlain(std::string_view& item) {
    if (ended_ || pos_ >= len_ || !IsPlainStart(buffer_[pos_])) return false;
    return TakeInBuffer(pos_, pos_, pos_, NextStop(pos_), item);
  }
  // The unquoted item that begins at start (after the blanks before it),
  // whose first kept byte is at kept and whose body runs from body up to
  // the stop byte at stop (body is stop for an empty item), when the stop
  // byte ends it in the buffer; false (nothing consumed) for any other.
  bool TakeInBuffer(std::size_t start, std::size_t kept, std::size_t body, std::size_t stop,
                    std::string_view& item) {
    if (stop == len_ || stop - body > static_cast<std::size_t>(kMaxItemLength)) return false;
    std::size_t next = stop + 1;
    if (buffer_[stop] == '\r') {
      if (next == len_) return false;  // whether a LF follows is not known yet
      if (buffer_[next] == '\n') ++next;
    } else if (buffer_[stop] != ',') {
      return false;
    }
    std::size_t last = stop;
    while (last > body && buffer_[last - 1] == ' ') --last;
    item_start_ = buffer_offset_ + static_cast<std::int64_t>(start);
    kept_start_ = buffer_offset_ + static_cast<std::int64_t>(kept);
    quoted_ = false;
    item = std::string_view(buffer_.get() + body, last - body);
    pos_ = next;
    return true;
  }
  // The items that are not plain but whole in the buffer all the same, as
  // views: after blanks and TABs, a plain one or an empty one; after
  // blanks, a quoted one whose closing quote and the byte after the blanks
  // after it are in the buffer, with no NUL on the way. False (nothing
  // consumed) for any other.
  bool NextInBuffer(std::string_view& item);
  bool QuotedInBuffer(std::size_t start, std::string_view& item);
  static bool IsPlainStart(char c) { return kPlainStart[static_cast<unsigned char>(c)]; }
  // The position of the first byte at or after from that stops an unquoted
  // run (',', CR, LF, NUL, Ctrl-Z), or len_.
  std::size_t NextStop(std::size_t from) {
    for (;;) {
      if (from - mask_base_ < 64) {
        const std::uint64_t ahead = stops_ >> (from - mask_base_);
        if (ahead != 0) return from + static_cast<std::size_t>(__builtin_ctzll(ahead));
        from = mask_base_ + 64;
      }
      if (from >= len_) return len_;
      mask_base_ = from;
      stops_ = StopMask(buffer_.get() + from, len_ - from);
    }
  }
  // Bit i set when byte i of the (at most) 64 at p stops an unquoted run.
  static std::uint64_t StopMask(const char* p, std::size_t available);

  std::string_view NextCollected();
  bool Refill();
  bool AtEndSlow();
  // The next byte without consuming it, or -1 at the end or at a Ctrl-Z.
  int Peek() {
    if (ended_ || (pos_ == len_ && !Refill())) return -1;
    const char c = buffer_[pos_];
    if (c == kCtrlZ) {
      EndAtCtrlZ();
      return -1;
    }
    return static_cast<unsigned char>(c);
  }
  // The Ctrl-Z where the reader is ends the reading.
  void EndAtCtrlZ() {
    ended_ = true;
    ctrl_z_ = Offset();
  }
  // The NUL where the reader is is dropped.
  void DropNul() {
    if (nuls_++ == 0) first_nul_ = Offset();
  }
  void Advance() { ++pos_; }
  // Those in the buffer at once, then the buffers after it byte by byte.
  void SkipBlanks() {
    for (;;) {
      while (!ended_ && pos_ < len_ && buffer_[pos_] == ' ') ++pos_;
      if (Peek() != ' ') return;
      Advance();
    }
  }
  std::int64_t Offset() const { return buffer_offset_ + static_cast<std::int64_t>(pos_); }

  void ReadQuoted(Text& item);
  void ReadUnquoted(Text& item);
  // Unquoted: collects what the state keeps up to the next stop byte in the
  // buffer; gives the stop byte, unconsumed, or nullptr when the buffer ran
  // out first (or the state changed).
  const char* CollectToStop(Unquoted& state, Text& item);
  // Unquoted: takes the stop byte; true when it ends the item.
  bool TakeStop(char stop, Unquoted& state);
  // What a run of collected bytes, or a collected LF, means for the item.
  void CollectRun(Unquoted& state, Text& item, const char* data, std::size_t size);
  void CollectLf(Unquoted& state, Text& item);

  ByteSource& source_;
  std::function<void()> before_read_;
  // Not zeroed but for the 64 bytes after the room for a read, which the
  // stop mask may look at: only what was read is taken into account.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::int64_t buffer_offset_ = 0;  // file offset of buffer_[0]
  bool ended_ = false;              // physical end or Ctrl-Z seen
  std::size_t mask_base_ = static_cast<std::size_t>(-1) / 2;  // none yet
  std::uint64_t stops_ = 0;
  std::int64_t item_start_ = 0;
  std::int64_t kept_start_ = 0;
  bool quoted_ = false;
  // The item being read (or the last one) has had a LF dropped that was
  // not directly after a CR: its lines were joined.
  bool joined_lines_ = false;
  std::int64_t nuls_ = 0;
  std::int64_t first_nul_ = -1;
  std::int64_t ctrl_z_ = -1;
  std::int64_t unclosed_quote_ = -1;
  std::int64_t unclosed_lines_ = 0;
  ByteWatch* watch_ = nullptr;
  // The rooms of items that are not views into the buffer, in turn.
  Text collected_[2];
  unsigned collecting_ = 0;
};

}  // namespace kep

#endif  // KEP_TEXT_ITEM_READER_H_
