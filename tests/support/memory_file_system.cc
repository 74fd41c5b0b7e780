#include "support/memory_file_system.h"

#include <algorithm>
#include <cstring>

#include "text/failure.h"

namespace kep {
namespace {

class MemoryReadFile : public ReadFile {
 public:
  MemoryReadFile(std::shared_ptr<MemoryFileSystem::File> file, std::string name,
                 int failing_number, const MemoryFileSystem& fs)
      : file_(std::move(file)), name_(std::move(name)), failing_(failing_number), fs_(fs) {}

  std::size_t Read(char* buffer, std::size_t capacity) override {
    if (fs_.on_read) fs_.on_read(name_);
    if (failing_ != 0) throw Failure(failing_, "reading", name_);
    // Short reads on purpose: the reader must not rely on full buffers.
    std::size_t n = std::min({capacity, file_->bytes.size() - at_, std::size_t{4093}});
    std::memcpy(buffer, file_->bytes.data() + at_, n);
    at_ += n;
    return n;
  }
  FileId Id() const override { return FileId{1, file_->inode}; }

 private:
  std::shared_ptr<MemoryFileSystem::File> file_;
  std::string name_;
  int failing_;
  const MemoryFileSystem& fs_;
  std::size_t at_ = 0;
};

class MemoryWriteFile : public WriteFile {
 public:
  MemoryWriteFile(std::shared_ptr<MemoryFileSystem::File> file, std::string name,
                  const std::size_t& limit)
      : file_(std::move(file)), name_(std::move(name)), limit_(limit) {}

  std::int64_t Size() override { return static_cast<std::int64_t>(file_->bytes.size()); }
  std::string ReadAt(std::int64_t offset, std::size_t count) override {
    return file_->bytes.substr(static_cast<std::size_t>(offset), count);
  }
  void Seek(std::int64_t offset) override { at_ = static_cast<std::size_t>(offset); }
  void Truncate() override { file_->bytes.resize(at_); }
  void Write(const char* data, std::size_t size) override {
    if (at_ + size > limit_) {
      const std::size_t fits = limit_ > at_ ? limit_ - at_ : 0;
      const bool grown_only = at_ == file_->bytes.size();
      Put(data, fits);
      if (grown_only) {
        at_ -= fits - KeptOfPartialWrite(data, fits);
        file_->bytes.resize(at_);
      }
      throw Failure(kDiskFull, "writing", name_);
    }
    Put(data, size);
  }
  void Put(const char* data, std::size_t size) {
    if (file_->bytes.size() < at_ + size) file_->bytes.resize(at_ + size);
    std::memcpy(file_->bytes.data() + at_, data, size);
    at_ += size;
  }
  void Close() override {}
  FileId Id() const override { return FileId{1, file_->inode}; }

 private:
  std::shared_ptr<MemoryFileSystem::File> file_;
  std::string name_;
  const std::size_t& limit_;
  std::size_t at_ = 0;
};

}  // namespace

void MemoryFileSystem::Put(const std::string& name, std::string bytes) {
  auto file = std::make_shared<File>();
  file->bytes = std::move(bytes);
  file->inode = next_inode_++;
  files[name] = std::move(file);
}

std::string MemoryFileSystem::Get(const std::string& name) const {
  auto it = files.find(name);
  return it == files.end() ? std::string() : it->second->bytes;
}

std::unique_ptr<ReadFile> MemoryFileSystem::OpenRead(const std::string& name) {
  auto it = files.find(name);
  if (it == files.end()) throw Failure(kFileNotFound, "opening", name);
  return std::make_unique<MemoryReadFile>(
      it->second, name, name == failing_read_name ? failing_read_number : 0, *this);
}

std::unique_ptr<WriteFile> MemoryFileSystem::OpenWrite(const std::string& name) {
  if (!Has(name)) Put(name, "");
  return std::make_unique<MemoryWriteFile>(files[name], name, disk_limit);
}

std::optional<FileId> MemoryFileSystem::Identify(const std::string& name) {
  auto it = files.find(name);
  if (it == files.end()) return std::nullopt;
  return FileId{1, it->second->inode};
}

void MemoryFileSystem::LockFolder() {
  if (locked_elsewhere) {
    RaiseFolderInUse();
  }
  locked = true;
}

std::vector<std::string> MemoryFileSystem::ListNames() {
  std::vector<std::string> names;
  for (const auto& [name, file] : files) names.push_back(name);
  return names;
}

void MemoryFileSystem::Remove(const std::string& name) {
  if (vanish_on_remove || !Has(name)) {
    files.erase(name);
    throw Failure(kFileNotFound, "deleting", name);
  }
  files.erase(name);
}

}  // namespace kep
