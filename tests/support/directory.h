// The directory of a DIRLIST of the entries in a text where each entry is
// followed by one blank ("S_MAIN.BMP S_HELP.BMP "), for entries that hold
// no blank themselves.
#ifndef KEP_TESTS_SUPPORT_DIRECTORY_H_
#define KEP_TESTS_SUPPORT_DIRECTORY_H_

#include <string_view>

#include "checks/screen_names.h"

namespace kep {

inline Directory DirectoryOf(std::string_view joined) {
  Directory directory;
  for (std::size_t at = 0; at < joined.size();) {
    std::size_t blank = joined.find(' ', at);
    if (blank == std::string_view::npos) blank = joined.size();
    directory.Add(joined.substr(at, blank - at));
    at = blank + 1;
  }
  return directory;
}

}  // namespace kep

#endif  // KEP_TESTS_SUPPORT_DIRECTORY_H_
