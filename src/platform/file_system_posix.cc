#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/failure.h"

namespace kep {
namespace {

int FailureNumberForErrno(int error, bool opening_for_reading);

// Where the failure number loses what the system said, the system's words go
// along as the detail.
[[noreturn]] void Raise(int error, const char* action, const std::string& name,
                        bool opening_for_reading = false) {
  int number = FailureNumberForErrno(error, opening_for_reading);
  std::string detail;
  if (number == kPathFileAccessError || number == kPermissionDenied ||
      number == kPathNotFound) {
    detail = std::strerror(error);
  }
  throw Failure(number, action, name, detail);
}

class PosixReadFile : public ReadFile {
 public:
  PosixReadFile(int fd, std::string name, FileId id)
      : fd_(fd), name_(std::move(name)), id_(id) {}
  ~PosixReadFile() override { close(fd_); }

  std::size_t Read(char* buffer, std::size_t capacity) override {
    for (;;) {
      ssize_t got = read(fd_, buffer, capacity);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) Raise(errno, "reading", name_);
    }
  }
  FileId Id() const override { return id_; }

 private:
  int fd_;
  std::string name_;
  FileId id_;
};

class PosixWriteFile : public WriteFile {
 public:
  PosixWriteFile(int fd, std::string name, FileId id, bool regular)
      : fd_(fd), name_(std::move(name)), id_(id), regular_(regular) {}
  ~PosixWriteFile() override {
    if (fd_ >= 0) close(fd_);
  }

  std::int64_t Size() override {
    struct stat st;
    if (fstat(fd_, &st) != 0) Raise(errno, "opening", name_);
    return regular_ ? static_cast<std::int64_t>(st.st_size) : 0;
  }

  std::string ReadAt(std::int64_t offset, std::size_t count) override {
    std::string bytes(count, '\0');
    ssize_t got = pread(fd_, bytes.data(), count, static_cast<off_t>(offset));
    // A file that may be written but not read has no Ctrl-Z to be found.
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
  }

  void Seek(std::int64_t offset) override {
    if (regular_ && lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
      Raise(errno, "opening", name_);
    }
  }

  void Truncate() override {
    if (!regular_) return;
    off_t at = lseek(fd_, 0, SEEK_CUR);
    if (at < 0 || ftruncate(fd_, at) != 0) Raise(errno, "writing", name_);
  }

  void Write(const char* data, std::size_t size) override {
    off_t start = regular_ ? lseek(fd_, 0, SEEK_CUR) : 0;
    std::size_t done = 0;
    while (done < size) {
      ssize_t put = write(fd_, data + done, size - done);
      if (put > 0) {
        done += static_cast<std::size_t>(put);
        continue;
      }
      if (put < 0 && errno == EINTR) continue;
      int error = put < 0 ? errno : ENOSPC;
      // Whole lines only: of the part of this write that reached the file,
      // the last unfinished line is taken back where the file had only grown.
      if (regular_ && done > 0 && start >= 0) {
        const off_t kept = start + static_cast<off_t>(KeptOfPartialWrite(data, done));
        struct stat st;
        if (fstat(fd_, &st) == 0 && st.st_size == start + static_cast<off_t>(done) &&
            ftruncate(fd_, kept) == 0) {
          lseek(fd_, kept, SEEK_SET);
        }
      }
      Raise(error, "writing", name_);
    }
  }

  void Close() override {
    int fd = fd_;
    fd_ = -1;
    // Some file systems tell of a full disk only here.
    if (close(fd) != 0 && errno != EINTR) Raise(errno, "closing", name_);
  }

  FileId Id() const override { return id_; }

 private:
  int fd_;
  std::string name_;
  FileId id_;
  bool regular_;
};

// Tells a missing directory in the name from a missing file.
bool DirectoryMissing(const std::string& name) {
  size_t slash = name.rfind('/');
  if (slash == std::string::npos) return false;
  std::string dir = slash == 0 ? "/" : name.substr(0, slash);
  struct stat st;
  return stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}

class PosixFileSystem : public FileSystem {
 public:
  ~PosixFileSystem() override {
    if (lock_fd_ >= 0) close(lock_fd_);
  }
  std::unique_ptr<ReadFile> OpenRead(const std::string& name) override;
  std::unique_ptr<WriteFile> OpenWrite(const std::string& name) override;
  bool Exists(const std::string& name) override;
  std::optional<FileId> Identify(const std::string& name) override;
  void LockFolder() override;
  std::vector<std::string> ListNames() override;
  void Remove(const std::string& name) override;

 private:
  int lock_fd_ = -1;
};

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

}  // namespace

std::unique_ptr<FileSystem> MakeSystemFileSystem() {
  return std::make_unique<PosixFileSystem>();
}

std::unique_ptr<ReadFile> PosixFileSystem::OpenRead(const std::string& name) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    if (error == ENOENT && DirectoryMissing(name)) error = ENOTDIR;
    Raise(error, "opening", name, true);
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(fd);
    Raise(error, "opening", name);
  }
  return std::make_unique<PosixReadFile>(
      fd, name, FileId{static_cast<std::uint64_t>(st.st_dev),
                       static_cast<std::uint64_t>(st.st_ino)});
}

std::unique_ptr<WriteFile> PosixFileSystem::OpenWrite(const std::string& name) {
  // Read access is only wanted for the look at the tail before appending.
  int fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EACCES) {
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  }
  if (fd < 0) Raise(errno, "opening", name);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int error = errno;
    close(fd);
    Raise(error, "opening", name);
  }
  return std::make_unique<PosixWriteFile>(
      fd, name,
      FileId{static_cast<std::uint64_t>(st.st_dev),
             static_cast<std::uint64_t>(st.st_ino)},
      S_ISREG(st.st_mode));
}

bool PosixFileSystem::Exists(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0;
}

std::optional<FileId> PosixFileSystem::Identify(const std::string& name) {
  struct stat st;
  if (stat(name.c_str(), &st) != 0) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The lock is the folder's own: flock on the directory, which the system
// drops with the last descriptor, so a killed run leaves nothing behind and
// no lock file is made.
void PosixFileSystem::LockFolder() {
  if (lock_fd_ >= 0) return;
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Raise(errno, "locking", ".");
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) {
      RaiseFolderInUse();
    }
    // A file system without locks: the run goes on unguarded.
    if (error == ENOLCK || error == EINVAL || error == ENOTSUP) return;
    Raise(error, "locking", ".");
  }
  lock_fd_ = fd;
}

std::vector<std::string> PosixFileSystem::ListNames() {
  std::vector<std::string> names;
  DIR* dir = opendir(".");
  if (dir == nullptr) Raise(errno, "listing", ".");
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

void PosixFileSystem::Remove(const std::string& name) {
  if (unlink(name.c_str()) != 0) {
    int error = errno;
    Raise(error, "deleting", name, error == ENOENT);
  }
}

}  // namespace kep
