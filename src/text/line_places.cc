#include "text/line_places.h"

#include <algorithm>
#include <cstring>

#include "platform/file_system.h"
#include "text/line_ends.h"

namespace kep {
namespace {

constexpr std::size_t kReadSize = 1 << 16;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The characters of valid UTF-8: its bytes that do not continue one.
std::int64_t Utf8Characters(std::string_view bytes) {
  return std::count_if(bytes.begin(), bytes.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    // The length of the sequence, and the range of its second byte.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (*p >= 0xC2 && *p <= 0xDF) {
      length = 2;
    } else if (*p >= 0xE0 && *p <= 0xEF) {
      length = 3;
      if (*p == 0xE0) low = 0xA0;   // no overlong forms
      if (*p == 0xED) high = 0x9F;  // no surrogates
    } else if (*p >= 0xF0 && *p <= 0xF4) {
      length = 4;
      if (*p == 0xF0) low = 0x90;
      if (*p == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
      return false;
    }
    if (static_cast<std::size_t>(end - p) < length || p[1] < low || p[1] > high) return false;
    for (std::size_t i = 2; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
    }
    p += length;
  }
  return true;
}

std::int64_t WidthOf(std::string_view text, ColumnUnit unit) {
  if (unit == ColumnUnit::kChar && IsValidUtf8(text)) return Utf8Characters(text);
  return static_cast<std::int64_t>(text.size());
}

LinePlaces::LinePlaces(ReadFile& file, ColumnUnit unit, const LineState& from)
    : file_(file),
      unit_(unit),
      // With character columns the line's bytes before from are needed too.
      window_start_(unit == ColumnUnit::kChar ? from.line_start : from.offset),
      counted_(from.offset),
      line_(from.line),
      line_start_(from.line_start),
      after_cr_(from.after_cr) {}

LinePlaces::~LinePlaces() = default;

bool LinePlaces::Holds(std::int64_t offset) {
  while (window_start_ + static_cast<std::int64_t>(window_.size()) <= offset) {
    if (ended_) return false;
    // What is no longer needed goes: the bytes counted, but with character
    // columns those of the current line.
    const std::int64_t keep = unit_ == ColumnUnit::kChar ? std::min(counted_, line_start_) : counted_;
    if (keep > window_start_) {
      window_.erase(0, static_cast<std::size_t>(keep - window_start_));
      window_start_ = keep;
    }
    const std::size_t had = window_.size();
    window_.resize(had + kReadSize);
    const std::size_t got =
        file_.ReadAt(window_start_ + static_cast<std::int64_t>(had), window_.data() + had, kReadSize);
    window_.resize(had + got);
    if (got == 0) ended_ = true;
  }
  return true;
}

void LinePlaces::CountTo(std::int64_t offset) {
  if (offset <= counted_) return;
  const char* p = window_.data() + (counted_ - window_start_);
  const char* const end = window_.data() + (offset - window_start_);
  // The LF of a CR LF cut apart: the line ended at the CR, and the LF takes
  // no column.
  if (after_cr_ && *p == '\n') {
    ++p;
    line_start_ = counted_ + 1;
  }
  if (p < end) {
    const LineEndCount ends = CountLineEnds(p, end, false);
    if (ends.crs + ends.lone_lfs > 0) {
      const char* last = end - 1;
      while (*last != '\r' && *last != '\n') --last;
      line_ += ends.crs + ends.lone_lfs;
      line_start_ = window_start_ + (last - window_.data()) + 1;
    }
    after_cr_ = end[-1] == '\r';
  } else {
    after_cr_ = false;
  }
  counted_ = offset;
}

std::int64_t LinePlaces::CountUpTo(std::int64_t offset) {
  if (!Holds(offset)) offset = window_start_ + static_cast<std::int64_t>(window_.size());
  CountTo(offset);
  return offset;
}

LineState LinePlaces::StateAt(std::int64_t offset) {
  CountUpTo(offset);
  return LineState{counted_, line_, line_start_, after_cr_};
}

LinePlace LinePlaces::At(std::int64_t offset) {
  offset = CountUpTo(offset);
  const std::int64_t bytes = offset - line_start_ + 1;
  if (unit_ == ColumnUnit::kByte) return LinePlace{line_, bytes};
  // The whole line, to tell whether it is valid UTF-8.
  std::int64_t line_end = offset;
  for (;;) {
    const char* from = window_.data() + (line_end - window_start_);
    const char* to = window_.data() + window_.size();
    const char* found = std::find_if(from, to, IsLineEnd);
    line_end = window_start_ + (found - window_.data());
    if (found != to || !Holds(line_end)) break;
  }
  const std::string_view line(window_.data() + (line_start_ - window_start_),
                              static_cast<std::size_t>(line_end - line_start_));
  line_valid_ = IsValidUtf8(line);
  if (!line_valid_) return LinePlace{line_, bytes};
  return LinePlace{line_, Utf8Characters(line.substr(0, static_cast<std::size_t>(offset - line_start_))) + 1};
}

std::string_view FirstLineOf(std::string_view text) {
  // Not find_first_of, which asks memchr of the two line-end bytes for each
  // byte of the text: a third of the time spent on a finding's text.
  const auto end = std::find_if(text.begin(), text.end(), IsLineEnd);
  return text.substr(0, static_cast<std::size_t>(end - text.begin()));
}

std::int64_t ColumnAfter(const LinePlace& at, std::string_view text, ColumnUnit unit) {
  return at.column + WidthOf(FirstLineOf(text), unit);
}

std::int64_t LinePlaces::ColumnAfter(const LinePlace& at, std::int64_t offset, std::int64_t count) {
  if (count <= 0) return at.column;
  Holds(offset + count - 1);
  const std::int64_t end = std::min(offset + count, window_start_ + static_cast<std::int64_t>(window_.size()));
  if (offset < window_start_ || end <= offset) return at.column;
  return ColumnAfter(at, std::string_view(window_.data() + (offset - window_start_), static_cast<std::size_t>(end - offset)));
}

std::vector<LinePlace> LinePlacesOf(FileSystem& fs, const std::string& name,
                                    const std::vector<std::int64_t>& offsets) {
  std::vector<LinePlace> places;
  places.reserve(offsets.size());
  if (offsets.empty()) return places;
  const std::unique_ptr<ReadFile> file = fs.OpenRead(name);
  LinePlaces counter(*file);
  for (const std::int64_t offset : offsets) places.push_back(counter.At(offset));
  return places;
}

}  // namespace kep
