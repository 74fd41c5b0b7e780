// A few items held back before they are taken, so that the memory each one
// needs can be asked for when it comes and the cache misses of many overlap.
#ifndef KEP_CHECKS_PREFETCH_QUEUE_H_
#define KEP_CHECKS_PREFETCH_QUEUE_H_

#include <cstddef>

namespace kep {

template <typename Item, std::size_t kAhead>
class PrefetchQueue {
 public:
  // The room of the next item, to be filled; when all are held, the oldest
  // is given to take first. The room is reused from item to item.
  template <typename Take>
  Item& Next(Take take) {
    if (held_ == kAhead) {
      take(items_[oldest_]);
      oldest_ = (oldest_ + 1) % kAhead;
      --held_;
    }
    return items_[(oldest_ + held_++) % kAhead];
  }
  bool empty() const { return held_ == 0; }
  // Gives every held item to take, oldest first.
  template <typename Take>
  void Drain(Take take) {
    for (; held_ > 0; --held_, oldest_ = (oldest_ + 1) % kAhead) take(items_[oldest_]);
  }

 private:
  Item items_[kAhead];
  std::size_t held_ = 0, oldest_ = 0;
};

}  // namespace kep

#endif  // KEP_CHECKS_PREFETCH_QUEUE_H_
