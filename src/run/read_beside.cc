#include "run/read_beside.h"

#include <system_error>
#include <utility>

#include "platform/failure.h"

namespace kep {

ReadBeside::~ReadBeside() {
  stop_.store(true, std::memory_order_relaxed);
  Finish();
}

bool ReadBeside::Start(std::unique_ptr<ReadFile> file, std::string name, Work work, Failed failed) {
  file_ = std::move(file);
  name_ = std::move(name);
  work_ = std::move(work);
  failed_ = std::move(failed);
  try {
    thread_ = std::thread([this] { Read(); });
  } catch (const std::system_error&) {
    file_.reset();
    return false;
  }
  return true;
}

void ReadBeside::Finish() {
  if (thread_.joinable()) thread_.join();
  file_.reset();
}

// Item by item as a pass's own read goes: the tick of an item comes before
// its read, once the reader has found that there is one.
void ReadBeside::Read() {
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
      work_(item, reader.place(), number);
    }
  } catch (Failure& failure) {
    failure.SetContext("reading", name_);
    failed_(std::current_exception(), number + (ticked ? 1 : 0));
  } catch (...) {
    failed_(std::current_exception(), number + (ticked ? 1 : 0));
  }
}

}  // namespace kep
