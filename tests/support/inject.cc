// A preload for the shell tests: system calls of the program made slow or
// made to fail, one call by its name at a time, without a debugger. Set in
// the environment of the program under test (LD_PRELOAD=.../libkep_inject.so):
//   KEP_INJECT_SLOW_MS=N    every read of a file (descriptor 3 and up)
//                           waits N ms first; with KEP_INJECT_SLOW_NAME=F
//                           only the reads of files whose path ends in F
//   KEP_INJECT_FAIL=CALL:ERRNO[:NTH]
//                           the NTH call (from 1) of CALL fails with that
//                           errno, every one from the NTH on with "NTH+";
//                           without NTH every call. CALL is one of open,
//                           read, write, close, stat, fstat, ftruncate,
//                           readdir, rename, unlink.
//   KEP_INJECT_SHORT_WRITE=N  a write of standard output takes N bytes at most
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

struct Rule {
  char call[16] = {};
  int error = 0;
  long nth = 0;       // 0: every call
  bool onward = false;
  long seen = 0;
};

Rule& TheRule() {
  static Rule rule = [] {
    Rule r;
    const char* setting = std::getenv("KEP_INJECT_FAIL");
    if (setting == nullptr) return r;
    const char* colon = std::strchr(setting, ':');
    if (colon == nullptr || colon - setting >= static_cast<long>(sizeof r.call)) return r;
    std::memcpy(r.call, setting, static_cast<std::size_t>(colon - setting));
    char* end = nullptr;
    r.error = static_cast<int>(std::strtol(colon + 1, &end, 10));
    if (end != nullptr && *end == ':') {
      r.nth = std::strtol(end + 1, &end, 10);
      r.onward = end != nullptr && *end == '+';
    }
    return r;
  }();
  return rule;
}

// Whether this call of name is one to fail; errno is set when it is.
bool Fails(const char* name) {
  Rule& rule = TheRule();
  if (rule.error == 0 || std::strcmp(rule.call, name) != 0) return false;
  ++rule.seen;
  const bool hit = rule.nth == 0 || rule.seen == rule.nth || (rule.onward && rule.seen > rule.nth);
  if (hit) errno = rule.error;
  return hit;
}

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
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t size = readlink(link, path, sizeof path - 1);
    if (size < 0) return;
    path[size] = '\0';
    const std::size_t want = std::strlen(only);
    if (static_cast<std::size_t>(size) < want || std::strcmp(path + size - want, only) != 0) return;
  }
  timespec pause{ms / 1000, (ms % 1000) * 1000000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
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
    if (Fails("open")) return -1;                                      \
    return Next<int (*)(const char*, int, ...)>(#name)(path, flags, mode); \
  }
KEP_INJECT_OPEN(open)
KEP_INJECT_OPEN(open64)

ssize_t read(int fd, void* buffer, size_t size) {
  MaybeSlow(fd);
  if (fd >= 3 && Fails("read")) return -1;
  return Next<ssize_t (*)(int, void*, size_t)>("read")(fd, buffer, size);
}

ssize_t write(int fd, const void* buffer, size_t size) {
  if (Fails("write")) return -1;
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
  if (fd >= 3 && Fails("close")) {
    Next<int (*)(int)>("close")(fd);
    errno = TheRule().error;
    return -1;
  }
  return Next<int (*)(int)>("close")(fd);
}

int stat(const char* path, struct stat* st) {
  if (Fails("stat")) return -1;
  return Next<int (*)(const char*, struct stat*)>("stat")(path, st);
}

int fstat(int fd, struct stat* st) {
  if (Fails("fstat")) return -1;
  return Next<int (*)(int, struct stat*)>("fstat")(fd, st);
}

int ftruncate(int fd, off_t length) {
  if (Fails("ftruncate")) return -1;
  return Next<int (*)(int, off_t)>("ftruncate")(fd, length);
}

struct dirent* readdir(DIR* dir) {
  if (Fails("readdir")) return nullptr;
  return Next<struct dirent* (*)(DIR*)>("readdir")(dir);
}
struct dirent64* readdir64(DIR* dir) {
  if (Fails("readdir")) return nullptr;
  return Next<struct dirent64* (*)(DIR*)>("readdir64")(dir);
}

int rename(const char* from, const char* to) {
  if (Fails("rename")) return -1;
  return Next<int (*)(const char*, const char*)>("rename")(from, to);
}

int unlink(const char* path) {
  if (Fails("unlink")) return -1;
  return Next<int (*)(const char*)>("unlink")(path);
}

}  // extern "C"
