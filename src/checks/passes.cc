#include "checks/passes.h"

#include <algorithm>
#include <cstring>

namespace kep {
namespace {

constexpr char kQuote = '"';

// Whether text holds "???".
bool HoldsRemark(std::string_view text) { return text.find("???") != std::string_view::npos; }

// Calls take with each screen name of an item that starts with '@': the
// rest of the item, or where it holds a ';', the names between the ';'s,
// the character after the '@' passed over.
template <typename Take>
void ForEachScreenName(std::string_view item, Take take) {
  if (item.find(';') == std::string_view::npos) {
    take(item.substr(1));
    return;
  }
  // Positions are 1-based: a name between the ';' at start and the one at
  // end is the view of its bytes from position start + 1.
  const Pos last = Length(TrimRight(item));
  Pos start = 2;
  while (start < last) {
    const Pos end = FindFrom(start + 1, item, ';');
    // A last name with no ';' after it runs to the end of the item.
    const Pos size = end == 0 ? last - start : end - start - 1;
    take(item.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(size)));
    if (end == 0) break;
    start = end;
  }
}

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

void RemarkPass::Item(std::string_view item, ItemPlace place) {
  if (HoldsRemark(item)) {
    if (before_known_) {
      listing_.WriteLine(previous_);
    } else {
      first_wants_before_ = true;
    }
    listing_.WriteLine(item);
    Note(Check::kRemark, place, item, item);
  }
  before_known_ = true;
  previous_ = item;
}

void RemarkPass::KeepItemBefore() {
  if (previous_.empty() || previous_.data() == kept_.data()) return;
  if (previous_.size() > kept_.size()) kept_.resize(previous_.size());
  std::memcpy(kept_.data(), previous_.data(), previous_.size());
  previous_ = std::string_view(kept_.data(), previous_.size());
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

void BitmapPass::Item(std::string_view item, ItemPlace place) {
  if (item.starts_with('@')) {
    if (gathering_ && names_.distinct() >= most_names_) {
      gathering_ = false;
      names_stopped_at_ = place.start;
    }
    ForEachScreenName(item, [&](std::string_view name) { CheckAndCollect(item, name, place); });
  } else if (item.starts_with('#')) {
    const std::string_view name = item.substr(1);
    if (!name.starts_with("m_")) {
      listing_.WriteLine(MenuPrefixError(name));
      Note(Check::kMenuPrefix, place, item, name);
    }
  }
}

void BitmapPass::OfferNamesOf(std::string_view item, ItemPlace place) {
  if (item.starts_with('@')) ForEachScreenName(item, [&](std::string_view name) { Gather(item, name, place); });
}

void BitmapPass::CheckAndCollect(std::string_view item, std::string_view name, const ItemPlace& place) {
  if (!name.starts_with("s_")) {
    listing_.WriteLine(ScreenPrefixError(name));
    Note(Check::kScreenPrefix, place, item, name);
  }
  if (gathering_) Gather(item, name, place);
}

void BitmapPass::Gather(std::string_view item, std::string_view name, const ItemPlace& place) {
  if (findings_ == nullptr) {
    names_.Offer(name);
    return;
  }
  const Finding missing = FindingAt(Check::kMissingBitmap, place, item, name);
  names_.Offer(name, &missing);
}

void BitmapPass::TakeNamesOf(BitmapPass& later) { names_.Take(later.names_); }

void BitmapPass::AfterLast() {
  std::int64_t ordinal = 1;
  Text line;  // one room for every line
  for (const ScreenNames::Entry& entry : names_.Report(directory_)) {
    line.clear();
    AppendNameEntry(line, ordinal++, entry.name, entry.found);
    listing_.WriteLine(line);
    if (!entry.within.empty()) found_within_.push_back(FoundWithin{std::string(entry.name), std::string(entry.within)});
    if (findings_ == nullptr) continue;
    if (!entry.found) findings_->Note(names_.FirstOf(entry.number));
    if (!entry.within.empty()) {
      Finding within = names_.FirstOf(entry.number);
      within.check = Check::kBitmapName;
      within.detail = entry.within;
      findings_->Note(within);
    }
  }
}

// Counting passes.

void CountingPass::ListAndCount(std::string_view line) {
  listing_.WriteLine(line);
  ++errors_;
}

void CountingPass::ListAndCountNumbered(std::int64_t number, std::string_view between, std::string_view item) {
  listing_.WriteNumberedLine(kLineWord, number, between, item);
  ++errors_;
}

void CountingPass::AfterLast() {
  const Text summary = ErrorSummary(errors_);
  console_.WriteLine(summary);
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

void QuotePass::Item(std::string_view item, ItemPlace place) {
  // An empty item advances the number twice.
  number_ += item.empty() ? 2 : 1;
  // Each search starts one past the last result, so after a miss the next
  // one starts again at 1: a lone quote in first place is seen three times.
  const Pos first = FindFrom(1, item, kQuote);
  if (first == 0) return;  // then the other two searches find nothing either
  const Pos second = FindFrom(first + 1, item, kQuote);
  const Pos third = FindFrom(second + 1, item, kQuote);
  if (first > 1 && second == 0) {
    ListAndCountNumbered(number_, kUnpairedBetween, item);
  } else if (third > 0) {
    ListAndCountNumbered(number_, kExcessBetween, item);
  } else {
    return;
  }
  if (findings_ != nullptr) {
    Note(Check::kQuotes, place, item, item, std::count(item.begin(), item.end(), '"'));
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

void MenuPass::Item(std::string_view item, ItemPlace place) {
  if (!item.starts_with('$')) return;
  const auto separators = std::count(item.begin(), item.end(), ';');
  if (separators >= 7) return;
  ListAndCount(item);
  Note(Check::kMenuFields, place, item, item, separators);
}

void MenuPass::AfterLast() {
  CountingPass::AfterLast();
  listing_.WriteLine(kEndMarker);
}

}  // namespace kep
