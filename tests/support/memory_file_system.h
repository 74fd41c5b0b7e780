// An in-memory current directory, with failures that a test can inject.
#ifndef KEP_TESTS_SUPPORT_MEMORY_FILE_SYSTEM_H_
#define KEP_TESTS_SUPPORT_MEMORY_FILE_SYSTEM_H_

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/file_system.h"

namespace kep {

class MemoryFileSystem : public FileSystem {
 public:
  struct File {
    std::string bytes;
    std::uint64_t inode = 0;
    bool regular = true;     // false: a pipe or a device
    bool symlink = false;    // the name is a symbolic link to this file
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
  };

  // Files by name; a test fills and reads these directly. Two names may
  // share one file (a link).
  std::map<std::string, std::shared_ptr<File>> files;

  // A file holds at most this many bytes: a write past them puts in what
  // fits, as a full disk does, and the next fails "Disk full".
  std::size_t disk_limit = static_cast<std::size_t>(-1);
  // Called before every truncation; a number it gives (not 0) fails it.
  std::function<int()> on_truncate;
  // Closing a file written fails with this number (0: never).
  int failing_close_number = 0;
  // Identify fails with this number (0: never).
  int failing_identify_number = 0;
  // Listing the folder fails with this number (0: never).
  int failing_list_number = 0;
  // Called at every listing of the folder.
  std::function<void()> on_list;
  // Another process holds the folder's lock.
  bool locked_elsewhere = false;
  bool locked = false;
  // Called before every read of a file, and at every opening for reading,
  // with its name.
  std::function<void(const std::string&)> on_read;
  std::function<void(const std::string&)> on_open;
  // Reads of this file fail with this number (0: none), from this byte on.
  std::string failing_read_name;
  int failing_read_number = 0;
  std::size_t failing_read_from = 0;
  // Removing fails as though someone else had removed the file first.
  bool vanish_on_remove = false;
  // Files may be opened to be read beside (on another thread), and the
  // reads beside fail with this number (0: never) from this byte on. They
  // call no hooks, and nothing may change the file while they go on. Off,
  // as this file system is not made to be used on two threads at once.
  bool reads_beside = false;
  // How many files opened beside were read from (shared by copies).
  std::shared_ptr<std::atomic<int>> read_beside = std::make_shared<std::atomic<int>>(0);
  int failing_beside_number = 0;
  std::size_t failing_beside_from = 0;
  // The folder may be listed beside: the listing is of the folder as it is
  // when asked for, and fails as List would have then. Off, as above.
  bool lists_beside = false;
  // How many listings beside were asked for.
  int listings_beside = 0;

  void Put(const std::string& name, std::string bytes);
  // Name becomes a second name of the file of other (a hard link), or with
  // symbolic a symbolic link to it.
  void Link(const std::string& name, const std::string& other, bool symbolic = false);
  std::string Get(const std::string& name) const;
  bool Has(const std::string& name) const { return files.count(name) != 0; }

  // The names, in byte order.
  std::vector<std::string> ListNames() const;

  std::unique_ptr<ReadFile> OpenRead(const std::string& name) override;
  std::unique_ptr<ReadFile> OpenReadBeside(const std::string& name) override;
  WriteOpening OpenWrite(const std::string& name, bool only_new = false) override;
  bool Exists(const std::string& name) override { return Has(name); }
  std::optional<FileId> Identify(const std::string& name) override;
  FolderLock LockFolder() override;
  std::vector<Entry> List() override;
  std::function<std::vector<Entry>()> ListBeside() override;
  void Remove(const std::string& name) override;
  void Rename(const std::string& from, const std::string& to) override;
  // A file of no name, which the disk limit does not count. Made on any
  // thread: the reads beside keep lines in such files.
  std::unique_ptr<WriteFile> OpenTemporary() override;
  int temporaries = 0;  // made so far

 private:
  // The file a name reads, through a symbolic link; fails "File not found".
  std::shared_ptr<File> FileToRead(const std::string& name);

  // The next file's inode, taken also by OpenTemporary on other threads
  // (shared by copies).
  std::uint64_t NextInode();
  std::shared_ptr<std::mutex> inode_mutex_ = std::make_shared<std::mutex>();
  std::uint64_t next_inode_ = 1;
  std::map<std::string, std::string> symlink_targets_;
};

}  // namespace kep

#endif  // KEP_TESTS_SUPPORT_MEMORY_FILE_SYSTEM_H_
