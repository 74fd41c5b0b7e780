/*
 * Turns the few numbers and words kept of a finding into the English shown for it. A fixed table
 * holds what is the same for every finding of a kind, and switches over the kind build the rest
 * from count and detail, whose meaning changes with the kind. AppendReason gives the short reason,
 * which ReasonOf wraps as a string, and WarningOf gives the longer sentence, falling back on the
 * table's name and ReasonOf for kinds without wording of their own. Both draw on the same helpers
 * and phrases, so the two forms agree.
 */
#include "checks/findings.h"

#include <array>

#include "text/text.h"

namespace kep {
namespace {

// InfoOf uses the value of a Check as the index here, so the entries must stand in the order of
// the enum. A kind added to the enum needs its entry at the same position and a larger array size;
// too few entries would still compile and leave empty ones with null texts at the end.
constexpr std::array<CheckInfo, 15> kChecks = {{
    {Check::kRemark, "remark", "remark", "An item holds a ??? remark.",
     "The item holds \"???\", a translator's remark that something is still to be done; the "
     "listing shows it after the item read before it.",
     true},
    {Check::kScreenPrefix, "screen prefix", "screen-prefix", "A screen name does not start with s_.",
     "A screen name after '@' (alone, or in a ';' list) must start with s_.", true},
    {Check::kMenuPrefix, "menu prefix", "menu-prefix", "A menu name does not start with m_.",
     "A menu name after '#' must start with m_.", true},
    {Check::kMissingBitmap, "missing bitmap", "missing-bitmap", "A screen has no bitmap in DIRLIST.",
     "No entry of DIRLIST holds the screen name, letter case ignored: its bitmap is not in the "
     "folder. The place is where the screen is first named.",
     true},
    {Check::kBitmapName, "bitmap name", "bitmap-name",
     "A screen's bitmap is found only as part of a longer name.",
     "DIRLIST holds the screen name only inside a longer entry (S_MAIN_OLD.BMP for s_main), with "
     "no entry of a file of that name (the entry up to its first blank, with or without .BMP): "
     "the listing counts it found, though its own bitmap may be missing.",
     true},
    {Check::kQuotes, "quotes", "quotes", "An item's double quotes are not paired.",
     "The item holds one double quote, or three or more.", true},
    {Check::kMenuFields, "menu fields", "menu-fields", "A menu item has fewer than seven ';'.",
     "An item starting with '$' must hold at least seven ';'.", true},
    {Check::kUnclosedQuote, "unclosed quote", "unclosed-quote",
     "A quoted item is never closed.",
     "An item that starts with a double quote runs to the end of the text, as its closing quote "
     "never comes: every line after it is read as part of it and never checked. Close the quote.",
     true},
    {Check::kLineEnds, "line ends", "line-ends", "Lines end in LF alone.",
     "Lines that end in LF alone are read as part of the line after them. Save the file with "
     "CR LF line ends.",
     false},
    {Check::kByteOrderMark, "byte order mark", "byte-order-mark",
     "The file starts with a UTF-8 byte order mark.",
     "The bytes EF BB BF before the first item keep it from being seen as a screen, menu or "
     "menu item. Save the file without a byte order mark.",
     false},
    {Check::kEncoding, "encoding", "encoding", "The file is saved as UTF-16 or UTF-32.",
     "Every item is read with the NUL bytes of its letters dropped, and the lines are counted "
     "wrong. Save the file as ANSI (its 8-bit code page), or as UTF-8 without a byte order "
     "mark.",
     false},
    {Check::kNulBytes, "NUL bytes", "nul-bytes", "The file holds NUL bytes.",
     "NUL bytes are dropped from the items without a word; a file of NUL bytes alone has nothing "
     "to check.",
     false},
    {Check::kEndOfText, "end of text", "end-of-text", "A Ctrl-Z ends the text early.",
     "Nothing after the first Ctrl-Z (byte 1A) of the file is ever read: the lines after it are "
     "never checked. Remove it.",
     false},
    {Check::kNoItems, "no items", "no-items", "The file has nothing to check.",
     "The file is empty, or holds only blanks and line ends.", false},
    {Check::kFileNames, "file names", "file-names",
     "Another file has the name of one the run uses, in other letter case.",
     "Names are looked up without regard to letter case: of the files whose names differ only "
     "in it, the run uses one (the name as the run spells it where it exists, else the first in "
     "byte order), and the others are left as they are.",
     false},
}};

// "1 line ends" or "4 lines end".
std::string LinesEnd(std::int64_t count) {
  // The verb changes with the noun, so callers must go on with words that suit both, as in "1 line
  // ends so" and "4 lines end so".
  return std::to_string(count) + (count == 1 ? " line ends" : " lines end");
}
// "1 line" or "4 lines".
std::string Lines(std::int64_t count) { return std::to_string(count) + (count == 1 ? " line" : " lines"); }
// What a Ctrl-Z with count lines of text after it leaves unchecked.
std::string AfterIt(std::int64_t count) {
  // The number is left out for a single line: 1 gives "the line after it is never checked", 3
  // gives "the 3 lines after it are never checked".
  return count == 1 ? "the line after it is never checked"
                    : "the " + std::to_string(count) + " lines after it are never checked";
}

// These phrases are shared by AppendReason and WarningOf; a change to one shows in both, so it
// must read well after either beginning.
constexpr std::string_view kJoinedToTheNext = "the line after each is read as part of it";
constexpr std::string_view kNeverFirst = "the first item is then never seen as '@', '#' or '$'";
constexpr std::string_view kSaveAs = "save it as ANSI or as UTF-8 without a byte order mark";
constexpr std::string_view kDropped = "dropped from the items";
constexpr std::string_view kNothingChecked = "nothing is checked";

// The bytes of an encoding's byte order mark.
std::string_view MarkOf(std::string_view encoding) {
  // The last return answers for every other name, so this is to be called only with one of the
  // four names of encodings.
  if (encoding == "UTF-16 LE") return "FF FE";
  if (encoding == "UTF-16 BE") return "FE FF";
  if (encoding == "UTF-32 LE") return "FF FE 00 00";
  return "00 00 FE FF";
}

// How an encoding was told.
std::string HowTold(std::int64_t how, std::string_view encoding) {
  // Here how is the count of a kEncoding finding, a code and not a number of things. Told by its
  // mark, "UTF-16 LE" gives "it starts with FF FE"; told by NULs, it gives "every second byte is
  // NUL".
  if (how == kByByteOrderMark) return "it starts with " + std::string(MarkOf(encoding));
  return encoding.starts_with("UTF-16") ? "every second byte is NUL" : "three bytes of every four are NUL";
}

// What the run did with the file it used instead of the other one.
const char* DoneWith(std::int64_t role) {
  // The role is the count of a kFileNames finding. The default takes kRoleDirlist, and also
  // ensures that a value outside the enum still gets words.
  switch (role) {
    case kRoleChecked: return " was checked instead";
    case kRoleListing: return " was written instead";
    default: return " was read instead";
  }
}

}  // namespace

// The index is not checked, so check must be one of the enum's named values.
const CheckInfo& InfoOf(Check check) { return kChecks[static_cast<std::size_t>(check)]; }
// The span points into the constant table, so it stays valid for the whole run and lists the kinds
// in enum order.
std::span<const CheckInfo> AllChecks() { return kChecks; }

void AppendShownText(std::string& out, std::string_view text) {
  // The test for empty text comes first, as front and back are undefined on an empty view. The
  // bytes are looked at before AppendPrintable changes them, and only a blank at an end brings the
  // quotes.
  const bool quoted = !text.empty() && (text.front() == ' ' || text.back() == ' ');
  if (quoted) out += '"';
  AppendPrintable(out, text);
  if (quoted) out += '"';
}

// Kinds with a fixed word ignore detail; the default hands detail back, so for those kinds the
// caller must have put the text there.
std::string WordOf(Check check, std::int64_t count, std::string_view detail) {
  switch (check) {
    case Check::kLineEnds: return "LF alone";
    case Check::kByteOrderMark: return "EF BB BF";
    case Check::kEncoding: return std::string(detail);
    case Check::kNulBytes: return "00";
    case Check::kEndOfText: return "Ctrl-Z";
    // The count is a code here: 0 stands for an empty file, anything else for one of blanks and
    // line ends.
    case Check::kNoItems: return count == 0 ? "empty" : "blanks and line ends only";
    default: return std::string(detail);
  }
}

// Adds to out without clearing it, so a caller can build a line in one string. A remark adds
// nothing. The switch has no default, which lets a compiler that checks enum switches point out a
// kind left without a reason.
void AppendReason(std::string& out, Check check, std::int64_t count, std::string_view detail) {
  switch (check) {
    case Check::kRemark: return;
    case Check::kScreenPrefix: out += "no s_ prefix"; return;
    case Check::kMenuPrefix: out += "no m_ prefix"; return;
    case Check::kMissingBitmap: out += "not in DIRLIST"; return;
    case Check::kBitmapName:
      out += "found only as part of ";
      AppendShownText(out, detail);
      return;
    case Check::kQuotes:
      AppendNumber(out, count);
      out += count == 1 ? " double quote" : " double quotes";
      return;
    case Check::kMenuFields:
      AppendNumber(out, count);
      // The count is of the ';' found, so an item with four reads "4 of 7 ';'".
      out += " of 7 ';'";
      return;
    case Check::kUnclosedQuote:
      out += "never closed: the item takes in " + Lines(count);
      return;
    case Check::kLineEnds:
      out += LinesEnd(count) + " so: " + std::string(kJoinedToTheNext);
      return;
    case Check::kByteOrderMark: out += kNeverFirst; return;
    case Check::kEncoding:
      out += HowTold(count, detail) + "; " + std::string(kSaveAs);
      return;
    case Check::kNulBytes:
      // The detail, not the count, tells a file of NULs alone from one with some NULs among its
      // text.
      if (detail == kNothingButNuls) {
        out += "the file holds nothing but NUL bytes";
      } else {
        out += std::to_string(count) + (count == 1 ? " NUL byte, " : " NUL bytes, ") + std::string(kDropped);
      }
      return;
    case Check::kEndOfText:
      out += AfterIt(count);
      return;
    case Check::kNoItems: out += kNothingChecked; return;
    case Check::kFileNames:
      out += detail;
      // The detail is the name of the file left unused, and count its role: kRoleListing gives the
      // name followed by " was written instead".
      out += DoneWith(count);
      return;
  }
}

std::string ReasonOf(Check check, std::int64_t count, std::string_view detail) {
  std::string reason;
  AppendReason(reason, check, count, detail);
  return reason;
}

// The result has no file name in front and starts in lower case, as it is to follow "FILE: ".
std::string WarningOf(Check check, std::int64_t count, std::string_view detail, std::int64_t line,
                      std::string_view text) {
  const std::string at = line > 0 ? " at line " + std::to_string(line) : std::string();
  const std::string first = line > 0 ? ", the first at line " + std::to_string(line) : std::string();
  switch (check) {
    case Check::kLineEnds:
      return LinesEnd(count) + " in LF alone" + first + "; " + std::string(kJoinedToTheNext);
    case Check::kByteOrderMark:
      return "starts with a byte order mark (EF BB BF); " + std::string(kNeverFirst);
    case Check::kEncoding:
      return "is saved as " + std::string(detail) + " (" + HowTold(count, detail) + "); " + std::string(kSaveAs);
    case Check::kNulBytes:
      // No place is given here, since the NULs are the whole of the text.
      if (detail == kNothingButNuls) return "holds nothing but NUL bytes (" + std::to_string(count) + " of them)";
      return std::to_string(count) + (count == 1 ? " NUL byte" : " NUL bytes") + first + "; " +
             (count == 1 ? "it is " : "they are ") + std::string(kDropped);
    case Check::kUnclosedQuote:
      return "the double quote" + at + " is never closed; the item takes in " + Lines(count) +
             " from there";
    case Check::kEndOfText:
      return "a Ctrl-Z" + at + " ends the text; " + AfterIt(count);
    case Check::kNoItems:
      return (count == 0 ? "is empty; " : "holds only blanks and line ends; ") + std::string(kNothingChecked);
    // The braces are needed: without them the later case labels would jump over the setting up of
    // the two strings, which C++ does not allow.
    case Check::kBitmapName: {
      std::string name;
      AppendShownText(name, text);
      std::string entry;
      AppendShownText(entry, detail);
      return name + at + " is found only as part of " + entry + " in DIRLIST";
    }
    case Check::kFileNames:
      return "not used: " + std::string(detail) + DoneWith(count);
    default:
      // The general form is name, text and reason, so an item with three double quotes reads
      // "quotes: ", its text, then "(3 double quotes)".
      return std::string(InfoOf(check).name) + ": " + std::string(text) + " (" + ReasonOf(check, count, detail) + ")";
  }
}

}  // namespace kep
