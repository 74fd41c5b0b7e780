#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/failure.h"

namespace kep {
namespace {

// The failure number for a system error met while working on a file.
int FailureNumberForErrno(int error, bool opening_for_reading) {
  switch (error) {
    case ENOENT:
      return opening_for_reading ? kFileNotFound : kPathNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case ENOMEM:
      return kOutOfMemory;
    case ENAMETOOLONG:
      return kBadFileName;
    case ETXTBSY:
    case EAGAIN:
      return kPermissionDenied;
    default:  // EACCES, EPERM, EROFS, EISDIR, EIO and the rest
      return kPathFileAccessError;
  }
}

[[noreturn]] void Raise(int error, bool opening_for_reading = false) {
  RaiseSystemFailure(FailureNumberForErrno(error, opening_for_reading), std::strerror(error));
}

// open(2), again when a signal interrupts it.
int OpenRetrying(const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = open(name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

FileInfo InfoOf(const struct stat& st) {
  FileInfo info;
  info.id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  info.regular = S_ISREG(st.st_mode);
  info.size = static_cast<std::int64_t>(st.st_size);
  info.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  info.links = static_cast<std::uint64_t>(st.st_nlink);
  return info;
}

FileInfo InfoOfDescriptor(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) Raise(errno);
  return InfoOf(st);
}

class PosixReadFile : public ReadFile {
 public:
  explicit PosixReadFile(int fd) : fd_(fd) {}
  ~PosixReadFile() override { close(fd_); }

  std::size_t Read(char* buffer, std::size_t capacity) override {
    for (;;) {
      ssize_t got = read(fd_, buffer, capacity);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) Raise(errno);
    }
  }
  FileInfo Info() override { return InfoOfDescriptor(fd_); }

 private:
  int fd_;
};

class PosixWriteFile : public WriteFile {
 public:
  PosixWriteFile(int fd, bool regular) : fd_(fd), regular_(regular) {}
  ~PosixWriteFile() override {
    if (fd_ >= 0) close(fd_);
  }

  FileInfo Info() override { return InfoOfDescriptor(fd_); }

  std::string ReadAt(std::int64_t offset, std::size_t count) override {
    std::string bytes(count, '\0');
    ssize_t got;
    do {
      got = pread(fd_, bytes.data(), count, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
  }

  void Seek(std::int64_t offset) override {
    if (regular_ && lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) Raise(errno);
  }

  void Truncate() override {
    if (!regular_) return;
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    if (at < 0) Raise(errno);
    while (ftruncate(fd_, at) != 0) {
      if (errno != EINTR) Raise(errno);
    }
  }

  std::size_t WriteSome(const char* data, std::size_t size) override {
    for (;;) {
      const ssize_t put = write(fd_, data, size);
      if (put > 0) return static_cast<std::size_t>(put);
      if (put < 0 && errno == EINTR) continue;
      Raise(put < 0 ? errno : ENOSPC);
    }
  }

  void Close() override {
    const int fd = fd_;
    fd_ = -1;
    // Some file systems tell of a full disk only here. After EINTR the
    // descriptor is gone all the same.
    if (close(fd) != 0 && errno != EINTR) Raise(errno);
  }

 private:
  int fd_;
  bool regular_;
};

// Tells a missing directory in the name from a missing file.
bool DirectoryMissing(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return false;
  const std::string dir = slash == 0 ? "/" : name.substr(0, slash);
  struct stat st;
  return stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}

class PosixFileSystem : public FileSystem {
 public:
  ~PosixFileSystem() override {
    if (lock_fd_ >= 0) close(lock_fd_);
  }
  std::unique_ptr<ReadFile> OpenRead(const std::string& name) override;
  std::unique_ptr<WriteFile> OpenWrite(const std::string& name, bool only_new) override;
  bool Exists(const std::string& name) override;
  std::optional<FileId> Identify(const std::string& name) override;
  FolderLock LockFolder() override;
  std::vector<Entry> List() override;
  void Remove(const std::string& name) override;
  void Rename(const std::string& from, const std::string& to) override;
  std::unique_ptr<WriteFile> OpenTemporary() override;
  // Each file opened is a handle of its own, with a place of its own.
  std::unique_ptr<ReadFile> OpenReadBeside(const std::string& name) override { return OpenRead(name); }
  // List opens a handle of its own on each call.
  std::function<std::vector<Entry>()> ListBeside() override {
    return [this] { return List(); };
  }

 private:
  int lock_fd_ = -1;
};

}  // namespace

std::unique_ptr<FileSystem> MakeSystemFileSystem() {
  return std::make_unique<PosixFileSystem>();
}

std::unique_ptr<ReadFile> PosixFileSystem::OpenRead(const std::string& name) {
  // Non-blocking, so that a FIFO opens at once; reads of a regular file
  // never wait anyway.
  const int fd = OpenRetrying(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    if (error == ENOENT && DirectoryMissing(name)) error = ENOTDIR;
    Raise(error, true);
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(fd);
    Raise(error);
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::make_unique<PosixReadFile>(fd);
}

std::unique_ptr<WriteFile> PosixFileSystem::OpenWrite(const std::string& name, bool only_new) {
  const int create = O_CREAT | O_NOFOLLOW | O_CLOEXEC | (only_new ? O_EXCL : 0);
  // Read access is only wanted for the look at the tail before appending.
  int fd = OpenRetrying(name.c_str(), O_RDWR | O_NONBLOCK | create, 0666);
  if (fd < 0 && errno == EACCES) fd = OpenRetrying(name.c_str(), O_WRONLY | O_NONBLOCK | create, 0666);
  if (fd < 0 && errno == ELOOP) return nullptr;  // a symbolic link
  if (fd < 0) Raise(errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    Raise(error);
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::make_unique<PosixWriteFile>(fd, S_ISREG(st.st_mode));
}

bool PosixFileSystem::Exists(const std::string& name) {
  struct stat st;
  return lstat(name.c_str(), &st) == 0;
}

std::optional<FileId> PosixFileSystem::Identify(const std::string& name) {
  struct stat st;
  if (stat(name.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    Raise(errno);
  }
  return InfoOf(st).id;
}

// The lock is the folder's own: flock on the directory, which the system
// drops with the last descriptor, so a killed run leaves nothing behind and
// no lock file is made.
FolderLock PosixFileSystem::LockFolder() {
  if (lock_fd_ >= 0) return FolderLock::kTaken;
  const int fd = OpenRetrying(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Raise(errno);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) return FolderLock::kHeldElsewhere;
    if (error == ENOLCK || error == EINVAL || error == ENOTSUP) return FolderLock::kUnsupported;
    Raise(error);
  }
  lock_fd_ = fd;
  return FolderLock::kTaken;
}

std::vector<FileSystem::Entry> PosixFileSystem::List() {
  std::vector<Entry> entries;
  DIR* dir = opendir(".");
  if (dir == nullptr) Raise(errno);
  for (;;) {
    // readdir gives NULL at the end and on a failure alike: errno tells.
    errno = 0;
    const struct dirent* entry = readdir(dir);
    if (entry == nullptr) {
      const int error = errno;
      closedir(dir);
      if (error != 0) Raise(error);
      break;
    }
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool regular = entry->d_type == DT_REG;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat st;
      regular = stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    entries.push_back(Entry{std::move(name), regular});
  }
  return entries;
}

void PosixFileSystem::Remove(const std::string& name) {
  if (unlink(name.c_str()) != 0) {
    const int error = errno;
    Raise(error, error == ENOENT);
  }
}

void PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) Raise(errno);
}

std::unique_ptr<WriteFile> PosixFileSystem::OpenTemporary() {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = P_tmpdir;
  int fd = OpenRetrying(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = std::string(dir) + "/kep-check-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) Raise(errno);
    unlink(name.c_str());
  }
  return std::make_unique<PosixWriteFile>(fd, true);
}

}  // namespace kep
