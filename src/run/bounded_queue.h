// Items handed from one thread to another in the order given, a few held at
// most, so that the memory they take stays bounded however many there are.
#ifndef KEP_RUN_BOUNDED_QUEUE_H_
#define KEP_RUN_BOUNDED_QUEUE_H_

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace kep {

template <typename Item>
class BoundedQueue {
 public:
  // The room for room items is taken at once: a push never asks for memory,
  // so it cannot fail.
  explicit BoundedQueue(std::size_t room) : items_(room) {}

  // Waits for room; false, the item not taken, once the taker has stopped.
  bool Push(Item item) {
    std::unique_lock lock(mutex_);
    room_made_.wait(lock, [&] { return stopped_ || held_ < items_.size(); });
    if (stopped_) return false;
    items_[(first_ + held_++) % items_.size()] = std::move(item);
    filled_.notify_one();
    return true;
  }
  // No item comes after those pushed.
  void Close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    filled_.notify_one();
  }
  // Waits for the next item; false once the queue is closed and empty.
  bool Pop(Item& item) {
    std::unique_lock lock(mutex_);
    filled_.wait(lock, [&] { return closed_ || held_ > 0; });
    if (held_ == 0) return false;
    item = std::move(items_[first_]);
    items_[first_] = Item();
    first_ = (first_ + 1) % items_.size();
    --held_;
    room_made_.notify_one();
    return true;
  }
  // The taker takes no more: a push waiting, and every later one, gives
  // false.
  void Stop() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    room_made_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable room_made_, filled_;
  std::vector<Item> items_;
  std::size_t first_ = 0, held_ = 0;
  bool closed_ = false, stopped_ = false;
};

}  // namespace kep

#endif  // KEP_RUN_BOUNDED_QUEUE_H_
