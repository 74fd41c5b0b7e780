/*
 * Turns facts already gathered about the checked file's bytes and items into a list of findings.
 * Each test adds at most one finding, and the order of the tests is the order of the result.
 */
#include "run/file_findings.h"

#include "text/text.h"

namespace kep {

std::vector<FileFinding> FindingsOfTheFile(const FileFacts& facts, const ItemsRead& items) {
  std::vector<FileFinding> found;
  const std::string_view encoding = facts.encoding();
  if (!encoding.empty()) {
    // A name that begins with "UTF-32" makes the finding cover four bytes from the file's start,
    // another encoding two.
    const std::int64_t mark = encoding.starts_with("UTF-32") ? 4 : 2;
    found.push_back(FileFinding{Check::kEncoding, 0, mark, facts.encoding_told_by(), std::string(encoding)});
  }
  if (facts.byte_order_mark()) found.push_back(FileFinding{Check::kByteOrderMark, 0, 3, 0, {}});
  if (facts.lone_lfs() > 0) {
    found.push_back(FileFinding{Check::kLineEnds, facts.first_lone_lf(), 1, facts.lone_lfs(), {}});
  }
  if (facts.nuls() > 0) {
    found.push_back(FileFinding{Check::kNulBytes, facts.first_nul(), 1, facts.nuls(),
                                facts.nuls_alone() ? std::string(kNothingButNuls) : std::string()});
  }
  if (items.unclosed_quote >= 0) {
    found.push_back(FileFinding{Check::kUnclosedQuote, items.unclosed_quote, 1, items.unclosed_lines, {}});
  }
  if (facts.ctrl_z() >= 0 && facts.lines_after_ctrl_z() > 0) {
    found.push_back(FileFinding{Check::kEndOfText, facts.ctrl_z(), 1, facts.lines_after_ctrl_z(), {}});
  }
  // An incomplete read proves nothing about the rest, so items.all must hold before the file is
  // said to have no items.
  if (items.all && !items.any_text && encoding.empty() && !facts.nuls_alone()) {
    // Bytes before the end of the text that are all blanks and line ends.
    found.push_back(FileFinding{Check::kNoItems, 0, 0, facts.text_bytes() > 0 ? 1 : 0, {}});
  }
  return found;
}

}  // namespace kep
