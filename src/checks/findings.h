// Where the passes' findings go besides the listing, each with the place of
// the item it concerns (for kep-check --diagnostics), and what each kind of
// finding says: its name, its text, its reason, and the warning a plain
// run gives for the findings of the file itself. A pass without a place to
// note them only writes the listing.
//
// A finding is kept as a few numbers: its kind, its item's place, where its
// text lies in the item, and a count for its reason. The texts are read
// again from the file when the findings are shown, so that a run with many
// findings holds little.
#ifndef KEP_CHECKS_FINDINGS_H_
#define KEP_CHECKS_FINDINGS_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "text/item_reader.h"

namespace kep {

// The kinds of findings, in the order of the passes, then those of the
// checked file itself and of the folder.
enum class Check : std::uint8_t {
  kRemark,         // an item holding "???"
  kScreenPrefix,   // a screen name without s_
  kMenuPrefix,     // a menu name without m_
  kMissingBitmap,  // a screen name DIRLIST lacks
  kBitmapName,     // a screen name DIRLIST has only inside a longer entry
  kQuotes,         // count double quotes in the item
  kMenuFields,     // count ';' in a '$' item
  kUnclosedQuote,  // a quoted item the end of the text ends, of count lines
  kLineEnds,       // count lines end in LF alone, the first here
  kByteOrderMark,  // the file starts with EF BB BF
  kEncoding,       // the file is UTF-16 or UTF-32 (detail: which)
  kNulBytes,       // count NUL bytes, the first here
  kEndOfText,      // a Ctrl-Z here, count lines with text after it
  kNoItems,        // no item to check: count 0 an empty file, 1 blanks only
  kFileNames,      // another file of the name of one the run uses
};

// What a kind of finding is, for those who read the findings.
struct CheckInfo {
  Check check;
  const char* name;         // as the diagnostics name it: "screen prefix"
  const char* id;           // as a rule: "screen-prefix"
  const char* summary;      // one sentence
  const char* description;  // what it means, and what to do
  bool item_text;           // its text is bytes of an item (else a word of its own)
};
const CheckInfo& InfoOf(Check check);
std::span<const CheckInfo> AllChecks();

// How a file finding's encoding was told (kEncoding's count).
inline constexpr std::int64_t kByByteOrderMark = 0;
inline constexpr std::int64_t kByNulBytes = 1;
// kNulBytes's detail for a file of NUL bytes alone.
inline constexpr std::string_view kNothingButNuls = "only";
// kFileNames's count: which file of the run the other name is one of.
enum FileRole : std::int64_t { kRoleChecked, kRoleListing, kRoleDirlist };

struct Finding {
  Check check = Check::kRemark;
  ItemPlace place;
  // The text: count bytes of the item from from (the item, a name in it);
  // for a finding of the file itself, the bytes of the file at its place.
  std::uint32_t from = 0;
  std::uint32_t size = 0;
  // The number the reason tells (double quotes, ';', lines).
  std::int64_t count = 0;
  // Words the reason tells (an entry of DIRLIST, an encoding, a name).
  std::string_view detail = {};
};

class Findings {
 public:
  virtual ~Findings() = default;
  virtual void Note(const Finding& finding) = 0;
};

// A finding's text (bytes of the file) as a line shows it: printable (see
// AppendPrintable), and in double quotes where it begins or ends with a
// blank, which would not be seen otherwise.
void AppendShownText(std::string& out, std::string_view text);

// The text of a finding whose text is no bytes of an item.
std::string WordOf(Check check, std::int64_t count, std::string_view detail);
// The reason of a finding, without brackets; empty for a remark.
void AppendReason(std::string& out, Check check, std::int64_t count, std::string_view detail);
std::string ReasonOf(Check check, std::int64_t count, std::string_view detail = {});
// What a plain run says of a finding of the file itself (after "FILE: "),
// line being where it is (0 where that could not be told), and text the
// item's text for a finding in an item.
std::string WarningOf(Check check, std::int64_t count, std::string_view detail, std::int64_t line,
                      std::string_view text = {});

}  // namespace kep

#endif  // KEP_CHECKS_FINDINGS_H_
