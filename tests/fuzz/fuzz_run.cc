// A whole check run on in-memory files made of the input: the first two
// bytes say how much of the rest is DIRLIST, the remainder is kep-enu.txt.
// Every run ends with one of the three exit statuses, a complete run leaves
// a complete listing and no DIRLIST, and any other leaves DIRLIST. The same
// run with the later passes reading beside the first, on threads of their
// own, shows and writes the very same bytes; and so does a linter run's,
// whose findings are then placed and made into lines on threads too.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "run/driver.h"
#include "run/formats.h"
#include "support/fakes.h"
#include "support/memory_file_system.h"
#include "text/line_sink.h"

namespace {

struct Outcome {
  int status;
  std::string out, listing;
  bool dirlist_left;
  std::string findings, errors;  // of a linter run
};

Outcome Check(const std::string& dirlist, const std::string& checked, unsigned cores, bool linter = false) {
  kep::MemoryFileSystem fs;
  fs.reads_beside = cores > 1;
  fs.Put("DIRLIST", dirlist);
  fs.Put("kep-enu.txt", checked);
  kep::StringStream out;
  kep::FakeClock clock;
  kep::FakeKeyboard keyboard;
  kep::PlainConsole console(out, clock);
  kep::LineBuffer findings, errors;
  const std::unique_ptr<kep::FormatOutput> gcc = kep::MakeFormat(kep::Format::kGcc, findings, {});
  // However small the input, on more cores a run reads it in spans.
  constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
  kep::Platform platform{fs, console, clock, keyboard, linter ? &errors : nullptr, cores,
                         kep::ThreadSizes{0, 0, 0, 0, 1, kNever, 0}};
  const int status = kep::RunCheck(platform, {.findings = linter ? gcc.get() : nullptr});
  return Outcome{status, out.bytes, fs.Get("KEP-ENU.LST"), fs.Has("DIRLIST"), std::string(findings.joined()),
                 std::string(errors.joined())};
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
  const Outcome linted = Check(bytes.substr(0, split), bytes.substr(split), 1, true);
  if (linted.status != kep::kExitComplete && linted.status != kep::kExitFindings && linted.status != kep::kExitFatal) {
    std::abort();
  }
  const Outcome linted_beside = Check(bytes.substr(0, split), bytes.substr(split), 4, true);
  if (linted_beside.status != linted.status || linted_beside.findings != linted.findings ||
      linted_beside.errors != linted.errors || linted_beside.listing != linted.listing ||
      linted_beside.dirlist_left != linted.dirlist_left) {
    std::abort();
  }
  return 0;
}
