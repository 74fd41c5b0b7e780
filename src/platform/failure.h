// Failures are raised, never returned: every primitive that cannot do its
// work throws a Failure, and the driver catches it once for the whole run.
#ifndef KEP_PLATFORM_FAILURE_H_
#define KEP_PLATFORM_FAILURE_H_

#include <cstdint>
#include <exception>
#include <string>

namespace kep {

// The fixed failure numbers. Their messages are part of the program's
// output, so they never change.
enum FailureNumber : int {
  kIllegalFunctionCall = 5,
  kOutOfMemory = 7,
  kOutOfStringSpace = 14,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// The message that belongs to a failure number ("Disk full" for 61).
const char* FailureMessage(int number);

class Failure : public std::exception {
 public:
  explicit Failure(int number, std::string action = {}, std::string file = {},
                   std::string detail = {});

  int number() const { return number_; }
  const char* message() const { return FailureMessage(number_); }
  const std::string& action() const { return action_; }  // "reading", ...
  const std::string& file() const { return file_; }
  const std::string& detail() const { return detail_; }

  // Fills in the file and the action where the raiser did not know them.
  void SetContext(const std::string& action, const std::string& file);
  void SetDetail(std::string detail) { detail_ = std::move(detail); }

  // "Disk full (error 61) writing KEP-ENU.LST", with ": detail" when known.
  std::string Report() const;

  // A failure at a place of the file it names: the byte offset (from 0) of
  // that place, or -1, and what is wrong there.
  void SetPlace(std::int64_t offset, std::string what) {
    place_ = offset;
    what_there_ = std::move(what);
  }
  std::int64_t place() const { return place_; }
  const std::string& what_there() const { return what_there_; }

  const char* what() const noexcept override { return message(); }

 private:
  int number_;
  std::string action_;
  std::string file_;
  std::string detail_;
  std::int64_t place_ = -1;
  std::string what_there_;
};

// A failure that the system reported, in its own words (the seams'
// failures). The words go into the report where the number alone would lose
// what the system said: a "Path/File access error" (access denied, a folder
// where a file should be, an I/O error), a "Permission denied" and a "Path
// not found". Which file and which action are added by the caller.
[[noreturn]] void RaiseSystemFailure(int number, std::string system_words);

}  // namespace kep

#endif  // KEP_PLATFORM_FAILURE_H_
