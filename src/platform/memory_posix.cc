#include "platform/memory.h"

#include <sys/mman.h>

#include <new>

namespace kep {
namespace {

// The size of a large page on the systems that have them (x86-64 and
// ARM64 Linux); a mapping of whole large pages can be placed on them.
constexpr std::size_t kLargePage = std::size_t{2} << 20;

std::size_t MappedSize(std::size_t bytes) {
  return (bytes + kLargePage - 1) / kLargePage * kLargePage;
}

}  // namespace

void* AllocateLargeRoom(std::size_t bytes) {
  void* room = mmap(nullptr, MappedSize(bytes), PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  // Only advice: where the system has no large pages to give, the room
  // works as it is.
  madvise(room, MappedSize(bytes), MADV_HUGEPAGE);
#endif
  return room;
}

void FreeLargeRoom(void* room, std::size_t bytes) { munmap(room, MappedSize(bytes)); }

}  // namespace kep
