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

 private:
  LineSink& listing_;
  std::string_view previous_;
  std::vector<char> kept_;  // room that only grows
};

// Tests the prefixes of screen ('@') and menu ('#') names and reports every
// distinct screen name, found or not in the directory text.
class BitmapPass final : public Pass {
 public:
  // bitmaps: about how many entries the directory has. A folder's screens
  // are mostly all named, so the name list takes room for as many names
  // from the start instead of growing through every size on the way. The
  // directory text is only looked at after the last item: it may still be
  // being read while the items come. The name report may split its work
  // over as many threads.
  BitmapPass(LineSink& listing, const Directory& directory, std::size_t bitmaps = 0,
             unsigned threads = 1)
      : listing_(listing), directory_(directory) {
    names_.Expect(bitmaps);
    names_.AllowThreads(threads);
  }
  const PassFrame& Frame() const override;
  void Item(std::string_view item, ItemPlace place) override;
  void AfterLast() override;

  // After the report: the screen names that the directory holds only
  // inside a longer entry, each with that entry.
  struct FoundWithin {
    std::string name, entry;
  };
  const std::vector<FoundWithin>& found_within() const { return found_within_; }

 private:
  void CheckAndCollect(std::string_view item, std::string_view name, ItemPlace place);

  LineSink& listing_;
  const Directory& directory_;
  ScreenNames names_;
  std::vector<FoundWithin> found_within_;
};

// A pass that counts the items it lists and ends with the error summary,
// first on the console, then in the listing.
class CountingPass : public Pass {
 public:
  CountingPass(LineSink& listing, LineSink& console)
      : listing_(listing), console_(console) {}
  void AfterLast() override;

 protected:
  // Writes a listed item's line and counts it.
  void ListAndCount(std::string_view line);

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
