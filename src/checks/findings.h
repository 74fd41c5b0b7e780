// Where the passes' findings go besides the listing, each with the place of
// the item it concerns (for kep-check --diagnostics). A pass without one
// only writes the listing.
//
// A finding is kept as a few numbers: its kind, its item's place, where its
// text lies in the item, and a count for its reason. The texts are read
// again from the file when the findings are shown, so that a run with many
// findings holds little.
#ifndef KEP_CHECKS_FINDINGS_H_
#define KEP_CHECKS_FINDINGS_H_

#include <cstdint>

#include "text/item_reader.h"

namespace kep {

// The kinds of findings, as --diagnostics names them.
enum class Check : std::uint8_t {
  kRemark,         // "remark": an item holding "???"
  kScreenPrefix,   // "screen prefix": a screen name without s_
  kMenuPrefix,     // "menu prefix": a menu name without m_
  kMissingBitmap,  // "missing bitmap": a screen name DIRLIST lacks
  kQuotes,         // "quotes": count double quotes in the item
  kMenuFields,     // "menu fields": count ';' in a '$' item
  kLineEnds,       // "line ends": count lines end in LF alone, the first here
  kByteOrderMark,  // "byte order mark": the file starts with EF BB BF
};

struct Finding {
  Check check = Check::kRemark;
  ItemPlace place;
  // The text: count bytes of the item from from (the item, a name in it).
  std::uint32_t from = 0;
  std::uint32_t size = 0;
  // The number the reason tells (double quotes, ';', lines).
  std::int64_t count = 0;
};

class Findings {
 public:
  virtual ~Findings() = default;
  virtual void Note(const Finding& finding) = 0;
};

}  // namespace kep

#endif  // KEP_CHECKS_FINDINGS_H_
