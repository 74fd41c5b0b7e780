/*
 * Carries a failure from where it is raised to the text that reports it. RaiseSystemFailure throws
 * with a number and perhaps the system's words, leaving action and file empty. Code that catches
 * it on the way out can add those through SetContext, and Report joins whatever is known by then.
 */
#include "platform/failure.h"

#include <utility>

namespace kep {

const char* FailureMessage(int number) {
  switch (number) {
    case kIllegalFunctionCall: return "Illegal function call";
    case kOutOfMemory: return "Out of memory";
    case kOutOfStringSpace: return "Out of string space";
    case kBadFileNameOrNumber: return "Bad file name or number";
    case kFileNotFound: return "File not found";
    case kBadFileMode: return "Bad file mode";
    case kFileAlreadyOpen: return "File already open";
    case kDiskFull: return "Disk full";
    case kInputPastEnd: return "Input past end of file";
    case kBadFileName: return "Bad file name";
    case kTooManyFiles: return "Too many files";
    case kPermissionDenied: return "Permission denied";
    case kPathFileAccessError: return "Path/File access error";
    case kPathNotFound: return "Path not found";
  }
  // A number outside the list still gets a text, so what() never returns null.
  return "Unprintable error";
}

Failure::Failure(int number, std::string action, std::string file,
                 std::string detail)
    : number_(number),
      action_(std::move(action)),
      file_(std::move(file)),
      detail_(std::move(detail)) {}

// Only empty fields are filled: the first context set stays, and outer callers cannot overwrite
// it.
void Failure::SetContext(const std::string& action, const std::string& file) {
  if (action_.empty()) action_ = action;
  if (file_.empty()) file_ = file;
}

std::string Failure::Report() const {
  std::string report = message();
  report += " (error " + std::to_string(number_) + ")";
  if (!file_.empty()) {
    report += ' ';
    // The action appears only along with a file; without one it is left out.
    if (!action_.empty()) report += action_ + ' ';
    report += file_;
  }
  if (!detail_.empty()) report += ": " + detail_;
  return report;
}

void RaiseSystemFailure(int number, std::string system_words) {
  const bool words_tell_more = number == kPathFileAccessError || number == kPermissionDenied ||
                               number == kPathNotFound;
  // For other numbers, such as 61, the detail stays empty and Report adds no colon.
  throw Failure(number, {}, {}, words_tell_more ? std::move(system_words) : std::string());
}

}  // namespace kep
