#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "platform/file_system.h"
#include "platform/failure.h"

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

[[noreturn]] void Raise(DWORD error, bool opening_for_reading = false) {
  RaiseSystemFailure(FailureNumberForError(error, opening_for_reading), SystemWords(error));
}

std::uint64_t Join(DWORD high, DWORD low) { return static_cast<std::uint64_t>(high) << 32 | low; }

FileInfo InfoOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  FileInfo result;
  const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
  if (!GetFileInformationByHandle(handle, &info)) {
    // Pipes and devices have none of it.
    if (disk) Raise(GetLastError());
    result.regular = false;
    return result;
  }
  result.id = FileId{info.dwVolumeSerialNumber, Join(info.nFileIndexHigh, info.nFileIndexLow)};
  result.regular = disk && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  result.size = static_cast<std::int64_t>(Join(info.nFileSizeHigh, info.nFileSizeLow));
  // 100 ns ticks.
  result.modified_ns = static_cast<std::int64_t>(
      Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime) * 100);
  result.links = info.nNumberOfLinks;
  // The change time, which a write of the bytes and a time put back alike
  // move, is only in the basic information.
  FILE_BASIC_INFO basic{};
  if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    result.changed_ns = basic.ChangeTime.QuadPart * 100;
  }
  return result;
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
  explicit Win32ReadFile(HANDLE handle) : handle_(handle) {}
  ~Win32ReadFile() override { CloseHandle(handle_); }

  std::size_t Read(char* buffer, std::size_t capacity) override {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
    if (!::ReadFile(handle_, buffer, want, &got, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;  // the end
      Raise(error);
    }
    return got;
  }
  FileInfo Info() override { return InfoOf(handle_); }
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t capacity) override {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
    if (!::ReadFile(handle_, buffer, want, &got, &at)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) return 0;  // at or past the end
      Raise(error);
    }
    return got;
  }

 private:
  HANDLE handle_;
};

class Win32WriteFile : public WriteFile {
 public:
  explicit Win32WriteFile(HANDLE handle) : handle_(handle) {}
  ~Win32WriteFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  FileInfo Info() override { return InfoOf(handle_); }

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
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN)) Raise(GetLastError());
  }

  void Truncate() override {
    if (!SetEndOfFile(handle_)) Raise(GetLastError());
  }

  std::size_t WriteSome(const char* data, std::size_t size) override {
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::WriteFile(handle_, data, want, &put, nullptr)) Raise(GetLastError());
    // A write that took nothing and said nothing: the disk had no room.
    if (put == 0) Raise(ERROR_DISK_FULL);
    return put;
  }

  void Sync() override {
    if (!FlushFileBuffers(handle_)) Raise(GetLastError());
  }

  void Close() override {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) Raise(GetLastError());
  }

 private:
  HANDLE handle_;
};

class Win32FileSystem : public FileSystem {
 public:
  explicit Win32FileSystem(std::string folder) : folder_(std::move(folder)) {}
  ~Win32FileSystem() override {
    if (lock_ != nullptr) CloseHandle(lock_);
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
  std::optional<FileId> IdentifyPath(const std::string& path);
  // A name of the folder's as the system is given it.
  std::string PathOf(const std::string& name) const {
    const bool absolute = name.size() > 1 && (name[1] == ':' || (name[0] == '\\' && name[1] == '\\'));
    if (folder_ == "." || absolute) return name;
    const char last = folder_.back();
    return last == '/' || last == '\\' || last == ':' ? folder_ + name : folder_ + '\\' + name;
  }

  std::string folder_;
  HANDLE lock_ = nullptr;
};

}  // namespace

std::unique_ptr<FileSystem> MakeSystemFileSystem(const std::string& folder) {
  return std::make_unique<Win32FileSystem>(folder);
}

std::unique_ptr<ReadFile> Win32FileSystem::OpenRead(const std::string& name) {
  const std::string path = PathOf(name);
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, kShareReadWrite, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    Raise(IsDirectory(path) ? ERROR_DIRECTORY : error, true);
  }
  return std::make_unique<Win32ReadFile>(handle);
}

WriteOpening Win32FileSystem::OpenWrite(const std::string& name, bool only_new) {
  using Refused = WriteOpening::Refused;
  const std::string path = PathOf(name);
  // The link itself is opened, not the file it names, so that it can be
  // told and refused.
  const DWORD disposition = only_new ? CREATE_NEW : OPEN_ALWAYS;
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  // Read access is only wanted for the look at the tail before appending.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareReadWrite,
                              nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED &&
      !IsDirectory(path)) {
    handle = CreateFileA(path.c_str(), GENERIC_WRITE, kShareReadWrite, nullptr, disposition,
                         flags, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    Raise(IsDirectory(path) ? ERROR_DIRECTORY : error);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    CloseHandle(handle);
    return WriteOpening{nullptr, Refused::kSymbolicLink};
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return WriteOpening{nullptr, Refused::kNotRegularFile};
  }
  return WriteOpening{std::make_unique<Win32WriteFile>(handle), Refused::kNo};
}

// Exact: an entry of that very name, in that letter case (the file system
// itself ignores letter case; the caller looks for case variants itself).
bool Win32FileSystem::Exists(const std::string& name) {
  const std::string path = PathOf(name);
  if (name.find_first_of("/\\:") != std::string::npos) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileExA(path.c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return name == found.cFileName;
}

std::optional<FileId> Win32FileSystem::Identify(const std::string& name) { return IdentifyPath(PathOf(name)); }

std::optional<FileId> Win32FileSystem::IdentifyPath(const std::string& path) {
  HANDLE handle = CreateFileA(path.c_str(), 0, kShareReadWrite | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    Raise(error);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool told = GetFileInformationByHandle(handle, &info);
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!told) Raise(error);
  return FileId{info.dwVolumeSerialNumber, Join(info.nFileIndexHigh, info.nFileIndexLow)};
}

// The lock is a named mutex that stands for this folder (its volume and
// file index): the system drops it with the process, however that ends,
// and no lock file is made.
FolderLock Win32FileSystem::LockFolder() {
  if (lock_ != nullptr) return FolderLock::kTaken;
  const std::optional<FileId> folder = IdentifyPath(folder_);
  if (!folder) Raise(ERROR_PATH_NOT_FOUND);
  char name[96];
  std::snprintf(name, sizeof name, "Local\\kep-check-%016llx-%016llx",
                static_cast<unsigned long long>(folder->device),
                static_cast<unsigned long long>(folder->inode));
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
  if (mutex == nullptr) Raise(GetLastError());
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return FolderLock::kHeldElsewhere;
  }
  lock_ = mutex;
  return FolderLock::kTaken;
}

std::vector<FileSystem::Entry> Win32FileSystem::List() {
  std::vector<Entry> entries;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileExA(PathOf("*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                   nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return entries;
    Raise(error);
  }
  for (;;) {
    const std::string name = found.cFileName;
    const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (name != "." && name != "..") entries.push_back(Entry{name, !folder});
    if (!FindNextFileA(search, &found)) {
      // The end of the folder, or a failure to list it, which is no end.
      const DWORD error = GetLastError();
      FindClose(search);
      if (error != ERROR_NO_MORE_FILES) Raise(error);
      break;
    }
  }
  return entries;
}

void Win32FileSystem::Remove(const std::string& name) {
  if (!DeleteFileA(PathOf(name).c_str())) {
    const DWORD error = GetLastError();
    Raise(error, error == ERROR_FILE_NOT_FOUND);
  }
}

void Win32FileSystem::Rename(const std::string& from, const std::string& to) {
  // Written through: the call returns once the folder's new state is on
  // the disk.
  if (!MoveFileExA(PathOf(from).c_str(), PathOf(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Raise(GetLastError());
  }
}

std::unique_ptr<WriteFile> Win32FileSystem::OpenTemporary() {
  char folder[MAX_PATH + 1];
  char name[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length > sizeof folder) Raise(GetLastError());
  if (GetTempFileNameA(folder, "kep", 0, name) == 0) Raise(GetLastError());
  // Gone when the handle is closed, however the process ends.
  HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    DeleteFileA(name);
    Raise(error);
  }
  return std::make_unique<Win32WriteFile>(handle);
}

}  // namespace kep
