// The seam to the platform's files. Everything above it is pure and can run
// on an in-memory file system in tests and in the fuzzer.
#ifndef KEP_PLATFORM_FILE_SYSTEM_H_
#define KEP_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/byte_source.h"
#include "text/failure.h"

namespace kep {

// Tells whether two open files are the same file.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// Every call that fails throws a Failure with its FailureNumber and the
// file's name.
//
// A file open for reading is the item reader's byte source.
class ReadFile : public ByteSource {
 public:
  virtual FileId Id() const = 0;
};

class WriteFile {
 public:
  virtual ~WriteFile() = default;
  virtual std::int64_t Size() = 0;
  // Up to count bytes from offset; fewer at the end of the file.
  virtual std::string ReadAt(std::int64_t offset, std::size_t count) = 0;
  // Where the next Write goes.
  virtual void Seek(std::int64_t offset) = 0;
  // Cuts the file at the current position (regular files only).
  virtual void Truncate() = 0;
  // All of the bytes, or a failure. The bytes are whole lines: when only a
  // part of them reached a regular file that had only grown, the file is
  // cut back to the end of the last whole line in that part
  // (KeptOfPartialWrite), so that it always ends in whole lines.
  virtual void Write(const char* data, std::size_t size) = 0;
  // Reports what the file system only tells at the close.
  virtual void Close() = 0;
  virtual FileId Id() const = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Fails "File not found" when the name names nothing.
  virtual std::unique_ptr<ReadFile> OpenRead(const std::string& name) = 0;
  // Opens for writing at offset 0, creating a missing file; an existing
  // file keeps its content.
  virtual std::unique_ptr<WriteFile> OpenWrite(const std::string& name) = 0;
  virtual bool Exists(const std::string& name) = 0;
  // The identity of the file that name stands for (links followed), or
  // nothing when there is none.
  virtual std::optional<FileId> Identify(const std::string& name) = 0;
  // Takes the current directory's lock, held until this file system is
  // gone (or the process ends, however it ends). Fails "Permission denied"
  // when another process holds it.
  virtual void LockFolder() = 0;
  // The names of the current directory's entries, in byte order.
  virtual std::vector<std::string> ListNames() = 0;
  virtual void Remove(const std::string& name) = 0;
};

// Of the first done bytes of a write of whole lines that reached the file,
// the bytes up to the end of the last whole line.
inline std::size_t KeptOfPartialWrite(const char* data, std::size_t done) {
  const std::size_t lf = std::string_view(data, done).rfind('\n');
  return lf == std::string_view::npos ? 0 : lf + 1;
}

// How LockFolder fails when another run holds the folder.
[[noreturn]] inline void RaiseFolderInUse() {
  throw Failure(kPermissionDenied, "locking", "this folder",
                "another kep-check is running in this folder");
}

// The platform's file system of the current directory.
std::unique_ptr<FileSystem> MakeSystemFileSystem();

}  // namespace kep

#endif  // KEP_PLATFORM_FILE_SYSTEM_H_
