// The seam to the system's memory, for tables of many megabytes that are
// read and written at random (the name tables, the name automata): room
// the system may back with large pages, so that a lookup misses the
// address translation caches less often. Mechanism only: which tables get
// such room is decided above.
#ifndef KEP_PLATFORM_MEMORY_H_
#define KEP_PLATFORM_MEMORY_H_

#include <cstddef>

namespace kep {

// Zero-filled room of at least bytes bytes, aligned for any object; raises
// std::bad_alloc when the system has none.
void* AllocateLargeRoom(std::size_t bytes);
// Gives back room from AllocateLargeRoom, of the same bytes.
void FreeLargeRoom(void* room, std::size_t bytes);

}  // namespace kep

#endif  // KEP_PLATFORM_MEMORY_H_
