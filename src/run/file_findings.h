// What a run finds of the checked file itself, besides the passes'
// findings in its items: the form of its bytes (an encoding, a byte order
// mark, lines that end in LF alone, NUL bytes, a Ctrl-Z before more text),
// a quoted item the end of the text ends, a file with nothing to check.
// Each such finding is noted for --diagnostics, and said as a warning after
// a plain run.
#ifndef KEP_RUN_FILE_FINDINGS_H_
#define KEP_RUN_FILE_FINDINGS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "checks/file_facts.h"
#include "checks/findings.h"

namespace kep {

// What the first pass found of the checked file, besides its bytes' facts.
struct ItemsRead {
  bool all = false;              // it read every item
  bool any_text = false;         // an item was not empty
  std::int64_t unclosed_quote = -1;  // where a quoted item opens that the end closes
  std::int64_t unclosed_lines = 0;   // the lines it takes in
};

struct FileFinding {
  Check check;
  std::int64_t offset;  // its place in the checked file
  std::int64_t size;    // of the bytes there it concerns
  std::int64_t count;
  std::string detail;
};

// The findings, in the order a plain run warns of them. A file of another
// encoding has no line ends, NUL bytes or byte order mark of its own, and a
// file of NUL bytes alone is no file of no items: each says it once.
std::vector<FileFinding> FindingsOfTheFile(const FileFacts& facts, const ItemsRead& items);

}  // namespace kep

#endif  // KEP_RUN_FILE_FINDINGS_H_
