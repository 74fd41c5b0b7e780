/*
 * Builds the text of the check listing's lines and writes them through TextFiles on one fixed
 * channel. The free functions only make strings and touch no file; Listing does the writing, with
 * frames and header alike going out through its WriteLine. OpenNew or OpenToAppend has to come
 * first, since WriteLine names just the channel.
 */
#include "checks/listing.h"

#include <cstdio>

namespace kep {

Text HeaderLine(const CivilTime& now) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%02d-%02d-%04d Time: %02d:%02d:%02d",
                now.month, now.day, now.year, now.hour, now.minute, now.second);
  return Text("KEP-ENU.LST Check file.      Date: ") + stamp;
}

CivilTime NowToTheSecond(Clock& clock) {
  const Instant now = clock.Now();
  // Rounded before the conversion to local time: half a second past 23:59:59 becomes 00:00:00 of
  // the next day, never a second of 60.
  return clock.LocalTime(now.seconds + (now.nanos >= 500'000'000 ? 1 : 0));
}

Text ScreenPrefixError(std::string_view name) {
  return Text("Screen File expected after a @  : and not ").append(name);
}

Text MenuPrefixError(std::string_view name) {
  return Text("Menu File expected after a #  : and not ").append(name);
}

namespace {

// "Line", the number, then between and the item, in room taken once.
Text LineEntry(Pos number, std::string_view between, std::string_view item) {
  Text line;
  AppendNumberedLine(line, kLineWord, number, between, item);
  return line;
}

}  // namespace

// Adds to what line already holds, so a caller reusing one line for several entries clears it in
// between.
void AppendNameEntry(Text& line, Pos ordinal, std::string_view name, bool found) {
  constexpr std::string_view kBetween = " : ";
  constexpr std::string_view kNotFound = " <-- File not Found ";
  // The number and what follows it made in one room, and appended at once:
  // the name list's lines are many.
  char head[kNumberTextRoom + kBetween.size()];
  // WriteNumberText returns the end of the number, where the separator then goes; head has no
  // terminating null, so the append needs the length.
  char* const end = std::copy(kBetween.begin(), kBetween.end(), WriteNumberText(head, ordinal));
  line.append(head, static_cast<std::size_t>(end - head));
  line += name;
  if (!found) line += kNotFound;
}

Text NameEntry(Pos ordinal, std::string_view name, bool found) {
  Text line;
  AppendNameEntry(line, ordinal, name, found);
  return line;
}

Text UnpairedEntry(Pos number, std::string_view item) { return LineEntry(number, kUnpairedBetween, item); }

Text ExcessEntry(Pos number, std::string_view item) { return LineEntry(number, kExcessBetween, item); }

Text ErrorSummary(Pos count) {
  return count == 0 ? Text("No Errors Found !")
                    : "Total Errors Found: " + NumberText(count);
}

void Listing::OpenNew(const CivilTime& now) {
  files_.OpenForWriting(kListingName, kListingChannel);
  WriteLine(HeaderLine(now));
}

// Writes no header: new lines follow those already there.
void Listing::OpenToAppend() {
  files_.OpenForAppending(kListingName, kListingChannel);
}

void Listing::WriteFrame(std::string_view title) {
  const Text banner = Repeat(50, "-");
  WriteLine(banner);
  WriteLine(title);
  WriteLine(banner);
}

void Listing::WriteLine(std::string_view text) {
  files_.WriteLine(kListingChannel, text);
}

}  // namespace kep
