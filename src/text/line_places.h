// Where byte offsets of a file lie as lines and columns: a CR LF, a lone CR
// and a lone LF each end a line; columns count bytes; both from 1. Asked
// only to report places, so it reads the file again rather than counting
// on the reading path.
#ifndef KEP_TEXT_LINE_PLACES_H_
#define KEP_TEXT_LINE_PLACES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kep {

class FileSystem;

struct LinePlace {
  std::int64_t line = 1;
  std::int64_t column = 1;
};

// The places of offsets, which must be in ascending order; an offset past
// the end of the file is placed at the end.
std::vector<LinePlace> LinePlacesOf(FileSystem& fs, const std::string& name,
                                    const std::vector<std::int64_t>& offsets);

}  // namespace kep

#endif  // KEP_TEXT_LINE_PLACES_H_
