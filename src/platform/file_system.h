// The seam to the platform's files: system calls and the facts they give,
// nothing more. The program's rules about files (whole lines on a full
// disk, which files are refused, what a report says) live above it, in
// text/ and run/, so that they hold alike on every platform and on the
// in-memory file system of the tests and the fuzzer.
//
// Every call that fails raises a Failure through RaiseSystemFailure, with
// the failure number and the system's words; which file and which action
// are the caller's to add.
#ifndef KEP_PLATFORM_FILE_SYSTEM_H_
#define KEP_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/byte_source.h"

namespace kep {

// Tells whether two open files are the same file.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// What the system says of an open file.
struct FileInfo {
  FileId id;
  bool regular = true;             // not a pipe, a device, a socket
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;    // the time of the last change of its bytes
  std::uint64_t links = 1;         // names that the file has
  bool operator==(const FileInfo&) const = default;
};

// A file open for reading is the item reader's byte source. Opening it
// never waits (a FIFO with no writer opens at once).
class ReadFile : public ByteSource {
 public:
  virtual FileInfo Info() = 0;
};

class WriteFile {
 public:
  virtual ~WriteFile() = default;
  virtual FileInfo Info() = 0;
  // Up to count bytes from offset; fewer at the end of the file, none where
  // the file may not be read.
  virtual std::string ReadAt(std::int64_t offset, std::size_t count) = 0;
  // Where the next write goes (regular files only; else nothing).
  virtual void Seek(std::int64_t offset) = 0;
  // Cuts the file at the current position (regular files only).
  virtual void Truncate() = 0;
  // Writes some of the bytes, at least one, and gives how many; a write
  // that takes none fails.
  virtual std::size_t WriteSome(const char* data, std::size_t size) = 0;
  // Reports what the file system only tells at the close.
  virtual void Close() = 0;
};

// Writes all of the bytes with WriteSome; done counts those that went,
// also when a failure stops it.
inline void WriteAll(WriteFile& file, const char* data, std::size_t size, std::size_t& done) {
  while (done < size) done += file.WriteSome(data + done, size - done);
}

// How the folder's lock went.
enum class FolderLock {
  kTaken,         // held until the file system is gone, or the process ends
  kHeldElsewhere, // another process holds it
  kUnsupported,   // the file system has no locks
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Fails "File not found" when the name names nothing. A folder cannot be
  // opened.
  virtual std::unique_ptr<ReadFile> OpenRead(const std::string& name) = 0;
  // Opens for writing at offset 0, never through a symbolic link: nullptr
  // when the name is one. An existing file keeps its content; a missing one
  // is created, and with only_new an existing name fails.
  virtual std::unique_ptr<WriteFile> OpenWrite(const std::string& name,
                                               bool only_new = false) = 0;
  // Whether an entry of exactly that name exists.
  virtual bool Exists(const std::string& name) = 0;
  // The identity of the file that name stands for (links followed), or
  // nothing when there is none; any other failure is raised.
  virtual std::optional<FileId> Identify(const std::string& name) = 0;
  // The current directory's lock.
  virtual FolderLock LockFolder() = 0;
  // The names of the current directory's entries, in the order the system
  // gives them; with whether each is a regular file (links followed).
  struct Entry {
    std::string name;
    bool regular = false;
  };
  virtual std::vector<Entry> List() = 0;
  virtual void Remove(const std::string& name) = 0;
  // Replaces to by from in one step (a link named to is replaced, not
  // followed).
  virtual void Rename(const std::string& from, const std::string& to) = 0;
  // A new empty file of the system's temporary folder that has no name
  // (or loses it when closed), for the program's own use: never one of the
  // current directory. Read back with ReadAt.
  virtual std::unique_ptr<WriteFile> OpenTemporary() = 0;
  // The file opened once more, to be read on another thread while this
  // file system goes on being used on the first: nullptr where it cannot
  // be read so. Fails as OpenRead does.
  virtual std::unique_ptr<ReadFile> OpenReadBeside(const std::string& /*name*/) { return nullptr; }
  // A listing of the current directory to be taken on another thread
  // while this file system goes on being used on the first: a call that
  // lists as List does, the directory as it is at some moment from now on;
  // empty where the directory cannot be listed so.
  virtual std::function<std::vector<Entry>()> ListBeside() { return {}; }
};

// The platform's file system of the current directory.
std::unique_ptr<FileSystem> MakeSystemFileSystem();

}  // namespace kep

#endif  // KEP_PLATFORM_FILE_SYSTEM_H_
