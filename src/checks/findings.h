// Where the passes' findings go besides the listing, each with the place of
// the item it concerns (for kep-check --diagnostics). A pass without one
// only writes the listing.
#ifndef KEP_CHECKS_FINDINGS_H_
#define KEP_CHECKS_FINDINGS_H_

#include <cstdint>
#include <string_view>

namespace kep {

class Findings {
 public:
  virtual ~Findings() = default;
  // A finding of a kind ("remark", "quotes", ...) about the item at place
  // (the byte offset of the first byte it keeps): the item or name, and a
  // short reason, which may be empty.
  virtual void Note(std::int64_t place, std::string_view check, std::string_view text,
                    std::string_view reason) = 0;
};

}  // namespace kep

#endif  // KEP_CHECKS_FINDINGS_H_
