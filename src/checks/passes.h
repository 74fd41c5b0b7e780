// The four passes over the checked text file. Each says what its frame shows
// and writes, and does its own work on every item and after the last one.
//
// Where a rule of the checks is a chain of searches in which 0 means "not
// found" and a search starts one past the last result (the quote positions,
// the walk along a ';' list), it is written with the 1-based primitives of
// text.h, so that it reads as the rule does; every other test is a standard
// algorithm on the item (find, starts_with, count).
#ifndef KEP_CHECKS_PASSES_H_
#define KEP_CHECKS_PASSES_H_

#include <optional>
#include <string>
#include <vector>

#include "text/line_sink.h"
#include "checks/findings.h"
#include "checks/listing.h"
#include "checks/screen_names.h"
#include "text/text.h"

namespace kep {

// How a pass opens the listing: the first pass starts a new one.
enum class ListingOpen { kNew, kAppend };
// Whether a pass closes every file and then shows its last console line,
// or the other way round: a failing close is reported before or after it.
enum class CloseFiles { kCloseThenShow, kShowThenClose };

// What the frame around a pass shows and writes.
struct PassFrame {
  std::vector<std::string> console_before;  // lines before "Searching : "
  ListingOpen listing = ListingOpen::kAppend;
  std::string section_title;
  std::optional<std::string> console_after;
  CloseFiles close = CloseFiles::kShowThenClose;
};

class Pass {
 public:
  virtual ~Pass() = default;
  virtual const PassFrame& Frame() const = 0;
  // An item, as a view that holds until the next one, and its place.
  virtual void Item(std::string_view item, ItemPlace place) = 0;
  virtual void AfterLast() {}
  // Findings go there too from now on, with their places.
  void NoteFindingsIn(Findings* findings) { findings_ = findings; }

 protected:
  // A finding about an item whose text is the view text of item.
  static Finding FindingAt(Check check, ItemPlace place, std::string_view item,
                           std::string_view text, std::int64_t count = 0) {
    return Finding{check, place, static_cast<std::uint32_t>(text.data() - item.data()),
                   static_cast<std::uint32_t>(text.size()), count};
  }
  // The same, noted when findings are.
  void Note(Check check, ItemPlace place, std::string_view item, std::string_view text,
            std::int64_t count = 0) {
    if (findings_ != nullptr) findings_->Note(FindingAt(check, place, item, text, count));
  }

  Findings* findings_ = nullptr;
};

// Lists every item holding "???" after the item read before it.
//
// The item before is kept as the view it came as, not copied (a copy of
// every item costs the first pass's read a good part of its time; see
// doc/design.md). So each item's view must hold over the work on the next
// one, unless KeepItemBefore is called before it goes; the reader's views
// do, with KeepItemBefore called before each read.
class RemarkPass final : public Pass {
 public:
  explicit RemarkPass(LineSink& listing) : listing_(listing) {}
  const PassFrame& Frame() const override;
  void Item(std::string_view item, ItemPlace place) override;
  // The item before copied into room of the pass's own.
  void KeepItemBefore();
  // The items come from the middle of the file, whose item before the
  // first is not known here: a first item with "???" lists only itself,
  // and first_wants_before() says so, for whoever knows that item.
  void BeforeIsElsewhere() { before_known_ = false; }
  bool first_wants_before() const { return first_wants_before_; }
  // The last item, as a view (kept, after KeepItemBefore).
  std::string_view item_before() const { return previous_; }

 private:
  LineSink& listing_;
  bool before_known_ = true;
  bool first_wants_before_ = false;
  std::string_view previous_;
  std::vector<char> kept_;  // room that only grows
};

// Tests the prefixes of screen ('@') and menu ('#') names and reports every
// distinct screen name, found or not in the directory text.
class BitmapPass final : public Pass {
 public:
  // bitmaps: about how many entries the directory has. A folder's screens
  // are mostly all named, so the name list takes room for as many names
  // once it holds more than a few, instead of growing through every size
  // on the way. The directory text is only looked at after the last item:
  // it may still be being read while the items come. The names may be
  // gathered on as many threads, and the name report split its work over
  // as many.
  BitmapPass(LineSink& listing, const Directory& directory, std::size_t bitmaps = 0,
             unsigned threads = 1)
      : listing_(listing), directory_(directory) {
    names_.Expect(bitmaps);
    names_.AllowThreads(threads);
  }
  const PassFrame& Frame() const override;
  void Item(std::string_view item, ItemPlace place) override;
  void AfterLast() override;
  // The names of a pass over the items after this one's, as though they
  // had come here after this one's own.
  void TakeNamesOf(BitmapPass& later);
  // Gathers no more screen names once about most distinct ones came: from
  // the item that found so many on, names_stopped_at() says where that
  // item began, and OfferNamesOf must be given the items from there.
  void GatherAtMost(std::size_t most) { most_names_ = most; }
  std::int64_t names_stopped_at() const { return names_stopped_at_; }
  // The screen names of an item, gathered, without its checks.
  void OfferNamesOf(std::string_view item, ItemPlace place);

  // After the report: the screen names that the directory holds only
  // inside a longer entry, each with that entry.
  struct FoundWithin {
    std::string name, entry;
  };
  const std::vector<FoundWithin>& found_within() const { return found_within_; }

 private:
  void CheckAndCollect(std::string_view item, std::string_view name, const ItemPlace& place);
  void Gather(std::string_view item, std::string_view name, const ItemPlace& place);

  LineSink& listing_;
  const Directory& directory_;
  ScreenNames names_;
  std::size_t most_names_ = static_cast<std::size_t>(-1);
  std::int64_t names_stopped_at_ = -1;
  bool gathering_ = true;
  std::vector<FoundWithin> found_within_;
};

// A pass that counts the items it lists and ends with the error summary,
// first on the console, then in the listing.
class CountingPass : public Pass {
 public:
  CountingPass(LineSink& listing, LineSink& console)
      : listing_(listing), console_(console) {}
  void AfterLast() override;
  // Counts the lines another pass of the same kind listed too.
  void CountTheListedOf(const CountingPass& other) { errors_ += other.errors_; }

 protected:
  // Writes a listed item's line and counts it.
  void ListAndCount(std::string_view line);
  // The same of a numbered entry (kLineWord, number, between, item).
  void ListAndCountNumbered(std::int64_t number, std::string_view between, std::string_view item);

  LineSink& listing_;

 private:
  LineSink& console_;
  std::int64_t errors_ = 0;
};

// Lists every item with one double quote or three and more, numbered.
class QuotePass final : public CountingPass {
 public:
  using CountingPass::CountingPass;
  const PassFrame& Frame() const override;
  void Item(std::string_view item, ItemPlace place) override;
  // The number the last item had.
  std::int64_t numbered() const { return number_; }

 private:
  std::int64_t number_ = 0;  // items read, an empty one counting twice
};

// Lists every '$' item with fewer than seven ';' and ends the listing.
class MenuPass final : public CountingPass {
 public:
  using CountingPass::CountingPass;
  const PassFrame& Frame() const override;
  void Item(std::string_view item, ItemPlace place) override;
  void AfterLast() override;
};

}  // namespace kep

#endif  // KEP_CHECKS_PASSES_H_
