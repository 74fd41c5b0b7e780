#include "checks/passes.h"

#include <algorithm>

namespace kep {
namespace {

constexpr std::string_view kQuote = "\"";

}  // namespace

// Remark pass.

const PassFrame& RemarkPass::Frame() const {
  static const PassFrame frame{
      .console_before = {std::string("Listing the ??? remarks : ") + kListingName},
      .listing = ListingOpen::kNew,
      .section_title = "Listing the ??? remarks.",
      .console_after = "Searching succesfull and Stopped.",
      .close = CloseFiles::kCloseThenShow};
  return frame;
}

void RemarkPass::Item(std::string_view item, std::int64_t place) {
  if (item.find("???") != std::string_view::npos) {
    listing_.WriteLine(previous_);
    listing_.WriteLine(item);
    Note(place, "remark", item);
  }
  previous_.assign(item);
}

// Bitmap pass.

const PassFrame& BitmapPass::Frame() const {
  static const PassFrame frame{
      .console_before = {"", std::string("Listing the BMP files to : ") + kListingName},
      .listing = ListingOpen::kAppend,
      .section_title = "Listing the BMP files used.",
      .console_after = std::nullopt,
      .close = CloseFiles::kShowThenClose};
  return frame;
}

void BitmapPass::Item(std::string_view item, std::int64_t place) {
  if (item.starts_with('@')) {
    if (item.find(';') == std::string_view::npos) {
      CheckAndCollect(item.substr(1), place);
      return;
    }
    // A list: names between ';', the character after the '@' passed over.
    const Pos last = Length(TrimRight(item));
    Pos start = 2;
    while (start < last) {
      Pos end = FindFrom(start + 1, item, ";");
      if (end == 0) {
        // A last name with no ';' after it runs to the end of the item.
        CheckAndCollect(Substring(item, start + 1, last - start), place);
        break;
      }
      CheckAndCollect(Substring(item, start + 1, end - start - 1), place);
      start = end;
    }
  } else if (item.starts_with('#')) {
    const std::string_view name = item.substr(1);
    if (!name.starts_with("m_")) {
      listing_.WriteLine(MenuPrefixError(name));
      Note(place, "menu prefix", name, "no m_ prefix");
    }
  }
}

void BitmapPass::CheckAndCollect(std::string_view name, std::int64_t place) {
  if (!name.starts_with("s_")) {
    listing_.WriteLine(ScreenPrefixError(name));
    Note(place, "screen prefix", name, "no s_ prefix");
  }
  const auto [number, added] = names_.Offer(name);
  if (added && findings_ != nullptr) {
    first_place_.resize(number + 1);
    first_place_[number] = place;
  }
}

void BitmapPass::AfterLast() {
  std::int64_t ordinal = 1;
  for (const ScreenNames::Entry& entry : names_.Report(directory_)) {
    listing_.WriteLine(NameEntry(ordinal++, entry.name, entry.found));
    if (!entry.found && findings_ != nullptr) {
      findings_->Note(first_place_[entry.number], "missing bitmap", entry.name,
                      "not in DIRLIST");
    }
  }
}

// Counting passes.

void CountingPass::List(std::string_view line) {
  listing_.WriteLine(line);
  ++errors_;
}

void CountingPass::AfterLast() {
  const Text summary = ErrorSummary(errors_);
  console_.ShowLine(summary);
  listing_.WriteLine(summary);
}

// Quote pass.

const PassFrame& QuotePass::Frame() const {
  static const PassFrame frame{
      .console_before = {"", "Checking for unregular Quote's. "},
      .listing = ListingOpen::kAppend,
      .section_title = "Checking for unregular Quote's. ",
      .console_after = "Searching sucessfull and stopped.",
      .close = CloseFiles::kShowThenClose};
  return frame;
}

void QuotePass::Item(std::string_view item, std::int64_t place) {
  // An empty item advances the number twice.
  number_ += item.empty() ? 2 : 1;
  // Each search starts one past the last result, so after a miss the next
  // one starts again at 1: a lone quote in first place is seen three times.
  const Pos first = FindFrom(1, item, kQuote);
  if (first == 0) return;  // then the other two searches find nothing either
  const Pos second = FindFrom(first + 1, item, kQuote);
  const Pos third = FindFrom(second + 1, item, kQuote);
  if (first > 1 && second == 0) {
    List(UnpairedEntry(number_, item));
  } else if (third > 0) {
    List(ExcessEntry(number_, item));
  } else {
    return;
  }
  if (findings_ != nullptr) {
    const auto quotes = std::count(item.begin(), item.end(), '"');
    Note(place, "quotes", item,
         std::to_string(quotes) + (quotes == 1 ? " double quote" : " double quotes"));
  }
}

// Menu pass.

const PassFrame& MenuPass::Frame() const {
  static const PassFrame frame{
      .console_before = {"", "Checking for the Menu's."},
      .listing = ListingOpen::kAppend,
      .section_title = "Checking for the Menu's.",
      .console_after = std::nullopt,
      .close = CloseFiles::kShowThenClose};
  return frame;
}

void MenuPass::Item(std::string_view item, std::int64_t place) {
  if (!item.starts_with('$')) return;
  const auto separators = std::count(item.begin(), item.end(), ';');
  if (separators >= 7) return;
  List(item);
  if (findings_ != nullptr) {
    Note(place, "menu fields", item, std::to_string(separators) + " of 7 ';'");
  }
}

void MenuPass::AfterLast() {
  CountingPass::AfterLast();
  listing_.WriteLine(kEndMarker);
}

}  // namespace kep
