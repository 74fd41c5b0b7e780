#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/failure.h"
#include "platform/retry_posix.h"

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

std::int64_t Nanos(const timespec& at) {
  return static_cast<std::int64_t>(at.tv_sec) * 1000000000 + at.tv_nsec;
}

FileInfo InfoOf(const struct stat& st) {
  FileInfo info;
  info.id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  info.regular = S_ISREG(st.st_mode);
  info.size = static_cast<std::int64_t>(st.st_size);
  info.modified_ns = Nanos(st.st_mtim);
  info.changed_ns = Nanos(st.st_ctim);
  info.links = static_cast<std::uint64_t>(st.st_nlink);
  return info;
}

FileInfo InfoOfDescriptor(int fd) {
  struct stat st;
  if (Retrying([&] { return fstat(fd, &st); }) != 0) Raise(errno);
  return InfoOf(st);
}

// Clears O_NONBLOCK, which an open that must not wait (a FIFO) was given:
// the reads and writes of a regular file then go as any other.
void Block(int fd) {
  const int flags = Retrying([&] { return fcntl(fd, F_GETFL); });
  if (flags >= 0) Retrying([&] { return fcntl(fd, F_SETFL, flags & ~O_NONBLOCK); });
}

class PosixReadFile : public ReadFile {
 public:
  explicit PosixReadFile(int fd) : fd_(fd) {}
  ~PosixReadFile() override { close(fd_); }

  std::size_t Read(char* buffer, std::size_t capacity) override {
    const ssize_t got = Retrying([&] { return read(fd_, buffer, capacity); });
    if (got < 0) Raise(errno);
    return static_cast<std::size_t>(got);
  }
  FileInfo Info() override { return InfoOfDescriptor(fd_); }
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t capacity) override {
    const ssize_t got = Retrying([&] { return pread(fd_, buffer, capacity, static_cast<off_t>(offset)); });
    if (got < 0) Raise(errno);
    return static_cast<std::size_t>(got);
  }

 private:
  int fd_;
};

class PosixWriteFile : public WriteFile {
 public:
  // A named temporary file whose name could not be removed when it was
  // made keeps it in name, to be removed at the close.
  explicit PosixWriteFile(int fd, std::string name = {}) : fd_(fd), name_(std::move(name)) {}
  ~PosixWriteFile() override {
    if (fd_ >= 0) close(fd_);
    if (!name_.empty()) unlink(name_.c_str());
  }

  FileInfo Info() override { return InfoOfDescriptor(fd_); }

  std::string ReadAt(std::int64_t offset, std::size_t count) override {
    std::string bytes(count, '\0');
    const ssize_t got =
        Retrying([&] { return pread(fd_, bytes.data(), count, static_cast<off_t>(offset)); });
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
  }

  void Seek(std::int64_t offset) override {
    if (Retrying([&] { return lseek(fd_, static_cast<off_t>(offset), SEEK_SET); }) < 0) Raise(errno);
  }

  void Truncate() override {
    const off_t at = Retrying([&] { return lseek(fd_, 0, SEEK_CUR); });
    if (at < 0) Raise(errno);
    if (Retrying([&] { return ftruncate(fd_, at); }) != 0) Raise(errno);
  }

  std::size_t WriteSome(const char* data, std::size_t size) override {
    const ssize_t put = Retrying([&] { return write(fd_, data, size); });
    if (put > 0) return static_cast<std::size_t>(put);
    Raise(put < 0 ? errno : ENOSPC);
  }

  void Sync() override {
    if (Retrying([&] { return fsync(fd_); }) != 0) Raise(errno);
  }

  void Close() override {
    const int fd = fd_;
    fd_ = -1;
    // Some file systems tell of a full disk only here. After EINTR the
    // descriptor is gone all the same.
    if (close(fd) != 0 && errno != EINTR) Raise(errno);
    if (!name_.empty()) {
      const std::string name = std::move(name_);
      name_.clear();
      if (Retrying([&] { return unlink(name.c_str()); }) != 0) {
        const int error = errno;
        try {
          Raise(error);
        } catch (Failure& failure) {
          failure.SetContext("removing", name);
          throw;
        }
      }
    }
  }

 private:
  int fd_;
  std::string name_;
};

// Tells a missing directory in the name from a missing file.
bool DirectoryMissing(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return false;
  const std::string dir = slash == 0 ? "/" : name.substr(0, slash);
  struct stat st;
  return Retrying([&] { return stat(dir.c_str(), &st); }) != 0 || !S_ISDIR(st.st_mode);
}

class PosixFileSystem : public FileSystem {
 public:
  explicit PosixFileSystem(std::string folder) : folder_(std::move(folder)) {}
  ~PosixFileSystem() override {
    if (lock_fd_ >= 0) close(lock_fd_);
  }
  std::unique_ptr<ReadFile> OpenRead(const std::string& name) override;
  WriteOpening OpenWrite(const std::string& name, bool only_new) override;
  bool Exists(const std::string& name) override;
  std::optional<FileId> Identify(const std::string& name) override;
  FolderLock LockFolder() override;
  std::vector<Entry> List() override;
  void Remove(const std::string& name) override;
  void Rename(const std::string& from, const std::string& to) override;
  std::unique_ptr<WriteFile> OpenTemporary() override;

 private:
  // A name of the folder's as the system is given it.
  std::string PathOf(const std::string& name) const {
    if (folder_ == "." || name.starts_with('/')) return name;
    return folder_.ends_with('/') ? folder_ + name : folder_ + '/' + name;
  }

  std::string folder_;
  int lock_fd_ = -1;
};

}  // namespace

std::unique_ptr<FileSystem> MakeSystemFileSystem(const std::string& folder) {
  return std::make_unique<PosixFileSystem>(folder);
}

std::unique_ptr<ReadFile> PosixFileSystem::OpenRead(const std::string& name) {
  const std::string path = PathOf(name);
  // Non-blocking, so that a FIFO opens at once; reads of a regular file
  // never wait anyway.
  const int fd = Retrying([&] { return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
  if (fd < 0) {
    int error = errno;
    if (error == ENOENT && DirectoryMissing(path)) error = ENOTDIR;
    Raise(error, true);
  }
  struct stat st;
  int error = 0;
  if (Retrying([&] { return fstat(fd, &st); }) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  }
  if (error != 0) {
    close(fd);
    Raise(error);
  }
  Block(fd);
  return std::make_unique<PosixReadFile>(fd);
}

WriteOpening PosixFileSystem::OpenWrite(const std::string& name, bool only_new) {
  using Refused = WriteOpening::Refused;
  const std::string path = PathOf(name);
  // What is not a regular file is not even opened: opening a device may
  // act on it (a tape rewinds).
  struct stat st;
  if (Retrying([&] { return lstat(path.c_str(), &st); }) == 0) {
    if (S_ISLNK(st.st_mode)) return WriteOpening{nullptr, Refused::kSymbolicLink};
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      return WriteOpening{nullptr, Refused::kNotRegularFile};
    }
  } else if (errno != ENOENT) {
    Raise(errno);
  }
  // Opened so that what took the name's place meanwhile is told as well:
  // a link fails, a FIFO does not wait, and the kind is asked again.
  const int create = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (only_new ? O_EXCL : 0);
  // Read access is only wanted for the look at the tail before appending.
  int fd = Retrying([&] { return open(path.c_str(), O_RDWR | create, 0666); });
  if (fd < 0 && errno == EACCES) fd = Retrying([&] { return open(path.c_str(), O_WRONLY | create, 0666); });
  if (fd < 0 && errno == ELOOP) return WriteOpening{nullptr, Refused::kSymbolicLink};
  if (fd < 0 && (errno == ENXIO || errno == ENODEV)) {
    return WriteOpening{nullptr, Refused::kNotRegularFile};
  }
  if (fd < 0) Raise(errno);
  int error = 0;
  if (Retrying([&] { return fstat(fd, &st); }) != 0) error = errno;
  if (error != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    if (error != 0) Raise(error);
    return WriteOpening{nullptr, Refused::kNotRegularFile};
  }
  Block(fd);
  return WriteOpening{std::make_unique<PosixWriteFile>(fd), Refused::kNo};
}

bool PosixFileSystem::Exists(const std::string& name) {
  const std::string path = PathOf(name);
  struct stat st;
  return Retrying([&] { return lstat(path.c_str(), &st); }) == 0;
}

std::optional<FileId> PosixFileSystem::Identify(const std::string& name) {
  const std::string path = PathOf(name);
  struct stat st;
  if (Retrying([&] { return stat(path.c_str(), &st); }) != 0) {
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
  const int fd = Retrying([&] { return open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) Raise(errno);
  if (Retrying([&] { return flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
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
  DIR* dir = Retrying([&] { return opendir(folder_.c_str()); });
  if (dir == nullptr) Raise(errno);
  const auto fail = [&](int error) {
    closedir(dir);
    Raise(error);
  };
  for (;;) {
    // readdir gives NULL at the end and on a failure alike: errno tells.
    const struct dirent* entry = Retrying([&] { return readdir(dir); });
    if (entry == nullptr) {
      if (errno != 0) fail(errno);
      break;
    }
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool regular = entry->d_type == DT_REG;
    // A file system that gives no kind, and a link, whose file's kind is
    // asked: a link to nothing (or to itself) is no regular file, an entry
    // gone meanwhile no entry, and an entry that cannot be asked fails.
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      const std::string path = PathOf(name);
      struct stat st;
      if (Retrying([&] { return stat(path.c_str(), &st); }) == 0) {
        regular = S_ISREG(st.st_mode);
      } else if (errno == ENOENT || errno == ELOOP) {
        struct stat link;
        if (Retrying([&] { return lstat(path.c_str(), &link); }) != 0) {
          if (errno == ENOENT) continue;
          fail(errno);
        }
        regular = false;
      } else {
        fail(errno);
      }
    }
    entries.push_back(Entry{std::move(name), regular});
  }
  closedir(dir);
  return entries;
}

void PosixFileSystem::Remove(const std::string& name) {
  const std::string path = PathOf(name);
  if (Retrying([&] { return unlink(path.c_str()); }) != 0) {
    const int error = errno;
    Raise(error, error == ENOENT);
  }
}

void PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  const std::string from_path = PathOf(from), to_path = PathOf(to);
  if (Retrying([&] { return rename(from_path.c_str(), to_path.c_str()); }) != 0) Raise(errno);
  // The folder's new entry on the disk: without it a power loss may bring
  // back the old one, or none.
  const int dir = Retrying([&] { return open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (dir < 0) Raise(errno);
  const int synced = Retrying([&] { return fsync(dir); });
  const int error = errno;
  close(dir);
  // Some file systems cannot flush a folder, and say so: nothing is lost.
  if (synced != 0 && error != EINVAL && error != EROFS) Raise(error);
}

// Not tmpfile(3): it ignores TMPDIR, gives a stdio stream rather than a
// descriptor, and cannot say that a named file it fell back to was left.
std::unique_ptr<WriteFile> PosixFileSystem::OpenTemporary() {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = P_tmpdir;
  const int fd = Retrying([&] { return open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); });
  if (fd >= 0) return std::make_unique<PosixWriteFile>(fd);
  // A file system without unnamed files: a named one, unlinked at once, or
  // where that fails, at its close.
  std::string name = std::string(dir) + "/kep-check-XXXXXX";
  const int named = Retrying([&] { return mkostemp(name.data(), O_CLOEXEC); });
  if (named < 0) Raise(errno);
  if (Retrying([&] { return unlink(name.c_str()); }) == 0) name.clear();
  return std::make_unique<PosixWriteFile>(named, std::move(name));
}

}  // namespace kep
