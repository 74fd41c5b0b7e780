// A preload for the shell tests: system calls of the program made slow or
// made to fail, one call by its name at a time, without a debugger. Set in
// the environment of the program under test (LD_PRELOAD=.../libkep_inject.so):
//   KEP_INJECT_SLOW_MS=N    every read of a file (descriptor 3 and up)
//                           waits N ms first; with KEP_INJECT_SLOW_NAME=F
//                           only the reads of files whose name matches F
//   KEP_INJECT_FAIL=RULE[,RULE]
//                           each RULE is CALL:ERRNO[:NTH][@F]: the NTH call
//                           (from 1) of CALL fails with that errno, every
//                           one from the NTH on with "NTH+"; without NTH
//                           every call. With @F only the calls on a file
//                           whose name matches F count and fail (for a
//                           rename, its first name). CALL is one of open,
//                           read, pread, write, close, stat, lstat, fstat,
//                           lseek, ftruncate, fsync, readdir, rename,
//                           unlink, flock. Reads without a name are those of
//                           descriptors 3 and up.
//   KEP_INJECT_FAIL_NAME=F  the F of the rules that have none
//   KEP_INJECT_COUNT=PATH   at exit, the number of calls of each kind (on
//                           files matching KEP_INJECT_FAIL_NAME, where it is
//                           set) goes to PATH, a line "CALL N" each
// A name matches F when the last part of its path does, as a shell pattern
// (fnmatch): kep-enu.txt, *.out, kep-check-*.
//   KEP_INJECT_SHORT_WRITE=N  a write of standard output takes N bytes at most
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr const char* kCalls[] = {"open", "read", "pread", "write", "close", "stat", "lstat",
                                  "fstat", "lseek", "ftruncate", "fsync", "readdir", "rename",
                                  "unlink", "flock"};
constexpr int kCallCount = sizeof kCalls / sizeof *kCalls;

int CallIndex(const char* name) {
  for (int i = 0; i < kCallCount; ++i) {
    if (std::strcmp(kCalls[i], name) == 0) return i;
  }
  return -1;
}

struct Rule {
  int call = -1;
  int error = 0;
  long nth = 0;  // 0: every call
  bool onward = false;
  const char* name = nullptr;  // only calls on files of this name
  std::atomic<long> seen{0};   // calls that counted
};

// Calls counted by kind, from every thread.
std::atomic<long> g_seen[kCallCount];

constexpr int kMostRules = 8;
struct Rules {
  Rule rule[kMostRules];
  int count = 0;
  const char* name = nullptr;  // of the rules without one, and the count
};

// Parses "CALL:ERRNO[:NTH[+]][@NAME]" into rule; false when it is none.
bool Parse(char* text, Rule& rule) {
  if (char* at = std::strchr(text, '@')) {
    *at = '\0';
    rule.name = at + 1;
  }
  char* colon = std::strchr(text, ':');
  if (colon == nullptr) return false;
  *colon = '\0';
  rule.call = CallIndex(text);
  char* end = nullptr;
  rule.error = static_cast<int>(std::strtol(colon + 1, &end, 10));
  if (end != nullptr && *end == ':') {
    rule.nth = std::strtol(end + 1, &end, 10);
    rule.onward = end != nullptr && *end == '+';
  }
  return rule.call >= 0 && rule.error != 0;
}

Rules& TheRules() {
  static Rules* rules = [] {
    static Rules parsed;
    parsed.name = std::getenv("KEP_INJECT_FAIL_NAME");
    const char* setting = std::getenv("KEP_INJECT_FAIL");
    if (setting == nullptr) return &parsed;
    // Kept for the whole run: the names point into it.
    char* copy = strdup(setting);
    for (char* part = strtok(copy, ","); part != nullptr && parsed.count < kMostRules;
         part = strtok(nullptr, ",")) {
      Rule& rule = parsed.rule[parsed.count];
      if (!Parse(part, rule)) continue;
      if (rule.name == nullptr) rule.name = parsed.name;
      ++parsed.count;
    }
    return &parsed;
  }();
  return *rules;
}

// Whether the last part of path matches the pattern.
bool Matches(const char* path, const char* pattern) {
  const char* slash = std::strrchr(path, '/');
  return fnmatch(pattern, slash != nullptr ? slash + 1 : path, 0) == 0;
}

// The path of the open descriptor fd, into path; false where it has none.
bool PathOfFd(int fd, char (&path)[4096]) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t size = readlink(link, path, sizeof path - 1);
  if (size < 0) return false;
  path[size] = '\0';
  return true;
}

// Whether a call on path (or with path null, on the descriptor fd) is one
// of name's.
bool On(const char* name, const char* path, int fd) {
  if (name == nullptr) return true;
  char of_fd[4096];
  if (path == nullptr) {
    if (fd < 0 || !PathOfFd(fd, of_fd)) return false;
    path = of_fd;
  }
  return Matches(path, name);
}

// Whether this call of name, on path or fd, is one to fail; errno is set
// when it is.
bool Fails(const char* name, const char* path = nullptr, int fd = -1) {
  const int call = CallIndex(name);
  Rules& rules = TheRules();
  if (On(rules.name, path, fd)) ++g_seen[call];
  for (int i = 0; i < rules.count; ++i) {
    Rule& rule = rules.rule[i];
    if (rule.call != call || !On(rule.name, path, fd)) continue;
    const long seen = ++rule.seen;
    if (rule.nth == 0 || seen == rule.nth || (rule.onward && seen > rule.nth)) {
      errno = rule.error;
      return true;
    }
  }
  return false;
}

// The counts, written at exit where asked for.
struct CountReport {
  ~CountReport() {
    const char* path = std::getenv("KEP_INJECT_COUNT");
    if (path == nullptr) return;
    if (FILE* out = std::fopen(path, "w")) {
      for (int i = 0; i < kCallCount; ++i) std::fprintf(out, "%s %ld\n", kCalls[i], g_seen[i].load());
      std::fclose(out);
    }
  }
} g_count_report;

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void MaybeSlow(int fd) {
  static const long ms = [] {
    const char* value = std::getenv("KEP_INJECT_SLOW_MS");
    return value != nullptr ? std::strtol(value, nullptr, 10) : 0L;
  }();
  if (ms <= 0 || fd < 3) return;
  if (const char* only = std::getenv("KEP_INJECT_SLOW_NAME")) {
    if (!On(only, nullptr, fd)) return;
  }
  timespec pause{ms / 1000, (ms % 1000) * 1000000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// Without a name, reads of descriptors 3 and up only: the program's files,
// not its standard input.
bool ReadFails(const char* name, int fd) {
  if (TheRules().name == nullptr && fd < 3) return false;
  return Fails(name, nullptr, fd);
}

}  // namespace

extern "C" {

// open and open64 alike: the mode is there only with O_CREAT or O_TMPFILE.
#define KEP_INJECT_OPEN(name)                                          \
  int name(const char* path, int flags, ...) {                         \
    mode_t mode = 0;                                                   \
    if (flags & (O_CREAT | O_TMPFILE)) {                               \
      va_list args;                                                    \
      va_start(args, flags);                                           \
      mode = static_cast<mode_t>(va_arg(args, int));                   \
      va_end(args);                                                    \
    }                                                                  \
    if (Fails("open", path)) return -1;                                \
    return Next<int (*)(const char*, int, ...)>(#name)(path, flags, mode); \
  }
KEP_INJECT_OPEN(open)
KEP_INJECT_OPEN(open64)

ssize_t read(int fd, void* buffer, size_t size) {
  MaybeSlow(fd);
  if (ReadFails("read", fd)) return -1;
  return Next<ssize_t (*)(int, void*, size_t)>("read")(fd, buffer, size);
}

#define KEP_INJECT_PREAD(name)                                                   \
  ssize_t name(int fd, void* buffer, size_t size, off_t offset) {                \
    if (ReadFails("pread", fd)) return -1;                                       \
    return Next<ssize_t (*)(int, void*, size_t, off_t)>(#name)(fd, buffer, size, offset); \
  }
KEP_INJECT_PREAD(pread)
KEP_INJECT_PREAD(pread64)

ssize_t write(int fd, const void* buffer, size_t size) {
  if (Fails("write", nullptr, fd)) return -1;
  static const long short_write = [] {
    const char* value = std::getenv("KEP_INJECT_SHORT_WRITE");
    return value != nullptr ? std::strtol(value, nullptr, 10) : 0L;
  }();
  if (fd == 1 && short_write > 0 && size > static_cast<size_t>(short_write)) {
    size = static_cast<size_t>(short_write);
  }
  return Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, buffer, size);
}

int close(int fd) {
  if (fd >= 3 && Fails("close", nullptr, fd)) {
    const int error = errno;
    Next<int (*)(int)>("close")(fd);
    errno = error;
    return -1;
  }
  return Next<int (*)(int)>("close")(fd);
}

int stat(const char* path, struct stat* st) {
  if (Fails("stat", path)) return -1;
  return Next<int (*)(const char*, struct stat*)>("stat")(path, st);
}

int lstat(const char* path, struct stat* st) {
  if (Fails("lstat", path)) return -1;
  return Next<int (*)(const char*, struct stat*)>("lstat")(path, st);
}

int fstat(int fd, struct stat* st) {
  if (Fails("fstat", nullptr, fd)) return -1;
  return Next<int (*)(int, struct stat*)>("fstat")(fd, st);
}

#define KEP_INJECT_LSEEK(name)                                        \
  off_t name(int fd, off_t offset, int whence) {                      \
    if (Fails("lseek", nullptr, fd)) return -1;                       \
    return Next<off_t (*)(int, off_t, int)>(#name)(fd, offset, whence); \
  }
KEP_INJECT_LSEEK(lseek)
KEP_INJECT_LSEEK(lseek64)

int ftruncate(int fd, off_t length) {
  if (Fails("ftruncate", nullptr, fd)) return -1;
  return Next<int (*)(int, off_t)>("ftruncate")(fd, length);
}

int fsync(int fd) {
  if (Fails("fsync", nullptr, fd)) return -1;
  return Next<int (*)(int)>("fsync")(fd);
}

struct dirent* readdir(DIR* dir) {
  if (Fails("readdir", nullptr, dirfd(dir))) return nullptr;
  return Next<struct dirent* (*)(DIR*)>("readdir")(dir);
}
struct dirent64* readdir64(DIR* dir) {
  if (Fails("readdir", nullptr, dirfd(dir))) return nullptr;
  return Next<struct dirent64* (*)(DIR*)>("readdir64")(dir);
}

int rename(const char* from, const char* to) {
  if (Fails("rename", from)) return -1;
  return Next<int (*)(const char*, const char*)>("rename")(from, to);
}

int unlink(const char* path) {
  if (Fails("unlink", path)) return -1;
  return Next<int (*)(const char*)>("unlink")(path);
}

int flock(int fd, int operation) {
  if (Fails("flock", nullptr, fd)) return -1;
  return Next<int (*)(int, int)>("flock")(fd, operation);
}

}  // extern "C"
