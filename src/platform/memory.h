// The seam to the system's memory, for tables of many megabytes (the name
// tables, the name automata): room taken from the system and given back
// to it as soon as it is freed, never kept by the heap for later, so that
// a table given up before the report's largest room is made lowers the
// run's peak. Mechanism only: which tables get such room is decided above.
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
