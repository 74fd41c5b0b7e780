// kep-check --diagnostics: the findings of a run, one a line, as
// FILE:LINE:COLUMN: CHECK: TEXT in the order of their places in the file,
// for editors and scripts. TEXT is printable: a backslash is shown as \\,
// TAB, CR and LF as \t, \r and \n, every other byte below 32 and 127 as
// \xHH; bytes from 128 up as they are.
#ifndef KEP_RUN_DIAGNOSTICS_H_
#define KEP_RUN_DIAGNOSTICS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "checks/findings.h"

namespace kep {

class FileSystem;

class Diagnostics : public Findings {
 public:
  // The checked file's name, as it was found; the places are in it.
  void SetFile(const std::string& file) { file_ = file; }

  void Note(std::int64_t place, std::string_view check, std::string_view text,
            std::string_view reason) override;

  // The lines, without line ends; the places' lines and columns are those
  // of LinePlacesOf, in the checked file read once more.
  std::vector<std::string> Lines(FileSystem& fs) const;

 private:
  struct Noted {
    std::int64_t place;
    std::string check;
    std::string text;
  };
  std::string file_;
  std::vector<Noted> noted_;
};

}  // namespace kep

#endif  // KEP_RUN_DIAGNOSTICS_H_
