// The bitmap name list: the screen names collected in order, each added only
// when it occurs nowhere inside the list so far (a substring test over
// ';'-separated names), then looked up in the upper-cased directory text.
#ifndef KEP_CHECKS_SCREEN_NAMES_H_
#define KEP_CHECKS_SCREEN_NAMES_H_

#include <string_view>
#include <vector>

#include "text/text.h"

namespace kep {

class ScreenNames {
 public:
  // A name as it occurs; names never hold ';'.
  void Offer(std::string_view name);

  struct Entry {
    Text name;
    bool found = false;
  };
  // The names of the list in order, each with whether the directory text
  // holds it, letter case ignored.
  std::vector<Entry> Report(std::string_view directory) const;

 private:
  Text list_ = ";";
};

}  // namespace kep

#endif  // KEP_CHECKS_SCREEN_NAMES_H_
