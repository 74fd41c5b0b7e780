#include "text/item_reader.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/failure.h"
#include "text/line_ends.h"

namespace kep {
namespace {

constexpr std::size_t kMaskBytes = 64;
constexpr std::size_t kNoMask = static_cast<std::size_t>(-1) / 2;

// The first byte in [p, end) that is one of Stops, or end. Sixteen bytes at a
// time where the machine allows.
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
const char* ScanLeadQuoted(const char* p, const char* end) {
  return ScanTo<',', '\r', '\n', '\0', kCtrlZ, '"'>(p, end);
}
const char* ScanQuoted(const char* p, const char* end) {
  return ScanTo<'"', '\0', kCtrlZ>(p, end);
}

bool IsUnquotedStop(char c) {
  return c == ',' || c == '\r' || c == '\n' || c == '\0' || c == kCtrlZ;
}

}  // namespace

std::uint64_t ItemReader::StopMask(const char* p, std::size_t available) {
  std::uint64_t stops = 0;
#ifdef __SSE2__
  // The buffer has room for 64 bytes past any position it holds.
  for (std::size_t i = 0; i < kMaskBytes; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')),
                     _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                                  _mm_cmpeq_epi8(bytes, _mm_setzero_si128())),
                     _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kCtrlZ))));
    stops |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << i;
  }
#else
  for (std::size_t i = 0; i < kMaskBytes; ++i) {
    if (IsUnquotedStop(p[i])) stops |= std::uint64_t{1} << i;
  }
#endif
  // Bytes past the end of what was read are no stops.
  if (available < kMaskBytes) stops &= (std::uint64_t{1} << available) - 1;
  return stops;
}

ItemReader::ItemReader(ByteSource& source, std::size_t buffer_size,
                       std::function<void()> before_read)
    : source_(source),
      before_read_(std::move(before_read)),
      capacity_(buffer_size == 0 ? 1 : buffer_size) {
  buffer_.reset(new char[capacity_ + kMaskBytes]);
  std::fill(buffer_.get() + capacity_, buffer_.get() + capacity_ + kMaskBytes, '\0');
}

bool ItemReader::Refill() {
  if (ended_) return false;
  buffer_offset_ += static_cast<std::int64_t>(len_);
  pos_ = 0;
  mask_base_ = kNoMask;
  if (before_read_) before_read_();
  len_ = source_.Read(buffer_.get(), capacity_);
  if (len_ == 0) ended_ = true;
  if (watch_ != nullptr && len_ > 0) watch_->Saw(buffer_.get(), len_);
  return len_ != 0;
}

void ItemReader::SkipTo(std::int64_t offset) {
  while (!ended_ && buffer_offset_ + static_cast<std::int64_t>(len_) <= offset) {
    pos_ = len_;
    if (!Refill()) return;
  }
  if (offset > Offset()) pos_ = static_cast<std::size_t>(offset - buffer_offset_);
  mask_base_ = kNoMask;
}

ItemReader::LongItem ItemReader::AboutLongItem() {
  LongItem about{item_start_, kept_start_};
  try {
    if (quoted_ && !QuoteAhead()) {
      about.never_closed = true;
    } else if (!quoted_ && joined_lines_) {
      about.lf_alone = true;
    }
  } catch (const Failure&) {
    // What is known is said.
  }
  return about;
}

bool ItemReader::QuoteAhead() {
  for (;;) {
    const int c = Peek();
    if (c < 0) return false;
    if (c == '"') return true;
    Advance();
  }
}

bool ItemReader::AtEndSlow() {
  // Blanks alone before the end are not an item: looking past them here
  // keeps a reading loop from asking for one.
  SkipBlanks();
  return Peek() < 0;
}

bool ItemReader::NextInBuffer(std::string_view& item) {
  if (ended_) return false;
  std::size_t start = pos_;
  while (start < len_ && buffer_[start] == ' ') ++start;
  if (start == len_) return false;
  if (buffer_[start] == '"') return QuotedInBuffer(start, item);
  // Leading TABs are trimmed too; a double quote after them is the quoted
  // text instead, which is collected.
  std::size_t body = start;
  while (body < len_ && (buffer_[body] == ' ' || buffer_[body] == '\t')) ++body;
  if (body == len_) return false;
  if (IsPlainStart(buffer_[body])) return TakeInBuffer(start, body, body, NextStop(body), item);
  // An empty item keeps the place where it began.
  if (buffer_[body] == ',' || buffer_[body] == '\r') return TakeInBuffer(start, start, body, body, item);
  return false;
}

bool ItemReader::QuotedInBuffer(std::size_t start, std::string_view& item) {
  const char* const base = buffer_.get();
  const char* const text = base + start + 1;
  const char* const end = base + len_;
  const char* const close = ScanQuoted(text, end);
  if (close == end || *close != '"' || close - text > kMaxItemLength) return false;
  // After the closing quote: blanks, then one comma or one line end, or
  // the next item's first byte, which must be in the buffer to be known.
  const char* after = close + 1;
  while (after < end && *after == ' ') ++after;
  if (after == end || *after == kCtrlZ) return false;
  if (*after == ',') {
    ++after;
  } else if (*after == '\r') {
    if (after + 1 == end || after[1] == kCtrlZ) return false;
    after += after[1] == '\n' ? 2 : 1;
  }
  item_start_ = kept_start_ = buffer_offset_ + static_cast<std::int64_t>(start);
  quoted_ = true;
  item = std::string_view(text, static_cast<std::size_t>(close - text));
  pos_ = static_cast<std::size_t>(after - base);
  return true;
}

std::string_view ItemReader::NextCollected() {
  SkipBlanks();
  const int c = Peek();
  if (c < 0) throw Failure(kInputPastEnd);
  item_start_ = kept_start_ = Offset();
  joined_lines_ = false;
  // The other room: the item collected before stays as it was.
  collecting_ ^= 1;
  Text& item = collected_[collecting_];
  item.clear();
  quoted_ = c == '"';
  if (c == '"') {
    Advance();
    ReadQuoted(item);
  } else {
    ReadUnquoted(item);
  }
  return item;
}

void ItemReader::ReadQuoted(Text& item) {
  bool closed = false;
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
      EndAtCtrlZ();
      break;
    }
    if (*q == '\0') DropNul();
    Advance();
    if (*q == '"') {  // a NUL is dropped and collecting goes on
      closed = true;
      break;
    }
  }
  if (!closed) {
    // The end ended the item: it holds the rest of the file.
    unclosed_quote_ = item_start_;
    const LineEndCount ends = CountLineEnds(item.data(), item.data() + item.size(), false);
    unclosed_lines_ = ends.crs + ends.lone_lfs +
                      (item.empty() || (item.back() != '\r' && item.back() != '\n') ? 1 : 0);
  }
  // After the closing quote: blanks, then one comma or one line end.
  SkipBlanks();
  const int c = Peek();
  if (c == ',') {
    Advance();
  } else if (c == '\r') {
    Advance();
    if (Peek() == '\n') Advance();
  }
}

void ItemReader::ReadUnquoted(Text& item) {
  Unquoted state;
  bool done = false;
  while (!done) {
    if (state.after_dropped_cr) {
      // The one way a LF enters an item: directly after the CR that ended a
      // run of dropped LFs.
      state.after_dropped_cr = false;
      if (Peek() == '\n') {
        Advance();
        CollectLf(state, item);
        continue;
      }
    }
    if (ended_ || (pos_ == len_ && !Refill())) break;
    const char* stop = CollectToStop(state, item);
    if (stop != nullptr) done = TakeStop(*stop, state);
  }
  // Trailing blanks are trimmed (trailing TABs stay); the quoted text
  // instead keeps them.
  if (state.mode == Mode::kBody) item.erase(item.find_last_not_of(' ') + 1);
}

const char* ItemReader::CollectToStop(Unquoted& state, Text& item) {
  const char* base = buffer_.get();
  const char* p = base + pos_;
  const char* end = base + len_;
  if (state.mode == Mode::kLead) {
    // Leading blanks and TABs are trimmed; a double quote right after them
    // makes the item the quoted text instead.
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    pos_ = static_cast<std::size_t>(p - base);
    if (p == end) return nullptr;
    if (*p == '"' && !state.lead_lf) {
      kept_start_ = Offset();
      Advance();
      state.mode = Mode::kLeadQuoted;
      return nullptr;
    }
    if (IsUnquotedStop(*p)) return p;
    kept_start_ = Offset();
    state.mode = Mode::kBody;  // the item begins here
  }
  const char* q = state.mode == Mode::kLeadQuoted ? ScanLeadQuoted(p, end) : ScanUnquoted(p, end);
  if (q != p) CollectRun(state, item, p, static_cast<std::size_t>(q - p));
  pos_ = static_cast<std::size_t>(q - base);
  return q == end ? nullptr : q;
}

bool ItemReader::TakeStop(char stop, Unquoted& state) {
  switch (stop) {
    case ',':
      Advance();
      return true;
    case '\r':
      Advance();
      if (Peek() == '\n') Advance();
      return true;
    case '\n':
      // A LF not directly after a CR does not end the item: it goes, with
      // the LFs after it and one CR right after them.
      joined_lines_ = true;
      Advance();
      while (Peek() == '\n') Advance();
      if (Peek() == '\r') {
        Advance();
        state.after_dropped_cr = true;
      }
      return false;
    case '\0':
      DropNul();
      Advance();
      return false;
    case '"':  // the end of the quoted text instead
      Advance();
      state.mode = Mode::kDropRest;
      return false;
    default:  // Ctrl-Z
      EndAtCtrlZ();
      return true;
  }
}

void ItemReader::CollectRun(Unquoted& state, Text& item, const char* data, std::size_t size) {
  switch (state.mode) {
    case Mode::kBody:
      if (state.pending_blanks > 0) {
        // The item is already full but for trailing blanks: anything more
        // than blanks makes it too long.
        if (std::string_view(data, size).find_first_not_of(' ') != std::string_view::npos) {
          throw Failure(kIllegalFunctionCall);
        }
        state.pending_blanks += size;
        return;
      }
      item.append(data, size);
      if (Length(item) > kMaxItemLength) {
        // Trailing blanks are only counted when something follows them.
        const std::size_t kept = item.find_last_not_of(' ') + 1;
        if (kept > static_cast<std::size_t>(kMaxItemLength)) throw Failure(kIllegalFunctionCall);
        state.pending_blanks = item.size() - kept;
        item.resize(kept);
      }
      return;
    case Mode::kLeadQuoted:
      if (item.size() + size > static_cast<std::size_t>(kMaxItemLength)) {
        throw Failure(kIllegalFunctionCall);
      }
      item.append(data, size);
      return;
    case Mode::kLead:
    case Mode::kDropRest:
      return;
  }
}

void ItemReader::CollectLf(Unquoted& state, Text& item) {
  if (state.mode == Mode::kLead) {
    state.lead_lf = true;  // trimmed, but it hides a double quote after it
    return;
  }
  const char lf = '\n';
  CollectRun(state, item, &lf, 1);
}

}  // namespace kep
