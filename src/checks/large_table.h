// The allocator of the tables that grow to many megabytes (the name
// tables, the name automata): from a megabyte up they take room of the
// system's own, which goes back to it when the table is freed; smaller ones
// come from the heap as any other.
#ifndef KEP_CHECKS_LARGE_TABLE_H_
#define KEP_CHECKS_LARGE_TABLE_H_

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "platform/memory.h"

namespace kep {

template <typename T>
struct LargeTableAllocator {
  using value_type = T;
  static constexpr std::size_t kLargeBytes = std::size_t{1} << 20;

  LargeTableAllocator() = default;
  template <typename U>
  LargeTableAllocator(const LargeTableAllocator<U>&) {}

  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    if (count * sizeof(T) < kLargeBytes) return std::allocator<T>().allocate(count);
    return static_cast<T*>(AllocateLargeRoom(count * sizeof(T)));
  }
  void deallocate(T* at, std::size_t count) {
    if (count * sizeof(T) < kLargeBytes) return std::allocator<T>().deallocate(at, count);
    FreeLargeRoom(at, count * sizeof(T));
  }
  template <typename U>
  bool operator==(const LargeTableAllocator<U>&) const { return true; }
};

template <typename T>
using LargeTable = std::vector<T, LargeTableAllocator<T>>;

}  // namespace kep

#endif  // KEP_CHECKS_LARGE_TABLE_H_
