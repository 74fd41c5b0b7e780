#include "run/diagnostics.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

#include "platform/file_system.h"
#include "text/item_reader.h"
#include "text/line_places.h"
#include "text/text.h"
#include "text/text_files.h"

namespace kep {
namespace {


}  // namespace

void Diagnostics::SetFile(const std::string& file, const std::string& shown) {
  file_ = file;
  shown_file_ = shown;
}

Diagnostics::Diagnostics() {
  for (std::uint8_t pass = 0; pass <= 4; ++pass) passes_.emplace_back(pass);
}

void Diagnostics::PassFindings::Note(const Finding& finding) {
  if (runs_.empty() || finding.place.kept < runs_.back().back().place) runs_.emplace_back();
  const std::int64_t lead = finding.place.kept - finding.place.start;
  std::uint32_t detail = kNoDetail;
  if (!finding.detail.empty()) {
    detail = static_cast<std::uint32_t>(details_.size());
    details_.emplace_back(finding.detail);
  }
  runs_.back().push_back(Noted{
      finding.place.kept, item_,
      static_cast<std::uint32_t>(std::min<std::int64_t>(lead, std::numeric_limits<std::uint32_t>::max())),
      static_cast<std::uint16_t>(finding.from), static_cast<std::uint16_t>(finding.size),
      static_cast<std::uint32_t>(std::min<std::int64_t>(finding.count, std::numeric_limits<std::uint32_t>::max())),
      detail, finding.check, pass_});
  ++count_;
}

bool Diagnostics::Kept(const Noted& noted) const {
  return noted.pass == 4 || noted.pass < keep_pass_ || (noted.pass == keep_pass_ && noted.item <= keep_item_);
}

std::int64_t Diagnostics::kept() const {
  std::int64_t count = static_cast<std::int64_t>(others_.size());
  for (const PassFindings& pass : passes_) {
    if (pass.pass_ < keep_pass_ || pass.pass_ == 4) {
      count += pass.count_;
    } else if (pass.pass_ == keep_pass_) {
      for (const std::deque<Noted>& run : pass.runs_) {
        count += std::count_if(run.begin(), run.end(), [&](const Noted& noted) { return Kept(noted); });
      }
    }
  }
  return count;
}

void Diagnostics::AppendPlace(std::string& line, const LinePlace& place) const {
  line.append(shown_file_);
  line += ':';
  AppendNumber(line, place.line);
  line += ':';
  AppendNumber(line, place.column);
  line += ": ";
}

std::string Diagnostics::PlaceOf(FileSystem& fs, std::int64_t offset, const FileInfo& read) const {
  const std::optional<LinePlace> place = LinePlaceOf(fs, offset, read);
  std::string shown;
  AppendPlace(shown, *place);
  return shown;
}

std::optional<LinePlace> Diagnostics::LinePlaceOf(FileSystem& fs, std::int64_t offset, const FileInfo& read) const {
  std::unique_ptr<ReadFile> file = fs.OpenRead(file_);
  if (!SameFileState(file->Info(), read)) throw ChangedDuringTheRun(shown_file_);
  LinePlaces places(std::move(file), unit_);
  return places.At(offset);
}

void Diagnostics::Show(FileSystem& fs, FindingsOutput& out, const FileInfo& read) const {
  if (kept() == 0) return;
  try {
    ShowKept(fs, out, read);
  } catch (Failure& failure) {
    failure.SetContext("reading", shown_file_);
    throw;
  }
}

namespace {

// The checked file read again, for the findings' places and texts: read
// twice, forward, for the places and for the items (afresh where each
// began).
class FindingsReader {
 public:
  FindingsReader(std::unique_ptr<ReadFile> for_places, ReadFile& for_items, ColumnUnit unit)
      : places_(std::move(for_places), unit), reader_(for_items) {}

  // The record of a finding at place, whose text is count bytes from from
  // of the item that begins at start, or a word of its check's.
  FindingRecord RecordOf(std::string_view file, Check check, std::int64_t place, std::int64_t start,
                         std::size_t from, std::size_t size, std::int64_t count, std::string_view detail) {
    const LinePlace at = places_.At(place);
    std::string_view text;
    std::int64_t end_column;
    if (!InfoOf(check).item_text) {
      word_ = WordOf(check, count, detail);
      text = word_;
      end_column = places_.ColumnAfter(at, place, static_cast<std::int64_t>(size));
    } else {
      if (start != item_start_) {
        reader_.SkipTo(start);
        item_.assign(reader_.Next());
        item_start_ = start;
      }
      text = std::string_view(item_).substr(from, size);
      if (check == Check::kUnclosedQuote) {
        // Its first line, with the quote that opens it.
        word_ = '"';
        word_.append(text.substr(0, text.find_first_of("\r\n")));
        text = word_;
      }
      end_column = places_.ColumnAfter(at, text);
    }
    reason_.clear();
    AppendReason(reason_, check, count, detail);
    return FindingRecord{file, at, end_column, check, text, reason_};
  }

 private:
  LinePlaces places_;
  ItemReader reader_;
  std::int64_t item_start_ = -1;
  std::string item_, word_, reason_;
};

}  // namespace

template <typename Take>
void Diagnostics::ForEachKeptInOrder(Take take) const {
  // The runs merged by place; at one place the earlier pass first, and of
  // one pass the earlier run: the heads are in that order.
  struct Head {
    std::deque<Noted>::const_iterator at, end;
  };
  std::vector<Head> heads;
  for (const PassFindings& pass : passes_) {
    for (const std::deque<Noted>& run : pass.runs_) heads.push_back(Head{run.begin(), run.end()});
  }
  const auto before = [&](std::size_t a, std::size_t b) {
    const Noted& x = *heads[a].at;
    const Noted& y = *heads[b].at;
    if (x.place != y.place) return x.place < y.place;
    if (x.pass != y.pass) return x.pass < y.pass;
    return a < b;
  };
  for (;;) {
    std::size_t run = heads.size();
    for (std::size_t r = 0; r < heads.size(); ++r) {
      if (heads[r].at == heads[r].end) continue;
      if (run == heads.size() || before(r, run)) run = r;
    }
    if (run == heads.size()) return;
    const Noted& noted = *heads[run].at++;
    if (Kept(noted)) take(noted);
  }
}

void Diagnostics::ShowKept(FileSystem& fs, FindingsOutput& out, const FileInfo& read) const {
  // The other files first: which files the run used at all.
  for (const OtherFile& other : others_) {
    const std::string reason = ReasonOf(Check::kFileNames, other.role, other.used);
    out.Finding(FindingRecord{other.shown, LinePlace{1, 1}, 1 + WidthOf(other.name, unit_), Check::kFileNames,
                              other.name, reason});
  }
  std::unique_ptr<ReadFile> for_places = fs.OpenRead(file_);
  const std::unique_ptr<ReadFile> for_items = fs.OpenRead(file_);
  for (ReadFile* file : {for_places.get(), for_items.get()}) {
    if (!SameFileState(file->Info(), read)) throw ChangedDuringTheRun(shown_file_);
  }
  FindingsReader again(std::move(for_places), *for_items, unit_);
  ForEachKeptInOrder([&](const Noted& noted) {
    const std::string_view detail =
        noted.detail == kNoDetail ? std::string_view() : std::string_view(passes_[noted.pass].details_[noted.detail]);
    out.Finding(again.RecordOf(shown_file_, noted.check, noted.place, noted.place - noted.lead, noted.from,
                               noted.size, noted.count, detail));
  });
}

}  // namespace kep
