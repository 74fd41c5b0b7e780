// The items of a file read in spans at once, each span on a thread of its
// own, and given out span by span in the order one read from the file's
// start gives them.
//
// A span is read from a line start (the byte after a CR LF) and owns the
// items that begin before the next span's start; its read goes on to the
// first item that begins at or after that start, and notes where it began.
// An item read afresh from where it begins is the same item, so a span
// whose first item begins just where the read before it stopped holds the
// very items of one read. Where it begins elsewhere (the line start was
// inside an item: a quoted text over a line end, lines joined by a lone
// LF), the span is read again from where the read before it stopped, cut
// into spans of its own read at once (those are read again whole, where
// they begin elsewhere). Where the read before it ended (the end of the
// bytes, a Ctrl-Z, a failure), the span and every one after it hold nothing
// of the file's items.
#ifndef KEP_TEXT_ITEM_SPANS_H_
#define KEP_TEXT_ITEM_SPANS_H_

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/failure.h"
#include "platform/file_system.h"
#include "text/item_reader.h"

namespace kep {

// Where spans of about size / count bytes of file begin: 0, then the byte
// after the first CR LF at or after each further share, where one is found
// near it. Fewer than count where shares are small or hold no CR LF.
std::vector<std::int64_t> SpanStarts(ReadFile& file, std::int64_t size, unsigned count);
// The same of the bytes from from up to to: from, then the others below to.
std::vector<std::int64_t> SpanStarts(ReadFile& file, std::int64_t from, std::int64_t to, unsigned count);

// The bytes of a file from an offset on, read in the pieces a reader from
// the file's start asks for: a read that fails there fails here at the same
// bytes, after the same items.
inline ReadFrom ReadInStep(ReadFile& file, std::int64_t offset) {
  return ReadFrom(file, offset, static_cast<std::int64_t>(ItemReader::kReadSize));
}

// One span's read.
struct SpanRead {
  static constexpr std::int64_t kNone = -1;
  std::int64_t from = 0;   // where the read begins
  std::int64_t limit = std::numeric_limits<std::int64_t>::max();  // the next span's start
  std::int64_t first = kNone;  // where its first item began
  std::int64_t next = kNone;   // where the first item at or after limit began
  std::int64_t items = 0;
  // The read's failure, and whether the tick of the item being read had
  // come (a reading loop shows it once it knows that there is an item).
  std::exception_ptr failure = nullptr;
  bool failed_in_item = false;
  ItemReader::LongItem long_item;  // for an item over the limit
  // Where the read ended at the end of the bytes or a Ctrl-Z: the quoted
  // item left open there, as the reader says.
  std::int64_t unclosed_quote = kNone;
  std::int64_t unclosed_lines = 0;
  // Whether the read ended before limit: the end, a Ctrl-Z, a failure.
  bool ended() const { return next == kNone; }
};

// Reads span's items from source into work.Item(item, place, number),
// number from 1 within the span, with work.BeforeRead() before every read
// and before the reader goes (unless the read failed); stops early where
// stop turns true.
template <typename Work>
void ReadSpan(ByteSource& source, SpanRead& span, Work& work, const std::atomic<bool>& stop) {
  ItemReader reader(source, ItemReader::kReadSize, [&work] { work.BeforeRead(); });
  reader.StartAt(span.from);
  bool in_item = false;
  try {
    while (!stop.load(std::memory_order_relaxed) && !reader.AtEnd()) {
      in_item = true;
      const std::string_view item = reader.Next();
      in_item = false;
      if (reader.item_start() >= span.limit) {
        span.next = reader.item_start();
        break;
      }
      if (span.first == SpanRead::kNone) span.first = reader.item_start();
      work.Item(item, reader.place(), ++span.items);
    }
    span.unclosed_quote = reader.unclosed_quote();
    span.unclosed_lines = reader.unclosed_lines();
    // The views of the items go with the reader.
    work.BeforeRead();
  } catch (const Failure& failure) {
    // Where the item that fails is the next span's first, the failure
    // comes after the same items all the same.
    if (failure.number() == kIllegalFunctionCall) span.long_item = reader.AboutLongItem();
    span.failure = std::current_exception();
    span.failed_in_item = in_item;
  } catch (...) {
    span.failure = std::current_exception();
    span.failed_in_item = in_item;
  }
}

// The spans of one file, each with the work on its items. Work has
// Item(item, place, number), and BeforeRead(), called before each read
// from the file and once the span's read is over (the views of the items
// go with them); a fresh one is made for every read of a span.
template <typename Work>
class ItemSpans {
 public:
  using Open = std::function<std::unique_ptr<ReadFile>()>;
  // The work for the span of that number (from 0).
  using Make = std::function<std::unique_ptr<Work>(std::size_t span)>;
  struct Span {
    SpanRead read;
    std::unique_ptr<Work> work;
  };

  // open gives the file opened once more, for a read of its own, or fails.
  ItemSpans(Open open, Make make, const std::vector<std::int64_t>& starts) : open_(std::move(open)), make_(std::move(make)) {
    for (std::size_t i = 0; i < starts.size(); ++i) {
      auto slot = std::make_unique<Slot>();
      slot->span.read.from = starts[i];
      if (i + 1 < starts.size()) slot->span.read.limit = starts[i + 1];
      slots_.push_back(std::move(slot));
    }
  }
  ItemSpans(const ItemSpans&) = delete;
  ItemSpans& operator=(const ItemSpans&) = delete;
  // Reads still going on stop at their next item, and are waited for.
  ~ItemSpans() {
    stop_ = true;
    for (auto& slot : slots_) {
      if (slot->thread.joinable()) slot->thread.join();
    }
  }

  // Starts every span's read on a thread of its own; one that cannot start
  // is read when its turn comes.
  void Start() { StartFrom(0); }

  // The next span, as one read gives it, once its read is over; null after
  // the last one, or after the span whose read ended.
  Span* Next() {
    if (ended_ || next_ == slots_.size()) return nullptr;
    for (;;) {
      Slot& slot = *slots_[next_];
      if (slot.thread.joinable()) slot.thread.join();
      if (next_ == 0) {
        if (!slot.started()) ReadAgain(slot, 0);
        break;
      }
      const SpanRead& before = slots_[next_ - 1]->span.read;
      if (before.ended()) {
        ended_ = true;
        return nullptr;
      }
      if (slot.started() && slot.span.read.first == before.next) break;
      if (slot.started() && slot.may_cut) {
        // Its first piece begins where the read before stopped, and holds
        // the items of one read.
        CutFrom(before.next);
        continue;
      }
      ReadAgain(slot, before.next);
      break;
    }
    return &slots_[next_++]->span;
  }

 private:
  struct Slot {
    Span span;
    std::unique_ptr<ReadFile> file;
    std::thread thread;
    bool read = false;
    bool may_cut = true;  // not a piece of a span cut already
    bool started() const { return read; }
  };

  // Starts the read of every span from first on that is neither read nor
  // being read.
  void StartFrom(std::size_t first) {
    for (std::size_t i = first; i < slots_.size(); ++i) {
      Slot* const s = slots_[i].get();
      if (s->thread.joinable() || s->read) continue;
      s->span.work = make_(i);
      try {
        s->file = open_();
        s->thread = std::thread([this, s] { ReadInto(*s); });
      } catch (...) {
        // Opened again and read at its turn, which then says what failed.
        s->file.reset();
      }
    }
  }

  // The span next_, whose read began elsewhere, replaced by pieces from
  // from up to its limit, each read on a thread of its own, as many as
  // there were spans; one piece where the file cannot be looked at again.
  // (Each piece ends where the next begins, the last where the span did.)
  void CutFrom(std::int64_t from) {
    const std::int64_t limit = slots_[next_]->span.read.limit;
    std::vector<std::int64_t> starts{from};
    try {
      const std::unique_ptr<ReadFile> file = open_();
      // The last span goes on to the file's end.
      const std::int64_t to = std::min(limit, file->Info().size);
      if (from < to) starts = SpanStarts(*file, from, to, static_cast<unsigned>(slots_.size()));
    } catch (...) {
      starts = {from};
    }
    std::vector<std::unique_ptr<Slot>> pieces;
    for (std::size_t i = 0; i < starts.size(); ++i) {
      auto piece = std::make_unique<Slot>();
      piece->span.read.from = starts[i];
      piece->span.read.limit = i + 1 < starts.size() ? starts[i + 1] : limit;
      piece->may_cut = false;
      pieces.push_back(std::move(piece));
    }
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(next_));
    slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(next_), std::make_move_iterator(pieces.begin()),
                  std::make_move_iterator(pieces.end()));
    StartFrom(next_);
  }

  // The span read here, from from up to its limit.
  void ReadAgain(Slot& slot, std::int64_t from) {
    const std::int64_t limit = slot.span.read.limit;
    slot.span.read = SpanRead();
    slot.span.read.from = from;
    slot.span.read.limit = limit;
    slot.span.work = make_(next_);
    slot.file = open_();
    ReadInto(slot);
  }

  void ReadInto(Slot& slot) {
    ReadFrom source = ReadInStep(*slot.file, slot.span.read.from);
    ReadSpan(source, slot.span.read, *slot.span.work, stop_);
    slot.read = true;
  }

  Open open_;
  Make make_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::atomic<bool> stop_{false};
  std::size_t next_ = 0;
  bool ended_ = false;
};

}  // namespace kep

#endif  // KEP_TEXT_ITEM_SPANS_H_
