#include "text/item_reader.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "text/failure.h"

namespace kep {
namespace {

// The first byte in [p, end) that is one of Stops, or end. Sixteen bytes at a
// time where the machine allows: the plain bytes of an item are most of the
// file, and this is where they are passed over.
template <char... Stops>
const char* ScanTo(const char* p, const char* end) {
#ifdef __SSE2__
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hits = _mm_setzero_si128();
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(Stops)))), ...);
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && !((*p == Stops) || ...)) ++p;
  return p;
}

// What ends a run of collected bytes in an unquoted item; in the quoted text
// instead, a double quote too; in a quoted item, the double quote, a NUL and
// a Ctrl-Z.
const char* ScanUnquoted(const char* p, const char* end) {
  return ScanTo<',', '\r', '\n', '\0', kCtrlZ>(p, end);
}
const char* ScanInstead(const char* p, const char* end) {
  return ScanTo<',', '\r', '\n', '\0', kCtrlZ, '"'>(p, end);
}
const char* ScanQuoted(const char* p, const char* end) {
  return ScanTo<'"', '\0', kCtrlZ>(p, end);
}

bool IsUnquotedStop(char c) {
  return c == ',' || c == '\r' || c == '\n' || c == '\0' || c == kCtrlZ;
}

}  // namespace

ItemReader::ItemReader(ByteSource& source, std::size_t buffer_size,
                       std::function<void()> before_read)
    : source_(source),
      before_read_(std::move(before_read)),
      buffer_(new char[buffer_size == 0 ? 1 : buffer_size]),
      capacity_(buffer_size == 0 ? 1 : buffer_size) {}

bool ItemReader::Refill() {
  if (ended_) return false;
  buffer_offset_ += static_cast<std::int64_t>(len_);
  pos_ = 0;
  if (before_read_) before_read_();
  len_ = source_.Read(buffer_.get(), capacity_);
  if (len_ == 0) ended_ = true;
  return len_ != 0;
}

bool ItemReader::AtEndSlow() {
  // Blanks alone before the end are not an item: looking past them here
  // keeps a reading loop from asking for one.
  SkipBlanks();
  return Peek() < 0;
}

Text ItemReader::ReadItem() {
  Text item;
  ReadItem(item);
  return item;
}

void ItemReader::ReadItem(Text& item) {
  SkipBlanks();
  int c = Peek();
  if (c < 0) throw Failure(kInputPastEnd);
  item_start_ = buffer_offset_ + static_cast<std::int64_t>(pos_);
  item.clear();
  if (c == '"') {
    Advance();
    ReadQuoted(item);
  } else if (!ReadPlainItem(item)) {
    ReadUnquoted(item);
  }
}

// Most items begin with a byte that is collected as it is and end at a comma
// or a CR in the buffer, with no LF, NUL or Ctrl-Z on the way: for them the
// rules of an unquoted item come down to one copy and the trimming of
// trailing blanks. Anything else is left, unconsumed, to ReadUnquoted.
bool ItemReader::ReadPlainItem(Text& item) {
  const char* base = buffer_.get();
  const char* p = base + pos_;
  const char* end = base + len_;
  if (*p == '\t' || IsUnquotedStop(*p)) return false;  // blanks and quotes are gone
  const char* q = ScanUnquoted(p, end);
  if (q == end || (*q != ',' && *q != '\r') || q - p > kMaxItemLength) return false;
  const char* last = q;
  while (last[-1] == ' ') --last;  // *p is no blank
  item.assign(p, last);
  pos_ = static_cast<std::size_t>(q - base) + 1;
  if (*q == '\r' && Peek() == '\n') Advance();
  return true;
}

void ItemReader::ReadQuoted(Text& item) {
  while (!ended_ && (pos_ < len_ || Refill())) {
    const char* base = buffer_.get();
    const char* p = base + pos_;
    const char* end = base + len_;
    const char* q = ScanQuoted(p, end);
    if (q != p) {
      if (item.size() + static_cast<std::size_t>(q - p) >
          static_cast<std::size_t>(kMaxItemLength)) {
        throw Failure(kIllegalFunctionCall);
      }
      item.append(p, q);
    }
    pos_ = static_cast<std::size_t>(q - base);
    if (q == end) continue;
    if (*q == kCtrlZ) {
      ended_ = true;
      break;
    }
    Advance();
    if (*q == '"') break;  // a NUL is dropped and collecting goes on
  }
  // After the closing quote: blanks, then one comma or one line end.
  SkipBlanks();
  int c = Peek();
  if (c == ',') {
    Advance();
  } else if (c == '\r') {
    Advance();
    if (Peek() == '\n') Advance();
  }
}

void ItemReader::ReadUnquoted(Text& item) {
  mode_ = Mode::kLead;
  lead_lf_ = false;
  pending_blanks_ = 0;
  bool after_dropped_cr = false;
  bool done = false;
  while (!done) {
    if (after_dropped_cr) {
      // The one way a LF enters an item: directly after the CR that ended a
      // run of dropped LFs.
      after_dropped_cr = false;
      if (Peek() == '\n') {
        Advance();
        CollectLf(item);
        continue;
      }
    }
    if (ended_ || (pos_ == len_ && !Refill())) break;
    const char* base = buffer_.get();
    const char* p = base + pos_;
    const char* end = base + len_;
    const char* q = p;
    if (mode_ == Mode::kLead) {
      // Leading blanks and TABs are trimmed; a double quote right after them
      // makes the item the quoted text instead.
      q = p;
      while (q < end && (*q == ' ' || *q == '\t')) ++q;
      pos_ = static_cast<std::size_t>(q - base);
      if (q == end) continue;
      if (*q == '"' && !lead_lf_) {
        Advance();
        mode_ = Mode::kInstead;
        continue;
      }
      if (!IsUnquotedStop(*q)) mode_ = Mode::kBody;  // the item begins here
      p = q;
    }
    if (mode_ != Mode::kLead) {
      q = mode_ == Mode::kInstead ? ScanInstead(p, end) : ScanUnquoted(p, end);
      if (q != p) CollectRun(item, p, static_cast<std::size_t>(q - p));
      pos_ = static_cast<std::size_t>(q - base);
      if (q == end) continue;
    }
    switch (*q) {
      case ',':
        Advance();
        done = true;
        break;
      case '\r':
        Advance();
        if (Peek() == '\n') Advance();
        done = true;
        break;
      case '\n':
        // A LF not directly after a CR does not end the item: it goes, with
        // the LFs after it and one CR right after them.
        Advance();
        while (Peek() == '\n') Advance();
        if (Peek() == '\r') {
          Advance();
          after_dropped_cr = true;
        }
        break;
      case '\0':
        Advance();
        break;
      case '"':  // the end of the quoted text instead
        Advance();
        mode_ = Mode::kDiscard;
        break;
      default:  // Ctrl-Z
        ended_ = true;
        done = true;
        break;
    }
  }
  // Trailing blanks are trimmed (trailing TABs stay); the quoted text
  // instead keeps them.
  if (mode_ == Mode::kBody) {
    item.erase(item.find_last_not_of(' ') + 1);
  }
}

void ItemReader::CollectRun(Text& item, const char* data, std::size_t size) {
  switch (mode_) {
    case Mode::kBody:
      if (pending_blanks_ > 0) {
        // The item is already full but for trailing blanks: anything more
        // than blanks makes it too long.
        if (std::string_view(data, size).find_first_not_of(' ') != std::string_view::npos) {
          throw Failure(kIllegalFunctionCall);
        }
        pending_blanks_ += size;
        return;
      }
      item.append(data, size);
      if (Length(item) > kMaxItemLength) {
        // Trailing blanks are only counted when something follows them.
        std::size_t kept = item.find_last_not_of(' ') + 1;
        if (kept > static_cast<std::size_t>(kMaxItemLength)) throw Failure(kIllegalFunctionCall);
        pending_blanks_ = item.size() - kept;
        item.resize(kept);
      }
      return;
    case Mode::kInstead:
      if (item.size() + size > static_cast<std::size_t>(kMaxItemLength)) {
        throw Failure(kIllegalFunctionCall);
      }
      item.append(data, size);
      return;
    case Mode::kLead:
    case Mode::kDiscard:
      return;
  }
}

void ItemReader::CollectLf(Text& item) {
  if (mode_ == Mode::kLead) {
    lead_lf_ = true;  // trimmed, but it hides a double quote after it
    return;
  }
  const char lf = '\n';
  CollectRun(item, &lf, 1);
}

}  // namespace kep
