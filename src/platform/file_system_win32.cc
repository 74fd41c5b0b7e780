#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "platform/file_system.h"
#include "text/failure.h"

namespace kep {
namespace {

// The system's own words for an error, without the full stop and line end
// that FormatMessage puts after them.
std::string SystemWords(DWORD error) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text),
      0, nullptr);
  std::string words = length > 0 && text != nullptr ? std::string(text, length) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!words.empty() && (words.back() == '\r' || words.back() == '\n' ||
                            words.back() == '.' || words.back() == ' ')) {
    words.pop_back();
  }
  if (words.empty()) {
    char number[32];
    std::snprintf(number, sizeof number, "system error %lu", static_cast<unsigned long>(error));
    words = number;
  }
  return words;
}

// The failure number for a system error met while working on a file.
int FailureNumberForError(DWORD error, bool opening_for_reading) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return opening_for_reading ? kFileNotFound : kPathNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return kPathNotFound;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return kPermissionDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return kDiskFull;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kTooManyFiles;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kOutOfMemory;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return kBadFileName;
    default:  // access denied, a folder where a file should be, and the rest
      return kPathFileAccessError;
  }
}

// Where the failure number loses what the system said, the system's words go
// along as the detail.
[[noreturn]] void Raise(DWORD error, const char* action, const std::string& name,
                        bool opening_for_reading = false) {
  const int number = FailureNumberForError(error, opening_for_reading);
  std::string detail;
  if (number == kPathFileAccessError || number == kPermissionDenied ||
      number == kPathNotFound) {
    detail = SystemWords(error);
  }
  throw Failure(number, action, name, detail);
}

FileId IdOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return FileId{};
  return FileId{info.dwVolumeSerialNumber,
                static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

bool IsDirectory(const std::string& name) {
  const DWORD attributes = GetFileAttributesA(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Files are opened so that others may read and write them too: whether the
// program has the same file open twice is told by its identity instead.
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

class Win32ReadFile : public ReadFile {
 public:
  Win32ReadFile(HANDLE handle, std::string name)
      : handle_(handle), name_(std::move(name)), id_(IdOf(handle)) {}
  ~Win32ReadFile() override { CloseHandle(handle_); }

  std::size_t Read(char* buffer, std::size_t capacity) override {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
    if (!::ReadFile(handle_, buffer, want, &got, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;  // the end
      Raise(error, "reading", name_);
    }
    return got;
  }
  FileId Id() const override { return id_; }

 private:
  HANDLE handle_;
  std::string name_;
  FileId id_;
};

class Win32WriteFile : public WriteFile {
 public:
  Win32WriteFile(HANDLE handle, std::string name, bool regular)
      : handle_(handle), name_(std::move(name)), id_(IdOf(handle)), regular_(regular) {}
  ~Win32WriteFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  std::int64_t Size() override {
    if (!regular_) return 0;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size)) Raise(GetLastError(), "opening", name_);
    return size.QuadPart;
  }

  std::string ReadAt(std::int64_t offset, std::size_t count) override {
    std::string bytes(count, '\0');
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    // A file that may be written but not read has no Ctrl-Z to be found.
    if (!::ReadFile(handle_, bytes.data(), static_cast<DWORD>(count), &got, &at)) got = 0;
    bytes.resize(got);
    return bytes;
  }

  void Seek(std::int64_t offset) override {
    if (!regular_) return;
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN)) Raise(GetLastError(), "opening", name_);
  }

  void Truncate() override {
    if (regular_ && !SetEndOfFile(handle_)) Raise(GetLastError(), "writing", name_);
  }

  void Write(const char* data, std::size_t size) override {
    const std::int64_t start = regular_ ? Position() : 0;
    std::size_t done = 0;
    while (done < size) {
      DWORD put = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
      if (::WriteFile(handle_, data + done, want, &put, nullptr) && put > 0) {
        done += put;
        continue;
      }
      const DWORD error = put == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL
                                                                      : GetLastError();
      // Whole lines only: of the part of this write that reached the file,
      // the last unfinished line is taken back where the file had only grown.
      if (regular_ && done > 0 && start >= 0 &&
          Size() == start + static_cast<std::int64_t>(done)) {
        Seek(start + static_cast<std::int64_t>(KeptOfPartialWrite(data, done)));
        SetEndOfFile(handle_);
      }
      Raise(error, "writing", name_);
    }
  }

  void Close() override {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) Raise(GetLastError(), "closing", name_);
  }

  FileId Id() const override { return id_; }

 private:
  std::int64_t Position() {
    LARGE_INTEGER zero{}, at{};
    return SetFilePointerEx(handle_, zero, &at, FILE_CURRENT) ? at.QuadPart : -1;
  }

  HANDLE handle_;
  std::string name_;
  FileId id_;
  bool regular_;
};

class Win32FileSystem : public FileSystem {
 public:
  ~Win32FileSystem() override {
    if (lock_ != nullptr) CloseHandle(lock_);
  }
  std::unique_ptr<ReadFile> OpenRead(const std::string& name) override;
  std::unique_ptr<WriteFile> OpenWrite(const std::string& name) override;
  bool Exists(const std::string& name) override;
  std::optional<FileId> Identify(const std::string& name) override;
  void LockFolder() override;
  std::vector<std::string> ListNames() override;
  void Remove(const std::string& name) override;

 private:
  HANDLE lock_ = nullptr;
};

}  // namespace

std::unique_ptr<FileSystem> MakeSystemFileSystem() {
  return std::make_unique<Win32FileSystem>();
}

std::unique_ptr<ReadFile> Win32FileSystem::OpenRead(const std::string& name) {
  HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ, kShareReadWrite, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    Raise(IsDirectory(name) ? ERROR_DIRECTORY : error, "opening", name, true);
  }
  return std::make_unique<Win32ReadFile>(handle, name);
}

std::unique_ptr<WriteFile> Win32FileSystem::OpenWrite(const std::string& name) {
  // Read access is only wanted for the look at the tail before appending.
  HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareReadWrite,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED &&
      !IsDirectory(name)) {
    handle = CreateFileA(name.c_str(), GENERIC_WRITE, kShareReadWrite, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    Raise(IsDirectory(name) ? ERROR_DIRECTORY : error, "opening", name);
  }
  const bool regular = GetFileType(handle) == FILE_TYPE_DISK;
  return std::make_unique<Win32WriteFile>(handle, name, regular);
}

// Exact: an entry of that very name, in that letter case (the file system
// itself ignores letter case; the caller looks for case variants itself).
bool Win32FileSystem::Exists(const std::string& name) {
  if (name.find_first_of("/\\:") != std::string::npos) {
    return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileExA(name.c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return name == found.cFileName;
}

std::optional<FileId> Win32FileSystem::Identify(const std::string& name) {
  HANDLE handle = CreateFileA(name.c_str(), 0, kShareReadWrite | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  const FileId id = IdOf(handle);
  CloseHandle(handle);
  return id;
}

// The lock is a named mutex that stands for this folder (its volume and
// file index): the system drops it with the process, however that ends,
// and no lock file is made.
void Win32FileSystem::LockFolder() {
  if (lock_ != nullptr) return;
  const std::optional<FileId> folder = Identify(".");
  if (!folder) Raise(GetLastError(), "locking", ".");
  char name[96];
  std::snprintf(name, sizeof name, "Local\\kep-check-%016llx-%016llx",
                static_cast<unsigned long long>(folder->device),
                static_cast<unsigned long long>(folder->inode));
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
  if (mutex == nullptr) Raise(GetLastError(), "locking", ".");
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    RaiseFolderInUse();
  }
  lock_ = mutex;
}

std::vector<std::string> Win32FileSystem::ListNames() {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileExA("*", FindExInfoBasic, &found, FindExSearchNameMatch,
                                   nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return names;
    Raise(error, "listing", ".");
  }
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

void Win32FileSystem::Remove(const std::string& name) {
  if (!DeleteFileA(name.c_str())) {
    const DWORD error = GetLastError();
    Raise(error, "deleting", name, error == ERROR_FILE_NOT_FOUND);
  }
}

}  // namespace kep
