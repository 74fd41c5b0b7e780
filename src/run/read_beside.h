// A read of the checked file on a thread of its own, beside the first
// pass's read: the work of later passes on the items is done there, on a
// second core, while the first pass reads. Each thread reads the file into
// a buffer of its own: handing the first read's bytes across would cost
// more in passing them between the cores' caches than the work itself.
#ifndef KEP_RUN_READ_BESIDE_H_
#define KEP_RUN_READ_BESIDE_H_

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/failure.h"
#include "platform/file_system.h"
#include "text/item_reader.h"

namespace kep {

class ReadBeside {
 public:
  // A failure of the read, with the number of items whose ticks a pass
  // reading the file itself would have shown before it.
  using Failed = std::function<void(std::exception_ptr failure, std::int64_t ticked)>;

  ReadBeside() = default;
  ReadBeside(const ReadBeside&) = delete;
  ReadBeside& operator=(const ReadBeside&) = delete;
  // A read still going on is stopped at its next item, and waited for.
  ~ReadBeside();

  // Reads file (found as name) on a thread of its own, giving every item
  // to work(item, place, number), its number from 1, and a failure of the
  // read to failed. The work is called by its own type, so that it is
  // inlined into the reading loop. False when no thread could be started:
  // then nothing is read.
  template <typename Work>
  bool Start(std::unique_ptr<ReadFile> file, std::string name, Work work, Failed failed);
  // Waits until the read is over.
  void Finish();

 private:
  template <typename Work>
  void Read(Work& work);

  std::unique_ptr<ReadFile> file_;
  std::string name_;
  Failed failed_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

template <typename Work>
bool ReadBeside::Start(std::unique_ptr<ReadFile> file, std::string name, Work work, Failed failed) {
  file_ = std::move(file);
  name_ = std::move(name);
  failed_ = std::move(failed);
  try {
    thread_ = std::thread([this, work]() mutable { Read(work); });
  } catch (const std::system_error&) {
    file_.reset();
    return false;
  }
  return true;
}

// Item by item as a pass's own read goes: the tick of an item comes before
// its read, once the reader has found that there is one.
template <typename Work>
void ReadBeside::Read(Work& work) {
  std::int64_t number = 0;  // items read
  bool ticked = false;      // the tick of the item being read came
  try {
    ItemReader reader(*file_);
    for (;;) {
      if (stop_.load(std::memory_order_relaxed) || reader.AtEnd()) return;
      ticked = true;
      const std::string_view item = reader.Next();
      ++number;
      ticked = false;
      work(item, reader.place(), number);
    }
  } catch (Failure& failure) {
    failure.SetContext("reading", name_);
    failed_(std::current_exception(), number + (ticked ? 1 : 0));
  } catch (...) {
    failed_(std::current_exception(), number + (ticked ? 1 : 0));
  }
}

}  // namespace kep

#endif  // KEP_RUN_READ_BESIDE_H_
