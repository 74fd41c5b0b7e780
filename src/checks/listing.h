// The listing file kep-enu.Lst: a dated header line, then one section per
// pass, each opened by a frame of two fifty-hyphen banners around its title.
// Every line ends in CR LF; bytes pass through unchanged.
#ifndef KEP_CHECKS_LISTING_H_
#define KEP_CHECKS_LISTING_H_

#include <string_view>

#include "platform/clock.h"
#include "text/line_sink.h"
#include "text/text.h"
#include "text/text_files.h"

namespace kep {

inline constexpr int kListingChannel = 1;
inline constexpr const char* kListingName = "kep-enu.Lst";

// "KEP-ENU.LST Check file.      Date: MM-DD-YYYY Time: HH:MM:SS"
Text HeaderLine(const CivilTime& now);
// The local date and time now, to the nearest whole second (half a second
// and more rounds up), so that a carry reaches the minutes, the hours and
// the date alike; the date and the time come from the same instant.
CivilTime NowToTheSecond(Clock& clock);

// The line forms of the listing.
Text ScreenPrefixError(std::string_view name);
Text MenuPrefixError(std::string_view name);
Text NameEntry(Pos ordinal, std::string_view name, bool found);
// The same, appended to line.
void AppendNameEntry(Text& line, Pos ordinal, std::string_view name, bool found);
// A quote pass's entry: the word, the item's number, what lies between
// (" = " for an unpaired quote, " : " for too many), then the item.
inline constexpr std::string_view kLineWord = "Line ";
inline constexpr std::string_view kUnpairedBetween = " = ";
inline constexpr std::string_view kExcessBetween = " : ";
Text UnpairedEntry(Pos number, std::string_view item);
Text ExcessEntry(Pos number, std::string_view item);
// "No Errors Found !" or "Total Errors Found: " and the count.
Text ErrorSummary(Pos count);
inline constexpr std::string_view kEndMarker = " ------ End of List ------";

class Listing : public LineSink {
 public:
  explicit Listing(TextFiles& files) : files_(files) {}

  // A new listing, replacing any earlier one, starting with the header.
  void OpenNew(const CivilTime& now);
  void OpenToAppend();
  void WriteFrame(std::string_view title);
  void WriteLine(std::string_view text) override;

 private:
  TextFiles& files_;
};

}  // namespace kep

#endif  // KEP_CHECKS_LISTING_H_
