#include "platform/memory.h"

#include <windows.h>

#include <new>

namespace kep {

// Large pages need a privilege that a console user does not hold; the room
// is plain committed memory, zero-filled by the system.
void* AllocateLargeRoom(std::size_t bytes) {
  void* room = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (room == nullptr) throw std::bad_alloc();
  return room;
}

void FreeLargeRoom(void* room, std::size_t) { VirtualFree(room, 0, MEM_RELEASE); }

}  // namespace kep
