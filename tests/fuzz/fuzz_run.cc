// A whole check run on in-memory files made of the input: the first two
// bytes say how much of the rest is DIRLIST, the remainder is kep-enu.txt.
// Every run ends with one of the three exit statuses, a complete run leaves
// a complete listing and no DIRLIST, and any other leaves DIRLIST. The same
// run with the later passes reading beside the first, on threads of their
// own, shows and writes the very same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "run/driver.h"
#include "support/fakes.h"
#include "support/memory_file_system.h"

namespace {

struct Outcome {
  int status;
  std::string out, listing;
  bool dirlist_left;
};

Outcome Check(const std::string& dirlist, const std::string& checked, unsigned cores) {
  kep::MemoryFileSystem fs;
  fs.reads_beside = cores > 1;
  fs.Put("DIRLIST", dirlist);
  fs.Put("kep-enu.txt", checked);
  kep::StringStream out;
  kep::FakeClock clock;
  kep::FakeKeyboard keyboard;
  kep::PlainConsole console(out, clock);
  // However small the input, on more cores its later passes read beside the
  // first.
  kep::Platform platform{fs, console, clock, keyboard, nullptr, cores, kep::ThreadSizes{0, 0, 0}};
  const int status = kep::RunCheck(platform);
  return Outcome{status, out.bytes, fs.Get("KEP-ENU.LST"), fs.Has("DIRLIST")};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::size_t split = (data[0] | (data[1] << 8)) % (bytes.size() + 1);
  const Outcome one = Check(bytes.substr(0, split), bytes.substr(split), 1);
  switch (one.status) {
    case kep::kExitComplete:
      if (one.dirlist_left) std::abort();
      if (!one.listing.ends_with("\r\n ------ End of List ------\r\n")) std::abort();
      if (!one.out.ends_with("\r\nEnd of Program.\r\n")) std::abort();
      break;
    case kep::kExitDirlistMessage:
    case kep::kExitFatal:
      if (!one.dirlist_left) std::abort();
      break;
    default:
      std::abort();
  }
  const Outcome beside = Check(bytes.substr(0, split), bytes.substr(split), 4);
  if (beside.status != one.status || beside.out != one.out || beside.listing != one.listing ||
      beside.dirlist_left != one.dirlist_left) {
    std::abort();
  }
  return 0;
}
