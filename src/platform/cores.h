// The seam to the system's processors.
#ifndef KEP_PLATFORM_CORES_H_
#define KEP_PLATFORM_CORES_H_

namespace kep {

// How many of this process's threads can run at once: the processors it
// may run on (a run confined to fewer, as by taskset, gets fewer), at
// least 1.
unsigned UsableCores();

}  // namespace kep

#endif  // KEP_PLATFORM_CORES_H_
