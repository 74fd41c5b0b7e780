#include "run/deferred_lines.h"

#include <algorithm>
#include <limits>

#include "platform/failure.h"
#include "platform/file_system.h"

namespace kep {
namespace {

// A record: the item's number twice, plus 1 for a numbered line; for one,
// its number and the bytes before it; the line's length; then the line's
// bytes (a numbered one's without its number). Each number as 7 bits a
// byte, the last byte below 128.
void AppendVarint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>(value | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

bool ReadVarint(std::string_view bytes, std::size_t& at, std::uint64_t& value) {
  value = 0;
  for (int shift = 0; at < bytes.size() && shift < 64; shift += 7) {
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return true;
  }
  return false;
}

constexpr std::size_t kReadBack = 1 << 16;
constexpr std::size_t kSpillPiece = 1 << 16;

}  // namespace

DeferredLines::DeferredLines(FileSystem& fs, std::size_t memory) : fs_(fs), memory_(memory) {}

DeferredLines::~DeferredLines() = default;

void DeferredLines::CloseTemporary() {
  if (!file_) return;
  const std::unique_ptr<WriteFile> file = std::move(file_);
  file->Close();
}

void DeferredLines::WriteLine(std::string_view text) {
  if (through_ != nullptr) {
    through_->WriteLine(text);
    return;
  }
  AppendVarint(kept_, static_cast<std::uint64_t>(item_) << 1);
  AppendVarint(kept_, text.size());
  kept_.append(text);
  if (kept_.size() >= memory_) Spill();
}

void DeferredLines::WriteNumberedLine(std::string_view before, Pos number, std::string_view after,
                                      std::string_view text) {
  if (through_ != nullptr) {
    through_->WriteNumberedLine(before, number + number_from_, after, text);
    return;
  }
  AppendVarint(kept_, static_cast<std::uint64_t>(item_) << 1 | 1);
  AppendVarint(kept_, static_cast<std::uint64_t>(number));
  AppendVarint(kept_, before.size());
  AppendVarint(kept_, before.size() + after.size() + text.size());
  kept_.append(before);
  kept_.append(after);
  kept_.append(text);
  if (kept_.size() >= memory_) Spill();
}

void DeferredLines::Spill() {
  // Whole pieces at places that are multiples of them, the rest kept: the
  // file system then takes the file's memory, and gives it back at the
  // close, in pieces of many pages, not a page at a time.
  const std::size_t piece = std::clamp(memory_, std::size_t{1}, kSpillPiece);
  const std::size_t spilled = kept_.size() / piece * piece;
  try {
    if (!file_) file_ = fs_.OpenTemporary();
    std::size_t done = 0;
    WriteAll(*file_, kept_.data(), spilled, done);
  } catch (Failure& failure) {
    failure.SetContext("writing", "a temporary file");
    throw;
  }
  spilled_ += static_cast<std::int64_t>(spilled);
  kept_.erase(0, spilled);
}

bool DeferredLines::Refill() {
  // What is left of the window goes first.
  window_.erase(0, window_at_);
  window_at_ = 0;
  if (read_ < spilled_) {
    std::string more;
    try {
      more = file_->ReadAt(read_, kReadBack);
    } catch (Failure& failure) {
      failure.SetContext("reading", "a temporary file");
      throw;
    }
    if (more.empty()) throw Failure(kInputPastEnd, "reading", "a temporary file");
    read_ += static_cast<std::int64_t>(more.size());
    window_ += more;
    return true;
  }
  if (!reading_) {
    reading_ = true;
    window_ += kept_;
    kept_.clear();
    return true;
  }
  return false;
}

bool DeferredLines::Peek(Record& record, std::size_t& size) {
  for (;;) {
    const std::string_view bytes = std::string_view(window_).substr(window_at_);
    std::size_t at = 0;
    std::uint64_t item = 0, number = 0, before = 0, length = 0;
    bool whole = ReadVarint(bytes, at, item);
    const bool numbered = (item & 1) != 0;
    if (whole && numbered) whole = ReadVarint(bytes, at, number) && ReadVarint(bytes, at, before);
    if (whole && ReadVarint(bytes, at, length) && bytes.size() - at >= length) {
      record = Record{static_cast<std::int64_t>(item >> 1), bytes.substr(at, length), numbered,
                      static_cast<std::int64_t>(number), static_cast<std::size_t>(before)};
      size = at + length;
      return true;
    }
    if (!Refill()) return false;
  }
}

void DeferredLines::ReleaseKept(std::int64_t number, LineSink& out) {
  Record record;
  std::size_t size = 0;
  for (;;) {
    if (!Peek(record, size)) {
      next_item_ = std::numeric_limits<std::int64_t>::max();
      return;
    }
    next_item_ = record.item;
    if (record.item > number) return;
    window_at_ += size;
    given_item_ = record.item;
    if (!record.numbered) {
      out.WriteLine(record.text);
      continue;
    }
    line_.clear();
    AppendNumberedLine(line_, record.text.substr(0, record.before), record.number + number_from_, {},
                       record.text.substr(record.before));
    out.WriteLine(line_);
  }
}

}  // namespace kep
