// kep-check --diagnostics: the findings of a run, one a line, as
// FILE:LINE:COLUMN: warning: CHECK: TEXT in the order of their places in
// the file, for editors and scripts. TEXT is printable: a backslash is
// shown as \\, TAB, CR and LF as \t, \r and \n, every other byte below 32
// and 127 as \xHH; bytes from 128 up as they are.
#ifndef KEP_RUN_DIAGNOSTICS_H_
#define KEP_RUN_DIAGNOSTICS_H_

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "checks/console_lines.h"
#include "checks/findings.h"

namespace kep {

class FileSystem;

class Diagnostics : public Findings {
 public:
  // The checked file's name, as it was found; the places are in it. Shown
  // as the line's FILE with shown_prefix before it.
  void SetFile(const std::string& file, const std::string& shown_prefix);

  void Note(const Finding& finding) override;
  std::int64_t count() const { return count_; }

  // The lines, without line ends, in the order of their places; findings
  // at one place in the order noted. The checked file is read again for
  // the lines and columns and for the texts.
  void Show(FileSystem& fs, ConsoleLines& out) const;

  // "FILE:LINE:COLUMN: " of an offset of the checked file.
  std::string PlaceOf(FileSystem& fs, std::int64_t offset) const;

 private:
  // A finding as it is kept: 24 bytes.
  struct Noted {
    std::int64_t place;      // of its item's first kept byte
    std::uint32_t lead;      // from where the item's read began to place
    std::uint16_t from;      // the text in the item
    std::uint16_t size;
    std::uint32_t count;
    Check check;
  };
  // Runs of findings in ascending places, in the order noted: each pass
  // notes one or two.
  std::vector<std::deque<Noted>> runs_;
  std::int64_t count_ = 0;
  std::string file_;
  std::string shown_file_;
};

// The text of a finding's reason, from its kind and count.
std::string ReasonOf(Check check, std::int64_t count);
// The same after a blank and in brackets, where there is one.
void AppendReason(std::string& line, Check check, std::int64_t count);

}  // namespace kep

#endif  // KEP_RUN_DIAGNOSTICS_H_
