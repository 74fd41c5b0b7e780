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

#include <algorithm>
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
  // The time of the last change of the file itself (its bytes, or what the
  // system keeps of it: a time put back, a rename), where the system keeps
  // one; else 0.
  std::int64_t changed_ns = 0;
  std::uint64_t links = 1;         // names that the file has
  bool operator==(const FileInfo&) const = default;
};

// A file open for reading is the item reader's byte source. Opening it
// never waits (a FIFO with no writer opens at once).
class ReadFile : public ByteSource {
 public:
  virtual FileInfo Info() = 0;
  // Up to capacity bytes from offset into buffer, 0 only at the end. Many
  // threads may read one file so at once; a file read so is read only so
  // (where Read would go on is not kept).
  virtual std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t capacity) = 0;
};

// The bytes of an open file from an offset on, read where they are: one
// of many byte sources over one file, each on a thread of its own. With a
// step, no read goes past a multiple of it: the reads take the pieces that
// reads of step bytes from the file's start take.
class ReadFrom : public ByteSource {
 public:
  ReadFrom(ReadFile& file, std::int64_t offset, std::int64_t step = 0)
      : file_(file), next_(offset), step_(step) {}
  std::size_t Read(char* buffer, std::size_t capacity) override {
    if (step_ > 0) capacity = std::min(capacity, static_cast<std::size_t>(step_ - next_ % step_));
    const std::size_t got = file_.ReadAt(next_, buffer, capacity);
    next_ += static_cast<std::int64_t>(got);
    return got;
  }

 private:
  ReadFile& file_;
  std::int64_t next_;
  std::int64_t step_;
};

// What writes of whole lines to a file gather before they are written:
// writes of 64 KiB, each ending inside a page of the file, had ext4 take
// the file's memory a page at a time, at about 1.4 times the cost of
// writes of this size.
inline constexpr std::size_t kFileWriteSize = std::size_t{1} << 18;

class WriteFile {
 public:
  virtual ~WriteFile() = default;
  virtual FileInfo Info() = 0;
  // Up to count bytes from offset; fewer at the end of the file, none where
  // the file may not be read.
  virtual std::string ReadAt(std::int64_t offset, std::size_t count) = 0;
  // Where the next write goes.
  virtual void Seek(std::int64_t offset) = 0;
  // Cuts the file at the current position.
  virtual void Truncate() = 0;
  // Writes some of the bytes, at least one, and gives how many; a write
  // that takes none fails.
  virtual std::size_t WriteSome(const char* data, std::size_t size) = 0;
  // Asks the system to put what was written on the disk, so that a power
  // loss after it keeps it.
  virtual void Sync() = 0;
  // Reports what the file system only tells at the close.
  virtual void Close() = 0;
};

// A name opened for writing, or why it was not: it is a symbolic link, or
// something other than a regular file (a device, a FIFO, a socket), which
// is then neither opened nor written.
struct WriteOpening {
  enum class Refused { kNo, kSymbolicLink, kNotRegularFile };
  std::unique_ptr<WriteFile> file;  // null when refused
  Refused refused = Refused::kNo;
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
  // Opens a regular file for writing at offset 0, never through a symbolic
  // link, and never waiting: a name that is a link or no regular file is
  // refused. An existing file keeps its content; a missing one is created,
  // and with only_new an existing name fails.
  virtual WriteOpening OpenWrite(const std::string& name, bool only_new = false) = 0;
  // Whether an entry of exactly that name exists.
  virtual bool Exists(const std::string& name) = 0;
  // The identity of the file that name stands for (links followed), or
  // nothing when there is none; any other failure is raised.
  virtual std::optional<FileId> Identify(const std::string& name) = 0;
  // The current directory's lock.
  virtual FolderLock LockFolder() = 0;
  // The names of the current directory's entries, in the order the system
  // gives them; with whether each is a regular file (links followed; an
  // entry whose kind cannot be told fails the listing).
  struct Entry {
    std::string name;
    bool regular = false;
  };
  virtual std::vector<Entry> List() = 0;
  virtual void Remove(const std::string& name) = 0;
  // Replaces to by from in one step (a link named to is replaced, not
  // followed), and asks the system to put the folder's new state on the
  // disk.
  virtual void Rename(const std::string& from, const std::string& to) = 0;
  // A new empty file of the system's temporary folder that has no name
  // (or loses it at its Close, or when it is destroyed), for the program's
  // own use: never one of the current directory. Read back with ReadAt.
  // Its Close fails where it kept a name it could not lose.
  virtual std::unique_ptr<WriteFile> OpenTemporary() = 0;
  // The file opened once more, to be read on another thread while this
  // file system goes on being used on the first: nullptr where it cannot
  // be read so. Fails as OpenRead does. The system's file systems open a
  // handle of their own on every call, and so may be read beside; a file
  // system that may be used on one thread only says no here.
  virtual std::unique_ptr<ReadFile> OpenReadBeside(const std::string& name) {
    return OpenRead(name);
  }
  // A listing of the current directory to be taken on another thread
  // while this file system goes on being used on the first: a call that
  // lists as List does, the directory as it is at some moment from now on;
  // empty where the directory cannot be listed so. As OpenReadBeside, the
  // system's file systems may.
  virtual std::function<std::vector<Entry>()> ListBeside() {
    return [this] { return List(); };
  }
};

// The platform's file system of a folder (the current directory, or the
// folder given): every name is taken in it.
std::unique_ptr<FileSystem> MakeSystemFileSystem(const std::string& folder = ".");

}  // namespace kep

#endif  // KEP_PLATFORM_FILE_SYSTEM_H_
