#include "text/item_reader.h"

#include <array>

#include "text/failure.h"

namespace kep {
namespace {

constexpr char kCtrlZ = 0x1A;

// Bytes that end a run of plain collected bytes. Everything else is copied
// into the item a run at a time.
constexpr std::array<bool, 256> MakeTable(std::string_view bytes) {
  std::array<bool, 256> table{};
  for (char c : bytes) table[static_cast<unsigned char>(c)] = true;
  return table;
}
constexpr auto kUnquotedStop = MakeTable(std::string_view(",\r\n\0\x1A \t\"", 8));
constexpr auto kQuotedStop = MakeTable(std::string_view("\"\0\x1A", 3));

bool Stops(const std::array<bool, 256>& table, char c) {
  return table[static_cast<unsigned char>(c)];
}

}  // namespace

ItemReader::ItemReader(ByteSource& source, std::size_t buffer_size)
    : source_(source), buffer_(buffer_size == 0 ? 1 : buffer_size) {}

bool ItemReader::Refill() {
  if (ended_) return false;
  buffer_offset_ += static_cast<std::int64_t>(len_);
  pos_ = 0;
  len_ = source_.Read(buffer_.data(), buffer_.size());
  if (len_ == 0) ended_ = true;
  return len_ != 0;
}

int ItemReader::Peek() {
  if (ended_) return -1;
  if (pos_ == len_ && !Refill()) return -1;
  char c = buffer_[pos_];
  if (c == kCtrlZ) {
    ended_ = true;
    return -1;
  }
  return static_cast<unsigned char>(c);
}

void ItemReader::SkipBlanks() {
  while (Peek() == ' ') Advance();
}

bool ItemReader::AtEnd() {
  // Blanks alone before the end are not an item: looking past them here
  // keeps a reading loop from asking for one.
  SkipBlanks();
  return Peek() < 0;
}

Text ItemReader::ReadItem() {
  SkipBlanks();
  int c = Peek();
  if (c < 0) throw Failure(kInputPastEnd);
  item_start_ = buffer_offset_ + static_cast<std::int64_t>(pos_);
  Text item;
  if (c == '"') {
    Advance();
    ReadQuoted(item);
  } else {
    ReadUnquoted(item);
  }
  return item;
}

void ItemReader::CheckLimit(const Text& item) const {
  if (Length(item) > kMaxItemLength) throw Failure(kIllegalFunctionCall);
}

void ItemReader::ReadQuoted(Text& item) {
  while (!ended_ && (pos_ < len_ || Refill())) {
    const char* base = buffer_.data();
    const char* p = base + pos_;
    const char* end = base + len_;
    const char* q = p;
    while (q < end && !Stops(kQuotedStop, *q)) ++q;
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
  for (;;) {
    if (after_dropped_cr) {
      // The one way a LF enters an item: directly after the CR that ended a
      // run of dropped LFs.
      after_dropped_cr = false;
      if (Peek() == '\n') {
        Advance();
        CollectByte(item, '\n');
        continue;
      }
    }
    if (ended_ || (pos_ == len_ && !Refill())) return;
    const char* base = buffer_.data();
    const char* p = base + pos_;
    const char* end = base + len_;
    const char* q = p;
    while (q < end && !Stops(kUnquotedStop, *q)) ++q;
    if (q != p) CollectRun(item, p, static_cast<std::size_t>(q - p));
    pos_ = static_cast<std::size_t>(q - base);
    if (q == end) continue;
    switch (*q) {
      case ',':
        Advance();
        return;
      case '\r':
        Advance();
        if (Peek() == '\n') Advance();
        return;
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
      case kCtrlZ:
        ended_ = true;
        return;
      case ' ': {
        const char* r = q;
        while (r < end && *r == ' ') ++r;
        CollectBlanks(item, static_cast<std::size_t>(r - q));
        pos_ = static_cast<std::size_t>(r - base);
        break;
      }
      default:  // TAB or double quote
        Advance();
        CollectByte(item, *q);
        break;
    }
  }
}

// A run holds no blank, TAB, double quote, LF or NUL.
void ItemReader::CollectRun(Text& item, const char* data, std::size_t size) {
  switch (mode_) {
    case Mode::kLead:
      mode_ = Mode::kBody;
      [[fallthrough]];
    case Mode::kBody:
      FlushPendingBlanks(item);
      [[fallthrough]];
    case Mode::kInstead:
      if (item.size() + size > static_cast<std::size_t>(kMaxItemLength)) {
        throw Failure(kIllegalFunctionCall);
      }
      item.append(data, size);
      return;
    case Mode::kDiscard:
      return;
  }
}

// c is a TAB, a double quote or a collected LF.
void ItemReader::CollectByte(Text& item, char c) {
  switch (mode_) {
    case Mode::kLead:
      // Leading blanks, TABs and LFs are trimmed; a double quote after
      // blanks and TABs alone makes the item the quoted text instead.
      if (c == '\t') return;
      if (c == '\n') {
        lead_lf_ = true;
        return;
      }
      if (!lead_lf_) {
        mode_ = Mode::kInstead;
        return;
      }
      mode_ = Mode::kBody;
      [[fallthrough]];
    case Mode::kBody:
      FlushPendingBlanks(item);
      break;
    case Mode::kInstead:
      if (c == '"') {
        mode_ = Mode::kDiscard;
        return;
      }
      break;
    case Mode::kDiscard:
      return;
  }
  item.push_back(c);
  CheckLimit(item);
}

void ItemReader::CollectBlanks(Text& item, std::size_t count) {
  switch (mode_) {
    case Mode::kLead:
    case Mode::kDiscard:
      return;
    case Mode::kBody:
      // Trailing blanks are trimmed, so they are held as a count until a
      // later byte shows they are inside the item.
      pending_blanks_ += count;
      return;
    case Mode::kInstead:
      if (item.size() + count > static_cast<std::size_t>(kMaxItemLength)) {
        throw Failure(kIllegalFunctionCall);
      }
      item.append(count, ' ');
      return;
  }
}

void ItemReader::FlushPendingBlanks(Text& item) {
  if (pending_blanks_ == 0) return;
  if (item.size() + pending_blanks_ > static_cast<std::size_t>(kMaxItemLength)) {
    throw Failure(kIllegalFunctionCall);
  }
  item.append(pending_blanks_, ' ');
  pending_blanks_ = 0;
}

}  // namespace kep
