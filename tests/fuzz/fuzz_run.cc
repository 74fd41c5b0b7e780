// A whole check run on in-memory files made of the input: the first two
// bytes say how much of the rest is DIRLIST, the remainder is kep-enu.txt.
// Every run ends with one of the three exit statuses, a complete run leaves
// a complete listing and no DIRLIST, and any other leaves DIRLIST.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "run/driver.h"
#include "support/fakes.h"
#include "support/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::size_t split = (data[0] | (data[1] << 8)) % (bytes.size() + 1);
  kep::MemoryFileSystem fs;
  fs.Put("DIRLIST", bytes.substr(0, split));
  fs.Put("kep-enu.txt", bytes.substr(split));
  kep::StringStream out;
  kep::FakeClock clock;
  kep::FakeKeyboard keyboard;
  kep::PlainConsole console(out, clock);
  kep::Platform platform{fs, console, clock, keyboard};
  const int status = kep::RunCheck(platform);
  const std::string listing = fs.Get("KEP-ENU.LST");
  switch (status) {
    case kep::kExitComplete:
      if (fs.Has("DIRLIST")) std::abort();
      if (!listing.ends_with("\r\n ------ End of List ------\r\n")) std::abort();
      if (!out.bytes.ends_with("\r\nEnd of Program.\r\n")) std::abort();
      break;
    case kep::kExitDirlistMessage:
    case kep::kExitFatal:
      if (!fs.Has("DIRLIST")) std::abort();
      break;
    default:
      std::abort();
  }
  return 0;
}
