#include "run/diagnostics.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>

#include "platform/file_system.h"
#include "text/item_reader.h"
#include "text/line_places.h"

namespace kep {
namespace {

const char* NameOf(Check check) {
  switch (check) {
    case Check::kRemark: return "remark";
    case Check::kScreenPrefix: return "screen prefix";
    case Check::kMenuPrefix: return "menu prefix";
    case Check::kMissingBitmap: return "missing bitmap";
    case Check::kQuotes: return "quotes";
    case Check::kMenuFields: return "menu fields";
    case Check::kLineEnds: return "line ends";
    case Check::kByteOrderMark: return "byte order mark";
  }
  return "";
}

// One finding a line of printable bytes: the file's control bytes never
// reach a terminal raw (a quoted item over lines shows its line ends as \r
// and \n); bytes from 128 up are the file's own letters.
void AppendShown(std::string& line, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      line += "\\\\";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\t') {
      line += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 0xF];
    } else {
      line += c;
    }
  }
}

// Appends the decimal digits of n.
void AppendNumber(std::string& line, std::int64_t n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  line.append(digits, end);
}

}  // namespace

void AppendReason(std::string& line, Check check, std::int64_t count) {
  switch (check) {
    case Check::kRemark: return;
    case Check::kScreenPrefix: line += " (no s_ prefix)"; return;
    case Check::kMenuPrefix: line += " (no m_ prefix)"; return;
    case Check::kMissingBitmap: line += " (not in DIRLIST)"; return;
    case Check::kQuotes:
      line += " (";
      AppendNumber(line, count);
      line += count == 1 ? " double quote)" : " double quotes)";
      return;
    case Check::kMenuFields:
      line += " (";
      AppendNumber(line, count);
      line += " of 7 ';')";
      return;
    case Check::kLineEnds:
    case Check::kByteOrderMark:
      line.append(" (").append(ReasonOf(check, count)).append(")");
      return;
  }
}

std::string ReasonOf(Check check, std::int64_t count) {
  switch (check) {
    case Check::kRemark: return "";
    case Check::kScreenPrefix: return "no s_ prefix";
    case Check::kMenuPrefix: return "no m_ prefix";
    case Check::kMissingBitmap: return "not in DIRLIST";
    case Check::kQuotes:
      return std::to_string(count) + (count == 1 ? " double quote" : " double quotes");
    case Check::kMenuFields: return std::to_string(count) + " of 7 ';'";
    case Check::kLineEnds:
      return std::to_string(count) + (count == 1 ? " line ends" : " lines end") +
             " so: the line after each is read as part of it";
    case Check::kByteOrderMark:
      return "the first item is then never seen as '@', '#' or '$'";
  }
  return "";
}

void Diagnostics::SetFile(const std::string& file, const std::string& shown_prefix) {
  file_ = file;
  shown_file_ = shown_prefix + file;
}

void Diagnostics::Note(const Finding& finding) {
  if (runs_.empty() || finding.place.kept < runs_.back().back().place) runs_.emplace_back();
  const std::int64_t lead = finding.place.kept - finding.place.start;
  runs_.back().push_back(Noted{
      finding.place.kept,
      static_cast<std::uint32_t>(std::min<std::int64_t>(lead, std::numeric_limits<std::uint32_t>::max())),
      static_cast<std::uint16_t>(finding.from), static_cast<std::uint16_t>(finding.size),
      static_cast<std::uint32_t>(std::min<std::int64_t>(finding.count, std::numeric_limits<std::uint32_t>::max())),
      finding.check});
  ++count_;
}

std::string Diagnostics::PlaceOf(FileSystem& fs, std::int64_t offset) const {
  LinePlaces places(fs.OpenRead(file_));
  const LinePlace place = places.At(offset);
  return shown_file_ + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) + ": ";
}

void Diagnostics::Show(FileSystem& fs, ConsoleLines& out) const {
  if (count_ == 0) return;
  LinePlaces places(fs.OpenRead(file_));
  // The items again, read afresh where each began.
  const std::unique_ptr<ReadFile> again = fs.OpenRead(file_);
  ItemReader reader(*again);
  std::int64_t item_start = -1;
  std::string item;
  // The runs merged by place; at one place the earlier run first.
  std::vector<std::size_t> next(runs_.size(), 0);
  std::string line;
  for (;;) {
    std::size_t run = runs_.size();
    for (std::size_t r = 0; r < runs_.size(); ++r) {
      if (next[r] == runs_[r].size()) continue;
      if (run == runs_.size() || runs_[r][next[r]].place < runs_[run][next[run]].place) run = r;
    }
    if (run == runs_.size()) break;
    const Noted& noted = runs_[run][next[run]++];
    const LinePlace place = places.At(noted.place);
    line.assign(shown_file_);
    line += ':';
    AppendNumber(line, place.line);
    line += ':';
    AppendNumber(line, place.column);
    line.append(": warning: ").append(NameOf(noted.check)).append(": ");
    if (noted.check == Check::kLineEnds) {
      line += "LF alone";
    } else if (noted.check == Check::kByteOrderMark) {
      line += "EF BB BF";
    } else {
      const std::int64_t start = noted.place - noted.lead;
      if (start != item_start) {
        reader.SkipTo(start);
        item.assign(reader.Next());
        item_start = start;
      }
      AppendShown(line, std::string_view(item).substr(noted.from, noted.size));
    }
    AppendReason(line, noted.check, noted.count);
    out.ShowLine(line);
  }
}

}  // namespace kep
