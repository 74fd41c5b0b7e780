#include "run/diagnostics.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>

#include "platform/file_system.h"
#include "run/in_order.h"
#include "run/line_states.h"
#include "text/item_reader.h"
#include "text/line_places.h"
#include "text/text_files.h"

namespace kep {

void Diagnostics::SetFile(const std::string& file, const std::string& shown) {
  file_ = file;
  shown_file_ = shown;
}

Diagnostics::Diagnostics() {
  for (std::uint8_t pass = 0; pass <= 4; ++pass) passes_.emplace_back(pass);
}

Diagnostics::~Diagnostics() = default;

void Diagnostics::CountLinesBeside(std::unique_ptr<ReadFile> file, std::int64_t size) {
  line_states_.reset();
  counted_file_ = std::move(file);
  line_states_ = std::make_unique<LineStates>(*counted_file_, size);
}

void Diagnostics::PassFindings::Note(const Finding& finding) {
  if (runs_.empty() || finding.place.kept < runs_.back().back().place || runs_.back().size() == kRun) {
    runs_.emplace_back().reserve(kRun);
  }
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

void Diagnostics::PassFindings::Take(PassFindings& later, std::int64_t items_before) {
  const auto details_before = static_cast<std::uint32_t>(details_.size());
  for (std::vector<Noted>& run : later.runs_) {
    for (Noted& noted : run) {
      noted.item += items_before;
      if (noted.detail != kNoDetail) noted.detail += details_before;
    }
    runs_.push_back(std::move(run));
  }
  for (std::string& detail : later.details_) details_.push_back(std::move(detail));
  count_ += later.count_;
  later.runs_.clear();
  later.details_.clear();
  later.count_ = 0;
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
      for (const std::vector<Noted>& run : pass.runs_) {
        count += std::count_if(run.begin(), run.end(), [&](const Noted& noted) { return Kept(noted); });
      }
    }
  }
  return count;
}

std::optional<LinePlace> Diagnostics::LinePlaceOf(FileSystem& fs, std::int64_t offset, const FileInfo& read) const {
  const std::unique_ptr<ReadFile> file = fs.OpenRead(file_);
  if (!SameFileState(file->Info(), read)) throw ChangedDuringTheRun(shown_file_);
  LinePlaces places(*file, unit_);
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

// The checked file read again for the findings' places, forward from
// where the lines are at a place.
class PlaceReader {
 public:
  PlaceReader(ReadFile& file, ColumnUnit unit, const LineState& at) : places_(file, unit, at) {}

  // Where a finding at place is, whose text is size bytes of the file there
  // or of its item.
  FindingPlace PlaceOf(Check check, std::int64_t place, std::size_t size) {
    FindingPlace found{places_.At(place), places_.LineUnit(), 0};
    if (!InfoOf(check).item_text) {
      found.end_column = places_.ColumnAfter(found.at, place, static_cast<std::int64_t>(size));
    }
    return found;
  }

 private:
  LinePlaces places_;
};

// The checked file read again for the findings' texts: forward, each item
// read afresh where it began, from the first item asked for.
class TextReader {
 public:
  explicit TextReader(ReadFile& file) : file_(file) {}
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // The record of a finding where it is, whose text is size bytes from from
  // of the item that begins at start, or a word of its check's.
  FindingRecord RecordOf(std::string_view file, const FindingPlace& where, Check check, std::int64_t start,
                         std::size_t from, std::size_t size, std::int64_t count, std::string_view detail) {
    std::string_view text;
    std::int64_t end_column = where.end_column;
    if (!InfoOf(check).item_text) {
      word_ = WordOf(check, count, detail);
      text = word_;
    } else {
      if (start != item_start_) {
        if (!reader_) {
          source_.emplace(file_, start);
          reader_.emplace(*source_);
          reader_->StartAt(start);
        }
        reader_->SkipTo(start);
        item_.assign(reader_->Next());
        item_start_ = start;
      }
      text = std::string_view(item_).substr(from, size);
      if (check == Check::kUnclosedQuote) {
        // Its first line, with the quote that opens it.
        word_ = '"';
        word_.append(FirstLineOf(text));
        text = word_;
      }
      end_column = ColumnAfter(where.at, text, where.unit);
    }
    reason_.clear();
    AppendReason(reason_, check, count, detail);
    return FindingRecord{file, where.at, end_column, check, text, reason_};
  }

 private:
  ReadFile& file_;
  std::optional<ReadFrom> source_;
  std::optional<ItemReader> reader_;
  std::int64_t item_start_ = -1;
  std::string item_, word_, reason_;
};

namespace {

constexpr std::int64_t kToTheEnd = std::numeric_limits<std::int64_t>::max();
// A span of the file is a stretch whose lines were counted, or a part of
// one where more than kSpanFindings findings lie in it: enough for a
// thread to work on a while, and little to hold while the spans before it
// are written.
constexpr std::int64_t kSpanBytes = LineStates::kStretch;
constexpr std::int64_t kSpanFindings = 16384;
constexpr unsigned kMostThreads = 16;
// The same for records (json, sarif): they are written slower, and hold
// more than the lines of a span; more threads would only hold more of them.
constexpr unsigned kMostRecordThreads = 8;

// Where a run's findings lie: from the first at or after a place on.
template <typename Run>
auto FirstAtOrAfter(const Run& run, std::int64_t place) {
  return std::lower_bound(run.begin(), run.end(), place,
                          [](const auto& noted, std::int64_t at) { return noted.place < at; });
}

}  // namespace

template <typename Take>
void Diagnostics::ForEachKeptInOrder(std::int64_t from, std::int64_t to, Take take) const {
  // The runs merged by place; at one place the earlier pass first, and of
  // one pass the earlier run: the heads are in that order.
  struct Head {
    std::vector<Noted>::const_iterator at, end;
  };
  std::vector<Head> heads;  // of the runs with findings from from to to
  for (const PassFindings& pass : passes_) {
    for (const std::vector<Noted>& run : pass.runs_) {
      const Head head{FirstAtOrAfter(run, from), FirstAtOrAfter(run, to)};
      if (head.at != head.end) heads.push_back(head);
    }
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

std::int64_t Diagnostics::FindingsIn(std::int64_t from, std::int64_t to) const {
  std::int64_t count = 0;
  for (const PassFindings& pass : passes_) {
    for (const std::vector<Noted>& run : pass.runs_) count += FirstAtOrAfter(run, to) - FirstAtOrAfter(run, from);
  }
  return count;
}

std::vector<std::int64_t> Diagnostics::SpanStarts(std::int64_t size) const {
  // None after the last finding: the file is read no further than one
  // thread reads it.
  std::int64_t last = 0;
  for (const PassFindings& pass : passes_) {
    for (const std::vector<Noted>& run : pass.runs_) last = std::max(last, run.back().place);
  }
  size = std::min(size, last + 1);
  std::vector<std::int64_t> starts;
  const auto split = [&](const auto& self, std::int64_t from, std::int64_t to) -> void {
    if (to - from > 1 && FindingsIn(from, to) > kSpanFindings) {
      const std::int64_t middle = from + (to - from) / 2;
      self(self, from, middle);
      self(self, middle, to);
    } else {
      starts.push_back(from);
    }
  };
  for (std::int64_t at = 0; at < size; at += kSpanBytes) split(split, at, std::min(at + kSpanBytes, size));
  if (starts.empty()) starts.push_back(0);
  return starts;
}

FindingPlace Diagnostics::PlaceOf(PlaceReader& places, const Noted& noted) const {
  return places.PlaceOf(noted.check, noted.place, noted.size);
}

FindingRecord Diagnostics::RecordOf(TextReader& texts, const Noted& noted, const FindingPlace& where) const {
  const std::string_view detail =
      noted.detail == kNoDetail ? std::string_view() : std::string_view(passes_[noted.pass].details_[noted.detail]);
  return texts.RecordOf(shown_file_, where, noted.check, noted.place - noted.lead, noted.from, noted.size,
                        noted.count, detail);
}

void Diagnostics::ShowSpan(ReadFile& file, const LineState& at, std::int64_t from, std::int64_t to,
                           FindingsOutput& out) const {
  PlaceReader places(file, unit_, at);
  TextReader texts(file);
  ForEachKeptInOrder(from, to, [&](const Noted& noted) {
    out.Finding(RecordOf(texts, noted, PlaceOf(places, noted)));
  });
}

namespace {

// A span's findings as one thread made them: the lines of a format whose
// lines stand alone, or else the records, for the format to write; and the
// failure that stopped the span after them, if one did.
struct ShownSpan {
  bool as_lines = false;
  LineBuffer lines;
  RecordedOutput records;
  std::exception_ptr failure;
};

}  // namespace

void Diagnostics::ShowInSpans(ReadFile& file, std::int64_t size, FindingsOutput& out) const {
  // Where the lines are at each stretch: counted beside the passes, or
  // now.
  std::unique_ptr<LineStates> counted_now;
  if (!line_states_) counted_now = std::make_unique<LineStates>(file, size);
  const LineStates::Counted& counted = (line_states_ ? *line_states_ : *counted_now).Wait();
  // A count that failed: the spans up to its stretch are shown, then the
  // failure.
  std::vector<std::int64_t> starts = SpanStarts(size);
  const auto in_counted = [&](std::int64_t start) {
    return static_cast<std::size_t>(start / kSpanBytes) < counted.at.size();
  };
  starts.erase(std::partition_point(starts.begin(), starts.end(), in_counted), starts.end());
  const std::size_t spans = starts.size();
  const auto make = [&](std::size_t span, ShownSpan& shown) {
    shown.lines.Clear();
    shown.records = RecordedOutput();
    shown.failure = nullptr;
    try {
      const std::unique_ptr<FindingsOutput> writer = out.WriterInto(shown.lines);
      shown.as_lines = writer != nullptr;
      // The lines are counted from the start of the span's stretch.
      ShowSpan(file, counted.at[static_cast<std::size_t>(starts[span] / kSpanBytes)], starts[span],
               span + 1 < spans ? starts[span + 1] : kToTheEnd, writer ? *writer : shown.records);
    } catch (...) {
      shown.failure = std::current_exception();
    }
  };
  const auto take = [&](const ShownSpan& shown) {
    if (shown.as_lines) {
      out.TakeLines(shown.lines);
    } else {
      shown.records.GiveTo(out);
    }
    if (shown.failure) std::rethrow_exception(shown.failure);
  };
  // A room a thread and two more, so that none waits while the spans before
  // are written; at most kMostThreads, as each room may hold a span's lines.
  LineBuffer scratch;
  const bool as_lines = out.WriterInto(scratch) != nullptr;
  const unsigned threads = std::min(threads_, as_lines ? kMostThreads : kMostRecordThreads);
  InOrder<ShownSpan>(spans, threads, std::size_t{threads} + 2, make, take);
  if (counted.failure) std::rethrow_exception(counted.failure);
}

void Diagnostics::ShowKept(FileSystem& fs, FindingsOutput& out, const FileInfo& read) const {
  // The other files first: which files the run used at all.
  for (const OtherFile& other : others_) {
    const std::string reason = ReasonOf(Check::kFileNames, other.role, other.used);
    out.Finding(FindingRecord{other.shown, LinePlace{1, 1}, 1 + WidthOf(other.name, unit_), Check::kFileNames,
                              other.name, reason});
  }
  // Read on threads of their own where the file system lets it be.
  std::unique_ptr<ReadFile> file;
  if (threads_ > 1) file = fs.OpenReadBeside(file_);
  const bool on_threads = file != nullptr;
  if (!on_threads) file = fs.OpenRead(file_);
  if (!SameFileState(file->Info(), read)) throw ChangedDuringTheRun(shown_file_);
  if (counted_file_ && !SameFileState(counted_file_->Info(), read)) throw ChangedDuringTheRun(shown_file_);
  if (on_threads) {
    ShowInSpans(*file, read.size, out);
  } else {
    ShowSpan(*file, LineState{}, 0, kToTheEnd, out);
  }
}

}  // namespace kep
