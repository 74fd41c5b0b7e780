/*
 * Forks a child that sets up its session, folder and descriptors before execv, while the parent
 * waits and turns the wait status into one number.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/run_program.h"

namespace kep {

int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::filesystem::path& dir, const std::filesystem::path& stdout_path,
               const std::filesystem::path& stderr_path) {
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal
    // Must precede the opens: relative output paths, and a relative program, resolve in dir.
    if (chdir(dir.c_str()) != 0) _exit(126);
    int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    close(out);
    int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    close(err);
    close(0);
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers reach into words, which must stay unchanged until execv.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace kep
