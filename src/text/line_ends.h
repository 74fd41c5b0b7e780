// Line ends counted fast over bytes: a CR, and a LF not directly after a
// CR, each end a line (a CR LF is one line end, at its CR).
#ifndef KEP_TEXT_LINE_ENDS_H_
#define KEP_TEXT_LINE_ENDS_H_

#include <cstddef>
#include <cstdint>

namespace kep {

struct LineEndCount {
  std::int64_t crs = 0;       // CRs
  std::int64_t lone_lfs = 0;  // LFs not directly after a CR
};

// The line ends in [p, end); after_cr says whether the byte before p was a
// CR (a LF at p then ends no line).
LineEndCount CountLineEnds(const char* p, const char* end, bool after_cr);

// The first LF in [p, end) not directly after a CR, or end.
const char* FindLoneLf(const char* p, const char* end, bool after_cr);

}  // namespace kep

#endif  // KEP_TEXT_LINE_ENDS_H_
