#include "run/diagnostics.h"

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <memory>
#include <thread>

#include "platform/file_system.h"
#include "run/bounded_queue.h"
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

// The checked file read again for the findings' places, forward.
class PlaceReader {
 public:
  PlaceReader(std::unique_ptr<ReadFile> file, ColumnUnit unit) : places_(std::move(file), unit) {}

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
// read afresh where it began.
class TextReader {
 public:
  explicit TextReader(std::unique_ptr<ReadFile> file) : file_(std::move(file)), reader_(*file_) {}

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
        reader_.SkipTo(start);
        item_.assign(reader_.Next());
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
  std::unique_ptr<ReadFile> file_;
  ItemReader reader_;
  std::int64_t item_start_ = -1;
  std::string item_, word_, reason_;
};

namespace {

// Findings placed on one thread for the next, in order; failure, where set,
// stopped the placing after them.
template <typename Noted>
struct PlacedBatch {
  void Add(const Noted* noted, const FindingPlace& where) { placed.emplace_back(noted, where); }
  std::size_t size() const { return placed.size(); }
  std::vector<std::pair<const Noted*, FindingPlace>> placed;
  std::exception_ptr failure;
};

// Records made on one thread for another, with their own copies of their
// texts; failure, where set, stopped the making after them.
class RecordBatch {
 public:
  void Add(const FindingRecord& record) {
    records_.push_back(Record{record.start, record.end_column, record.check, bytes_.size(), record.text.size(),
                              record.reason.size()});
    bytes_.append(record.text);
    bytes_.append(record.reason);
  }
  std::size_t size() const { return records_.size(); }
  template <typename Take>
  void GiveTo(std::string_view file, Take take) const {
    for (const Record& record : records_) {
      const std::string_view text(bytes_.data() + record.at, record.text);
      const std::string_view reason(bytes_.data() + record.at + record.text, record.reason);
      take(FindingRecord{file, record.start, record.end_column, record.check, text, reason});
    }
  }
  std::exception_ptr failure;

 private:
  struct Record {
    LinePlace start;
    std::int64_t end_column;
    Check check;
    std::size_t at, text, reason;
  };
  std::vector<Record> records_;
  std::string bytes_;
};

// Enough findings a batch that handing one on costs little beside them, and
// few batches held, so that the memory stays small however many there are.
constexpr std::size_t kBatchSize = 4096;
constexpr std::size_t kBatchesHeld = 4;

// What one step gives the next: its findings in batches, then the rest
// with the failure that stopped the step, if one did.
template <typename Batch>
class BatchSender {
 public:
  explicit BatchSender(BoundedQueue<Batch>& queue) : queue_(queue) {}
  // The batch to add to; after each finding added, Added.
  Batch& batch() { return batch_; }
  // False once the next step takes no more.
  bool Added() {
    if (batch_.size() < kBatchSize) return true;
    const bool taken = queue_.Push(std::move(batch_));
    batch_ = Batch();
    return taken;
  }
  void End(std::exception_ptr failure) {
    batch_.failure = std::move(failure);
    queue_.Push(std::move(batch_));
    queue_.Close();
  }

 private:
  BoundedQueue<Batch>& queue_;
  Batch batch_;
};

// The placing step: the findings that for_each gives to its callable, each
// placed by place, handed on to placed until the next step stops.
template <typename Noted, typename ForEach, typename Place>
void PlaceStep(ForEach for_each, Place place, BoundedQueue<PlacedBatch<Noted>>& placed) {
  BatchSender<PlacedBatch<Noted>> send(placed);
  std::exception_ptr failure;
  try {
    for_each([&](const Noted& noted) {
      send.batch().Add(&noted, place(noted));
      return send.Added();
    });
  } catch (...) {
    failure = std::current_exception();
  }
  send.End(failure);
}

// The making step: the records of the findings placed, made by make, handed
// on to made until the output stops; then the placing stops too.
template <typename Noted, typename Make>
void MakeStep(BoundedQueue<PlacedBatch<Noted>>& placed, Make make, BoundedQueue<RecordBatch>& made) {
  BatchSender<RecordBatch> send(made);
  std::exception_ptr failure;
  try {
    PlacedBatch<Noted> next;
    bool going = true;
    while (going && placed.Pop(next)) {
      for (const auto& [noted, where] : next.placed) {
        send.batch().Add(make(*noted, where));
        if (!(going = send.Added())) break;
      }
      if (going && next.failure) std::rethrow_exception(next.failure);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The placing stops at its next batch, if it has not ended.
  placed.Stop();
  send.End(failure);
}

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
    if (Kept(noted) && !take(noted)) return;
  }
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

bool Diagnostics::ShowOnThreads(PlaceReader& places, TextReader& texts, FindingsOutput& out) const {
  // Three steps at once, each on a thread of its own: the places, the texts
  // of the findings placed, and here the output of those made. A step stops
  // at the first failure, and the failure goes on after what came before it,
  // so that the output is what one thread doing the three in turn gives.
  BoundedQueue<PlacedBatch<Noted>> placed(kBatchesHeld);
  BoundedQueue<RecordBatch> made(kBatchesHeld);
  const auto place = [&] {
    PlaceStep<Noted>([&](auto take) { ForEachKeptInOrder(take); },
                     [&](const Noted& noted) { return PlaceOf(places, noted); }, placed);
  };
  const auto make = [&] {
    MakeStep(placed, [&](const Noted& noted, const FindingPlace& where) { return RecordOf(texts, noted, where); },
             made);
  };
  // Joined in the reverse order, each before the queues go.
  std::jthread making, placing;
  try {
    making = std::jthread(make);
    placing = std::jthread(place);
  } catch (...) {
    // A thread that could not be started: nothing was read, and the
    // making, where it started, ends with nothing made.
    placed.Close();
    return false;
  }
  try {
    RecordBatch batch;
    while (made.Pop(batch)) {
      batch.GiveTo(shown_file_, [&](const FindingRecord& record) { out.Finding(record); });
      if (batch.failure) std::rethrow_exception(batch.failure);
    }
  } catch (...) {
    // The output failed: the making stops at its next batch, and with it
    // the placing.
    made.Stop();
    throw;
  }
  return true;
}

void Diagnostics::ShowKept(FileSystem& fs, FindingsOutput& out, const FileInfo& read) const {
  // The other files first: which files the run used at all.
  for (const OtherFile& other : others_) {
    const std::string reason = ReasonOf(Check::kFileNames, other.role, other.used);
    out.Finding(FindingRecord{other.shown, LinePlace{1, 1}, 1 + WidthOf(other.name, unit_), Check::kFileNames,
                              other.name, reason});
  }
  // Read on threads of their own where the file system lets them be.
  std::unique_ptr<ReadFile> for_places, for_texts;
  if (threads_allowed_) {
    for_places = fs.OpenReadBeside(file_);
    if (for_places) for_texts = fs.OpenReadBeside(file_);
  }
  const bool on_threads = for_texts != nullptr;
  if (!on_threads) {
    for_places = fs.OpenRead(file_);
    for_texts = fs.OpenRead(file_);
  }
  for (ReadFile* file : {for_places.get(), for_texts.get()}) {
    if (!SameFileState(file->Info(), read)) throw ChangedDuringTheRun(shown_file_);
  }
  PlaceReader places(std::move(for_places), unit_);
  TextReader texts(std::move(for_texts));
  if (on_threads && ShowOnThreads(places, texts, out)) return;
  ForEachKeptInOrder([&](const Noted& noted) {
    out.Finding(RecordOf(texts, noted, PlaceOf(places, noted)));
    return true;
  });
}

}  // namespace kep
