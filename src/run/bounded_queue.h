// Items handed from one thread to another in the order given, a few held at
// most, so that the memory they take stays bounded however many there are.
#ifndef KEP_RUN_BOUNDED_QUEUE_H_
#define KEP_RUN_BOUNDED_QUEUE_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

namespace kep {

template <typename Item>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t room) : room_(room) {}

  // Waits for room; false, the item not taken, once the taker has stopped.
  bool Push(Item item) {
    std::unique_lock lock(mutex_);
    room_made_.wait(lock, [&] { return stopped_ || items_.size() < room_; });
    if (stopped_) return false;
    items_.push_back(std::move(item));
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
    filled_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (items_.empty()) return false;
    item = std::move(items_.front());
    items_.pop_front();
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
  const std::size_t room_;
  std::mutex mutex_;
  std::condition_variable room_made_, filled_;
  std::deque<Item> items_;
  bool closed_ = false, stopped_ = false;
};

}  // namespace kep

#endif  // KEP_RUN_BOUNDED_QUEUE_H_
