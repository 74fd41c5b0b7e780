// Where byte offsets of a file lie as lines and columns: a CR LF, a lone CR
// and a lone LF each end a line; both from 1. Columns count bytes, or
// characters: UTF-8 characters where the whole line is valid UTF-8, bytes
// where it is not (a file of an 8-bit code page has a byte a character),
// a TAB one like any other. Asked only to report places, so it reads the
// file again rather than counting on the reading path.
#ifndef KEP_TEXT_LINE_PLACES_H_
#define KEP_TEXT_LINE_PLACES_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kep {

class FileSystem;
class ReadFile;

struct LinePlace {
  std::int64_t line = 1;
  std::int64_t column = 1;
};

enum class ColumnUnit { kByte, kChar };

// The width of text as columns count it: its bytes, or with kChar its UTF-8
// characters where it is valid UTF-8.
std::int64_t WidthOf(std::string_view text, ColumnUnit unit);
// Whether bytes are valid UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);

// The first line of text, without its line end.
std::string_view FirstLineOf(std::string_view text);
// The column after the first line of text that begins at at, where that
// line's columns count in unit: for the end of a finding's text.
std::int64_t ColumnAfter(const LinePlace& at, std::string_view text, ColumnUnit unit);

// What counting the line ends before an offset leaves: all that another
// LinePlaces needs to place the offsets from there on without the bytes
// before it.
struct LineState {
  std::int64_t offset = 0;      // the bytes before it are counted
  std::int64_t line = 1;        // the line of offset
  std::int64_t line_start = 0;  // where that line begins
  bool after_cr = false;        // the byte before offset is a CR
};

// Reads a file forward, from the start or from where a state was counted,
// and tells the places of offsets asked for in ascending order from there;
// an offset past the end of the file is placed at its end. The file is
// read where the bytes are (ReadAt), so that many may place one at once.
class LinePlaces {
 public:
  explicit LinePlaces(ReadFile& file, ColumnUnit unit = ColumnUnit::kByte, const LineState& from = {});
  ~LinePlaces();
  LinePlace At(std::int64_t offset);
  // Where the lines are at offset (the file's end, for one past it), asked
  // for in the same order as At.
  LineState StateAt(std::int64_t offset);
  // After At(offset): the column after the first width columns of text
  // that begins at offset, where the line is as At found it: for the end of
  // a finding's text.
  std::int64_t ColumnAfter(const LinePlace& at, std::string_view text) const {
    return kep::ColumnAfter(at, text, LineUnit());
  }
  // What the columns of the line of the last At count: characters only
  // where they were asked for and the line is valid UTF-8.
  ColumnUnit LineUnit() const {
    return unit_ == ColumnUnit::kChar && line_valid_ ? ColumnUnit::kChar : ColumnUnit::kByte;
  }
  // The same for the count bytes of the file at offset.
  std::int64_t ColumnAfter(const LinePlace& at, std::int64_t offset, std::int64_t count);

 private:
  // Reads until the window holds the byte at offset, or the file ends.
  bool Holds(std::int64_t offset);
  // Counts the line ends up to offset.
  void CountTo(std::int64_t offset);
  // The same up to offset, or to the file's end before it; which of them.
  std::int64_t CountUpTo(std::int64_t offset);

  ReadFile& file_;
  ColumnUnit unit_;
  std::string window_;           // bytes of the file from window_start_
  std::int64_t window_start_;
  bool ended_ = false;
  std::int64_t counted_;         // line ends counted before this offset
  std::int64_t line_;
  std::int64_t line_start_;      // the offset of the current line's first byte
  bool after_cr_;                // the byte before counted_ is a CR
  bool line_valid_ = true;       // the line of the last At is valid UTF-8
};

// The places of offsets, which must be in ascending order.
std::vector<LinePlace> LinePlacesOf(FileSystem& fs, const std::string& name,
                                    const std::vector<std::int64_t>& offsets);

}  // namespace kep

#endif  // KEP_TEXT_LINE_PLACES_H_
