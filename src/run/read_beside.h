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
#include <thread>

#include "platform/file_system.h"
#include "text/item_reader.h"

namespace kep {

class ReadBeside {
 public:
  // The work on an item: its text, its place and its number (from 1).
  using Work = std::function<void(std::string_view item, ItemPlace place, std::int64_t number)>;
  // A failure of the read, with the number of items whose ticks a pass
  // reading the file itself would have shown before it.
  using Failed = std::function<void(std::exception_ptr failure, std::int64_t ticked)>;

  ReadBeside() = default;
  ReadBeside(const ReadBeside&) = delete;
  ReadBeside& operator=(const ReadBeside&) = delete;
  // A read still going on is stopped at its next item, and waited for.
  ~ReadBeside();

  // Reads file (found as name) on a thread of its own, giving every item to
  // work, and a failure of the read to failed. False when no thread could
  // be started: then nothing is read.
  bool Start(std::unique_ptr<ReadFile> file, std::string name, Work work, Failed failed);
  // Waits until the read is over.
  void Finish();

 private:
  void Read();

  std::unique_ptr<ReadFile> file_;
  std::string name_;
  Work work_;
  Failed failed_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace kep

#endif  // KEP_RUN_READ_BESIDE_H_
