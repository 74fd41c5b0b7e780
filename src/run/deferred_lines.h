// The listing lines of a pass whose work on the items is done ahead of its
// frame, in the first pass's read of the checked file: each is kept with
// the number of the item it came at, and given to the listing when the
// pass's frame comes to that item again. Kept in memory up to a bound, the
// rest in an unnamed temporary file (never in the checked folder).
#ifndef KEP_RUN_DEFERRED_LINES_H_
#define KEP_RUN_DEFERRED_LINES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "checks/listing.h"

namespace kep {

class FileSystem;
class WriteFile;

class DeferredLines : public LineSink {
 public:
  // Kept in memory up to memory bytes, the rest in the temporary file (the
  // bound's choice is in doc/design.md).
  explicit DeferredLines(FileSystem& fs, std::size_t memory = std::size_t{1} << 20);
  ~DeferredLines() override;

  // The number of the item whose work writes the lines from now on.
  void SetItem(std::int64_t number) { item_ = number; }
  // Kept, or once PassOn was called, written to its sink.
  void WriteLine(std::string_view text) override;
  // Kept with its number, which is counted on from NumberFrom's when the
  // line is given out.
  void WriteNumberedLine(std::string_view before, Pos number, std::string_view after,
                         std::string_view text) override;
  // The numbers of the lines given out from now on are counted on from
  // number.
  void NumberFrom(std::int64_t number) { number_from_ = number; }
  // Writes to out, in order, every line kept for the items up to number.
  void ReleaseUpTo(std::int64_t number, LineSink& out) {
    if (number >= next_item_) ReleaseKept(number, out);
  }
  // The item of the line given out last, or of the one being given out
  // when that failed; 0 before the first.
  std::int64_t given_item() const { return given_item_; }
  // From now on lines go straight to out.
  void PassOn(LineSink& out) { through_ = &out; }
  // Closes the temporary file, once every kept line is given out; fails
  // where the file kept a name it could not lose.
  void CloseTemporary();

 private:
  void ReleaseKept(std::int64_t number, LineSink& out);
  void Spill();
  // The next kept line's item and text, when it is whole in the window.
  struct Record {
    std::int64_t item = 0;
    std::string_view text;
    bool numbered = false;
    std::int64_t number = 0;
    std::size_t before = 0;  // of text, the bytes before the number
  };
  bool Peek(Record& record, std::size_t& size);
  bool Refill();

  FileSystem& fs_;
  std::size_t memory_;
  std::int64_t item_ = 0;
  std::int64_t number_from_ = 0;
  Text line_;  // a numbered line's room
  LineSink* through_ = nullptr;
  std::string kept_;                 // records not yet spilled
  std::unique_ptr<WriteFile> file_;  // records spilled, in order
  std::int64_t spilled_ = 0;         // bytes in the file
  std::int64_t read_ = 0;            // of them, read back
  bool reading_ = false;             // kept_ now read back after the file
  std::string window_;               // read back, not yet given out
  std::size_t window_at_ = 0;
  // The item of the next kept line: 0 before the first look, the largest
  // number after the last line.
  std::int64_t next_item_ = 0;
  std::int64_t given_item_ = 0;
};

}  // namespace kep

#endif  // KEP_RUN_DEFERRED_LINES_H_
