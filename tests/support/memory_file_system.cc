/*
 * Keeps a folder in a map from names to shared File objects, and opens readers and writers that
 * work directly on those objects. A write therefore shows in the map at once, and an open file
 * outlives the removal of its name. Readers and writers also hold a reference to the file system,
 * whose limits and hooks they consult at each call, so it must outlive them. Injected errors leave
 * as exceptions, mostly before the operation has changed anything.
 */
#include "support/memory_file_system.h"

#include <algorithm>
#include <cstring>

#include "platform/failure.h"

namespace kep {
namespace {

FileInfo InfoOf(const MemoryFileSystem::File& file) {
  FileInfo info;
  // The first half of the id is the same for all files, so the inode alone tells them apart.
  // Identify builds its ids the same way, and the two must stay comparable.
  info.id = FileId{1, file.inode};
  info.regular = file.regular;
  info.size = static_cast<std::int64_t>(file.bytes.size());
  info.modified_ns = file.modified_ns;
  info.changed_ns = file.changed_ns;
  return info;
}

class MemoryReadFile : public ReadFile {
 public:
  // Reads fail with failing_number from byte failing_from on; a read
  // beside calls no hooks.
  MemoryReadFile(std::shared_ptr<MemoryFileSystem::File> file, std::string name,
                 int failing_number, const MemoryFileSystem& fs, bool beside = false,
                 std::size_t failing_from = 0)
      : file_(std::move(file)),
        name_(std::move(name)),
        failing_(failing_number),
        failing_from_(failing_from),
        fs_(fs),
        beside_(beside) {}

  std::size_t Read(char* buffer, std::size_t capacity) override {
    // Counts at position 0, so later pieces of the same file add nothing. A direct ReadAt is not
    // counted.
    if (beside_ && at_ == 0) ++*fs_.read_beside;
    const std::size_t n = ReadAt(static_cast<std::int64_t>(at_), buffer, capacity);
    at_ += n;
    return n;
  }
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t capacity) override {
    // The hook runs before the size is looked at, so a change it makes to the file is seen by this
    // very read.
    if (!beside_ && fs_.on_read) fs_.on_read(name_);
    const auto at = static_cast<std::size_t>(offset);
    // Only the offset where a read starts is compared: with failing_from_ at 10, a read from 0
    // succeeds and one from 10 throws.
    if (failing_ != 0 && at >= failing_from_) throw Failure(failing_);
    // Short reads on purpose: the reader must not rely on full buffers.
    const std::size_t left = file_->bytes.size() > at ? file_->bytes.size() - at : 0;
    // With 10000 bytes and a capacity of 8192, successive reads give 4093, 4093 and 1814 bytes,
    // then 0 at the end.
    const std::size_t n = std::min({capacity, left, std::size_t{4093}});
    std::memcpy(buffer, file_->bytes.data() + at, n);
    return n;
  }
  FileInfo Info() override { return InfoOf(*file_); }

 private:
  std::shared_ptr<MemoryFileSystem::File> file_;
  std::string name_;
  int failing_;
  std::size_t failing_from_;
  const MemoryFileSystem& fs_;
  bool beside_;
  std::size_t at_ = 0;
};

class MemoryWriteFile : public WriteFile {
 public:
  MemoryWriteFile(std::shared_ptr<MemoryFileSystem::File> file, const MemoryFileSystem& fs,
                  bool limited = true)
      : file_(std::move(file)), fs_(fs), limited_(limited) {}

  FileInfo Info() override {
    FileInfo info = InfoOf(*file_);
    // Counts the names that share this File object. A symbolic link has an object of its own and
    // is not counted, and a temporary file has 0 links.
    info.links = static_cast<std::uint64_t>(
        std::count_if(fs_.files.begin(), fs_.files.end(),
                      [&](const auto& entry) { return entry.second == file_; }));
    return info;
  }
  std::string ReadAt(std::int64_t offset, std::size_t count) override {
    // Gives fewer than count bytes near the end; an offset beyond the end makes substr throw
    // std::out_of_range.
    return file_->bytes.substr(static_cast<std::size_t>(offset), count);
  }
  void Seek(std::int64_t offset) override { at_ = static_cast<std::size_t>(offset); }
  void Truncate() override {
    // Asked before the resize, so a refused truncation leaves the bytes as they were.
    if (fs_.on_truncate) {
      if (const int number = fs_.on_truncate()) throw Failure(number);
    }
    // Cuts at the current position, so the caller seeks first; a position past the end lengthens
    // the file with NULs instead.
    file_->bytes.resize(at_);
  }
  // What fits below the disk limit, as a full disk takes it; nothing fits:
  // "Disk full".
  std::size_t WriteSome(const char* data, std::size_t size) override {
    const std::size_t limit = limited_ ? fs_.disk_limit : static_cast<std::size_t>(-1);
    // With a limit of 10 and the position at 8, a write of 5 bytes takes 2; the next starts at 10,
    // where nothing fits, and throws.
    const std::size_t fits = limit > at_ ? std::min(size, limit - at_) : 0;
    if (fits == 0) throw Failure(kDiskFull);
    // Only ever grows the file: overwriting its middle keeps the bytes after the written part.
    if (file_->bytes.size() < at_ + fits) file_->bytes.resize(at_ + fits);
    std::memcpy(file_->bytes.data() + at_, data, fits);
    at_ += fits;
    return fits;
  }
  void Sync() override {}
  void Close() override {
    if (limited_ && fs_.failing_close_number != 0) throw Failure(fs_.failing_close_number);
  }

 private:
  std::shared_ptr<MemoryFileSystem::File> file_;
  const MemoryFileSystem& fs_;
  bool limited_;
  std::size_t at_ = 0;
};

}  // namespace

std::uint64_t MemoryFileSystem::NextInode() {
  const std::lock_guard<std::mutex> lock(*inode_mutex_);
  return next_inode_++;
}

// An existing name gets a new File with a new inode. Other hard links and files already open keep
// the old one.
void MemoryFileSystem::Put(const std::string& name, std::string bytes) {
  auto file = std::make_shared<File>();
  file->bytes = std::move(bytes);
  file->inode = NextInode();
  files[name] = std::move(file);
}

void MemoryFileSystem::Link(const std::string& name, const std::string& other, bool symbolic) {
  if (!symbolic) {
    files[name] = files.at(other);
    return;
  }
  // A link of its own that stands for the other file's bytes.
  auto link = std::make_shared<File>(*files.at(other));
  link->symlink = true;
  files[name] = link;
  symlink_targets_[name] = other;
}

// A missing name and an empty file both give an empty string; Has tells them apart.
std::string MemoryFileSystem::Get(const std::string& name) const {
  auto it = files.find(name);
  return it == files.end() ? std::string() : it->second->bytes;
}

std::vector<std::string> MemoryFileSystem::ListNames() const {
  std::vector<std::string> names;
  for (const auto& [name, file] : files) names.push_back(name);
  return names;
}

std::shared_ptr<MemoryFileSystem::File> MemoryFileSystem::FileToRead(const std::string& name) {
  auto it = files.find(name);
  if (it == files.end()) throw Failure(kFileNotFound);
  if (it->second->symlink) return files.at(symlink_targets_.at(name));
  return it->second;
}

std::unique_ptr<ReadFile> MemoryFileSystem::OpenRead(const std::string& name) {
  // Runs before the lookup, so the hook can still add, replace or remove the file about to be
  // opened.
  if (on_open) on_open(name);
  return std::make_unique<MemoryReadFile>(
      FileToRead(name), name, name == failing_read_name ? failing_read_number : 0, *this, false,
      failing_read_from);
}

std::unique_ptr<ReadFile> MemoryFileSystem::OpenReadBeside(const std::string& name) {
  // Null tells the caller that reading beside is not available.
  if (!reads_beside) return nullptr;
  return std::make_unique<MemoryReadFile>(FileToRead(name), name, failing_beside_number, *this,
                                          true, failing_beside_from);
}

WriteOpening MemoryFileSystem::OpenWrite(const std::string& name, bool only_new) {
  using Refused = WriteOpening::Refused;
  // The refusals come before the only_new check, so a symbolic link is reported as one even when a
  // new file was demanded.
  if (Has(name) && files[name]->symlink) return WriteOpening{nullptr, Refused::kSymbolicLink};
  if (Has(name) && !files[name]->regular) return WriteOpening{nullptr, Refused::kNotRegularFile};
  if (Has(name) && only_new) RaiseSystemFailure(kPathFileAccessError, "File exists");
  if (!Has(name)) Put(name, "");
  // Existing bytes stay until the caller truncates; writing starts at offset 0.
  return WriteOpening{std::make_unique<MemoryWriteFile>(files[name], *this), Refused::kNo};
}

std::optional<FileId> MemoryFileSystem::Identify(const std::string& name) {
  if (failing_identify_number != 0) RaiseSystemFailure(failing_identify_number, "I/O error");
  auto it = files.find(name);
  if (it == files.end()) return std::nullopt;
  // Follows the link, so it and its target give equal ids.
  if (it->second->symlink) return Identify(symlink_targets_.at(name));
  return FileId{1, it->second->inode};
}

FolderLock MemoryFileSystem::LockFolder() {
  if (locked_elsewhere) return FolderLock::kHeldElsewhere;
  locked = true;
  return FolderLock::kTaken;
}

std::vector<FileSystem::Entry> MemoryFileSystem::List() {
  if (on_list) on_list();
  if (failing_list_number != 0) RaiseSystemFailure(failing_list_number, "I/O error");
  // In reverse byte order: the program may not count on any order.
  std::vector<Entry> entries;
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    entries.push_back(Entry{it->first, it->second->regular});
  }
  return entries;
}

std::function<std::vector<FileSystem::Entry>()> MemoryFileSystem::ListBeside() {
  if (!lists_beside) return {};
  ++listings_beside;
  try {
    // List runs here, in the caller's thread, and the returned function only hands out the stored
    // result. Changes made to the folder in between do not show.
    return [entries = List()] { return entries; };
  } catch (const Failure& failure) {
    // The failure is kept too, and thrown only when the result is asked for.
    return [failure]() -> std::vector<Entry> { throw failure; };
  }
}

void MemoryFileSystem::Remove(const std::string& name) {
  if (vanish_on_remove || !Has(name)) {
    // The file really goes before the failure is thrown, so the folder looks as if another had
    // removed it.
    files.erase(name);
    throw Failure(kFileNotFound);
  }
  files.erase(name);
  symlink_targets_.erase(name);
}

void MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  if (!Has(from)) throw Failure(kPathNotFound);
  // The File object moves with its inode, and whatever to named before loses that name.
  files[to] = files[from];
  files.erase(from);
  symlink_targets_.erase(to);
}

std::unique_ptr<WriteFile> MemoryFileSystem::OpenTemporary() {
  {
    // Held only for the count: NextInode locks the same mutex, which is not recursive, so calling
    // it inside this block would deadlock.
    const std::lock_guard<std::mutex> lock(*inode_mutex_);
    ++temporaries;
  }
  auto file = std::make_shared<File>();
  file->inode = NextInode();
  // The file never enters the map, so its bytes go when its last holder does.
  return std::make_unique<MemoryWriteFile>(file, *this, false);
}

}  // namespace kep
