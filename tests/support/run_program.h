// Runs a program as the end-to-end tests need it: in a folder, standard
// output and standard error to files, no standard input, and none of the
// tester's terminal or console (so nothing of the tester's is cleared).
#ifndef KEP_TESTS_SUPPORT_RUN_PROGRAM_H_
#define KEP_TESTS_SUPPORT_RUN_PROGRAM_H_

#include <filesystem>
#include <string>
#include <vector>

namespace kep {

// The exit status; 128 + the signal's number when a signal ended it.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::filesystem::path& dir, const std::filesystem::path& stdout_path,
               const std::filesystem::path& stderr_path);

}  // namespace kep

#endif  // KEP_TESTS_SUPPORT_RUN_PROGRAM_H_
