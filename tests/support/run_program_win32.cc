/*
 * Builds one quoted command line, starts the program with three redirected handles and waits for
 * it to end. The handles must be created inheritable and named in the startup data for the child
 * to use them.
 */
#include <windows.h>

#include "support/run_program.h"

namespace kep {
namespace {

HANDLE Inheritable(const std::string& name, DWORD access, DWORD disposition) {
  // TRUE marks the handle as inheritable; without it CreateProcessA would not pass it on.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileA(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::filesystem::path& dir, const std::filesystem::path& stdout_path,
               const std::filesystem::path& stderr_path) {
  // The quotes keep a path or argument with blanks in one piece.
  std::string command = "\"" + program + "\"";
  for (const std::string& arg : args) command += " \"" + arg + "\"";
  HANDLE in = Inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = Inheritable(stdout_path.string(), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = Inheritable(stderr_path.string(), GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const std::string folder = dir.string();
  // No console: the tester's is not the program's to clear.
  const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE,
                                      DETACHED_PROCESS, nullptr, folder.c_str(), &startup,
                                      &process);
  // The child has its own copies by now, so these are closed whether or not it started.
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  // The same number that the POSIX version gives when execv fails.
  if (!started) return 127;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 127;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

}  // namespace kep
