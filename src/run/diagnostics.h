// kep-check --diagnostics: the findings of a run, one a line, as
// FILE:LINE:COLUMN: CHECK: TEXT in the order of their places in the file,
// for editors and scripts. A CR or LF in TEXT is shown as \r or \n.
#ifndef KEP_RUN_DIAGNOSTICS_H_
#define KEP_RUN_DIAGNOSTICS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "checks/findings.h"

namespace kep {

class FileSystem;
class TextFiles;

class Diagnostics : public Findings {
 public:
  // The findings are about the items read on that channel.
  Diagnostics(TextFiles& files, int channel) : files_(files), channel_(channel) {}

  std::int64_t Here() const override;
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
  TextFiles& files_;
  int channel_;
  std::string file_;  // the checked file's name, as it was found
  std::vector<Noted> noted_;
};

}  // namespace kep

#endif  // KEP_RUN_DIAGNOSTICS_H_
