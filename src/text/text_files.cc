#include "text/text_files.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/failure.h"
#include "text/line_places.h"

namespace kep {
namespace {

// The name a report gives: a name as it is, or one that is asked only when
// a report needs it (the folder's).
const std::string& NameText(const std::string& name) { return name; }
template <typename NameOf>
std::string NameText(const NameOf& name_of) {
  return name_of();
}

// Runs call; a failure it raises is told which action on which file it
// stopped, where it does not say so itself.
template <typename Name, typename Call>
auto Doing(const char* action, const Name& name, Call&& call) -> decltype(call()) {
  try {
    return call();
  } catch (Failure& failure) {
    failure.SetContext(action, NameText(name));
    throw;
  }
}

// The current folder, as a report names it: its whole path.
std::string CurrentFolder() {
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  return error ? std::string("this folder") : here.string();
}

// Of the first done bytes of a write of whole lines, the bytes up to the
// end of the last whole line.
std::size_t WholeLinesOf(const char* data, std::size_t done) {
  const std::size_t lf = std::string_view(data, done).rfind('\n');
  return lf == std::string_view::npos ? 0 : lf + 1;
}

constexpr std::size_t kAppendLookBack = 128;


bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return UpperByte(x) == UpperByte(y); });
}

bool HasDirectory(const std::string& name) {
  return name.find('/') != std::string::npos;
}

// Read four times from its start, an input must be a file, not a pipe or a
// device, which would give its bytes once or never end; and written, a
// listing must be one too.
Failure NotARegularFile(const std::string& shown) {
  return Failure(kPathFileAccessError, "opening", shown, shown + " is not a regular file");
}

}  // namespace

struct TextFiles::Channel {
  enum class Mode { kReading, kWriting, kAppending };
  Mode mode = Mode::kReading;
  std::string name;   // the file's own name, as found or created
  std::string shown;  // its path as the user names it
  FileId id;
  // Reading.
  std::unique_ptr<ReadFile> in;
  std::unique_ptr<ItemReader> reader;
  // Writing and appending.
  std::unique_ptr<WriteFile> out;
  std::string buffer;
  std::int64_t position = 0;  // where the next write goes
  bool cut_pending = false;   // a replaced file is cut at its first write
  bool held_bytes = false;    // and held bytes when it was opened
};

TextFiles::TextFiles(FileSystem& fs, std::string folder) : fs_(fs), folder_given_(std::move(folder)) {
  if (!folder_given_.empty() && !folder_given_.ends_with('/') && !folder_given_.ends_with('\\')) {
    prefix_ = folder_given_ + '/';
  } else {
    prefix_ = folder_given_;
  }
}

std::string TextFiles::PathOf(const std::string& name) const {
  return HasDirectory(name) ? name : prefix_ + name;
}

std::string TextFiles::FolderName() const {
  return folder_given_.empty() ? CurrentFolder() : folder_given_;
}

TextFiles::~TextFiles() {
  try {
    CloseAll();
  } catch (const Failure&) {
    // Whoever needed to hear of it has called CloseAll already.
  }
}

bool SameFileState(const FileInfo& now, const FileInfo& before) {
  return now.id == before.id && now.size == before.size && now.modified_ns == before.modified_ns &&
         now.changed_ns == before.changed_ns;
}

Failure ChangedDuringTheRun(const std::string& shown) {
  return Failure(kPathFileAccessError, "reading", shown,
                 shown + " changed during the run; run the check again");
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  // Iterative glob with one point to return to after the last '*'.
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || UpperByte(pattern[p]) == UpperByte(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

void CheckFileName(const std::string& name, bool wildcards_allowed) {
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    bool drive_colon = c == ':' && i == 1 &&
                       ((name[0] >= 'A' && name[0] <= 'Z') ||
                        (name[0] >= 'a' && name[0] <= 'z'));
    bool bad = c < 0x20 || std::string_view("\"+,:;<=>[]|").find(static_cast<char>(c)) !=
                               std::string_view::npos;
    if (!wildcards_allowed && (c == '*' || c == '?')) bad = true;
    if (bad && !drive_colon) throw Failure(kBadFileName, "opening", name);
  }
  if (name.empty()) throw Failure(kBadFileName, "opening", name);
}

// The folder is listed once a run, however many names are looked up in it
// (a folder of thousands of bitmaps costs one listing); what the run itself
// adds and removes is kept up to date in it.
const std::vector<FileSystem::Entry>& TextFiles::ListFolder() {
  if (!folder_ && listing_.joinable()) {
    listing_.join();
    std::vector<std::pair<std::string, bool>> meanwhile = std::move(listed_meanwhile_);
    listed_meanwhile_.clear();
    if (listing_failure_) std::rethrow_exception(std::exchange(listing_failure_, nullptr));
    folder_ = std::move(listed_beside_);
    // Each made or removed before or after the listing saw the folder:
    // either way it ends as the run left it.
    for (const auto& [name, present] : meanwhile) NoteInFolder(name, present);
  }
  if (!folder_) folder_ = Doing("listing", [this] { return FolderName(); }, [&] { return fs_.List(); });
  return *folder_;
}

void TextFiles::ListFolderBeside() {
  if (folder_ || listing_.joinable()) return;
  std::function<std::vector<FileSystem::Entry>()> list = fs_.ListBeside();
  if (!list) return;
  try {
    listing_ = std::jthread([this, list = std::move(list)] {
      try {
        listed_beside_ = Doing("listing", [this] { return FolderName(); }, list);
      } catch (...) {
        listing_failure_ = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    // Listed when first needed.
  }
}

void TextFiles::NoteInFolder(const std::string& name, bool present) {
  if (listing_.joinable()) {
    listed_meanwhile_.emplace_back(name, present);
    return;
  }
  if (!folder_) return;
  auto at = std::find_if(folder_->begin(), folder_->end(),
                         [&](const FileSystem::Entry& entry) { return entry.name == name; });
  const bool there = at != folder_->end();
  if (present && !there) folder_->push_back(FileSystem::Entry{name, true});
  if (!present && there) folder_->erase(at);
}

std::string TextFiles::Resolve(const std::string& name) {
  if (fs_.Exists(name)) return name;
  if (HasDirectory(name)) return std::string();
  // Of the case variants, the first in byte order. That is the upper-cased
  // name where it exists (the name of every file this program creates),
  // found without listing the folder.
  const std::string upper = Upper(name);
  if (upper != name && fs_.Exists(upper)) return upper;
  const std::string* first = nullptr;
  for (const FileSystem::Entry& entry : ListFolder()) {
    if (EqualsIgnoreCase(entry.name, name) && (first == nullptr || entry.name < *first)) {
      first = &entry.name;
    }
  }
  return first != nullptr ? *first : std::string();
}

std::vector<std::string> TextFiles::OtherCases(const std::string& name) {
  std::vector<std::string> others;
  for (const FileSystem::Entry& entry : ListFolder()) {
    if (entry.name != name && EqualsIgnoreCase(entry.name, name)) others.push_back(entry.name);
  }
  std::sort(others.begin(), others.end());
  return others;
}

bool TextFiles::SameFile(const std::string& a, const std::string& b) {
  const std::string found_a = Resolve(a), found_b = Resolve(b);
  if (found_a.empty() || found_b.empty()) return false;
  // An identity that cannot be told fails: it is never taken as another.
  const std::optional<FileId> id_a = Doing("opening", PathOf(found_a), [&] { return fs_.Identify(found_a); });
  const std::optional<FileId> id_b = Doing("opening", PathOf(found_b), [&] { return fs_.Identify(found_b); });
  return id_a && id_b && *id_a == *id_b;
}

TextFiles::Channel& TextFiles::Get(int channel) {
  if (channel < 1 || channel > 255 || !channels_[channel]) {
    throw Failure(kBadFileNameOrNumber);
  }
  return *channels_[channel];
}

void TextFiles::CheckFree(int channel) {
  if (channel < 1 || channel > 255) throw Failure(kBadFileNameOrNumber);
  if (channels_[channel]) {
    throw Failure(kFileAlreadyOpen, "opening", channels_[channel]->shown);
  }
}

void TextFiles::OpenForReading(const std::string& name, int channel) {
  CheckFree(channel);
  CheckFileName(name, false);
  std::string found = Resolve(name);
  if (found.empty()) throw Failure(kFileNotFound, "opening", PathOf(name));
  auto open = std::make_unique<Channel>();
  open->mode = Channel::Mode::kReading;
  open->name = found;
  open->shown = PathOf(found);
  open->in = Doing("opening", open->shown, [&] { return fs_.OpenRead(found); });
  const FileInfo info = Doing("opening", open->shown, [&] { return open->in->Info(); });
  // Read four times from its start, it must be a file, not a pipe or a
  // device, which would give its bytes once or never end.
  if (!info.regular) throw NotARegularFile(open->shown);
  open->id = info.id;
  open->reader = std::make_unique<ItemReader>(*open->in, ItemReader::kReadSize, before_read_);
  channels_[channel] = std::move(open);
}

void TextFiles::OpenForWriting(const std::string& name, int channel) {
  OpenForOutput(name, channel, true);
}

void TextFiles::OpenForAppending(const std::string& name, int channel) {
  OpenForOutput(name, channel, false);
}

void TextFiles::OpenForOutput(const std::string& name, int channel,
                              bool replace) {
  CheckFree(channel);
  CheckFileName(name, false);
  std::string found = Resolve(name);
  // A created file bears its name in upper case.
  if (found.empty()) found = HasDirectory(name) ? name : Upper(name);
  auto open = std::make_unique<Channel>();
  open->mode = replace ? Channel::Mode::kWriting : Channel::Mode::kAppending;
  open->name = found;
  open->shown = PathOf(found);
  Doing("opening", open->shown, [&] {
    // Opened without cutting, so that refusing a file open elsewhere costs
    // it nothing.
    open->out = OpenWriteFile(found, false);
    NoteInFolder(found, true);
    FileInfo info = open->out->Info();
    for (const auto& other : channels_) {
      if (other && other->id == info.id) throw Failure(kFileAlreadyOpen);
    }
    if (replace && info.links > 1) {
      // The other names of the file keep what it holds: the new lines go
      // to a new file of this name.
      open->out.reset();
      fs_.Remove(found);
      open->out = OpenWriteFile(found, true);
      info = open->out->Info();
    }
    open->id = info.id;
    if (replace) {
      open->cut_pending = true;
      open->held_bytes = info.size > 0;
    } else if (info.size > 0) {
      // Appending starts at the first Ctrl-Z among the last 128 bytes,
      // which is overwritten, or else at the end.
      const std::int64_t from = std::max<std::int64_t>(
          0, info.size - static_cast<std::int64_t>(kAppendLookBack));
      const std::string tail = open->out->ReadAt(from, kAppendLookBack);
      const size_t z = tail.find(kCtrlZ);
      open->position = z == std::string::npos ? info.size : from + static_cast<std::int64_t>(z);
      open->out->Seek(open->position);
    }
  });
  open->buffer = std::move(spare_buffer_);
  open->buffer.clear();
  open->buffer.reserve(kWriteBuffer);
  channels_[channel] = std::move(open);
}

std::unique_ptr<WriteFile> TextFiles::OpenWriteFile(const std::string& name, bool only_new) {
  WriteOpening opening = fs_.OpenWrite(name, only_new);
  switch (opening.refused) {
    case WriteOpening::Refused::kNo:
      return std::move(opening.file);
    case WriteOpening::Refused::kSymbolicLink:
      // Written through, a link would put the lines anywhere.
      throw Failure(kPathFileAccessError, "opening", PathOf(name),
                    PathOf(name) + " is a symbolic link; remove it and run again");
    case WriteOpening::Refused::kNotRegularFile:
      break;
  }
  throw NotARegularFile(PathOf(name));
}

bool TextFiles::AtEnd(int channel) {
  Channel& open = Get(channel);
  if (open.mode != Channel::Mode::kReading) {
    throw Failure(kBadFileMode, "reading", open.shown);
  }
  return Doing("reading", open.shown, [&] { return open.reader->AtEnd(); });
}

void TextFiles::ReadItem(int channel, Text& item) {
  ItemReader& reader = ReaderOf(channel);
  try {
    reader.ReadItem(item);
  } catch (Failure& failure) {
    AddReadingContext(channel, failure);
    throw;
  }
}

std::string TextFiles::NameOf(int channel) { return Get(channel).name; }

FileInfo TextFiles::InfoOf(int channel) {
  Channel& open = Get(channel);
  if (open.mode != Channel::Mode::kReading) throw Failure(kBadFileMode, "reading", open.shown);
  return Doing("reading", open.shown, [&] { return open.in->Info(); });
}

ItemReader& TextFiles::ReaderOf(int channel) {
  Channel& open = Get(channel);
  if (open.mode != Channel::Mode::kReading) {
    throw Failure(kInputPastEnd, "reading", open.shown);
  }
  return *open.reader;
}

void TextFiles::AddReadingContext(int channel, Failure& failure) {
  Channel& open = Get(channel);
  const ItemReader::LongItem about =
      failure.number() == kIllegalFunctionCall ? open.reader->AboutLongItem() : ItemReader::LongItem{};
  TellReadingFailure(fs_, open.name, open.shown, about, failure);
}

void TellReadingFailure(FileSystem& fs, const std::string& name, const std::string& shown,
                        const ItemReader::LongItem& about, Failure& failure) {
  if (failure.number() == kIllegalFunctionCall) {
    std::string where = "byte " + std::to_string(about.start + 1);
    try {
      const LinePlace place = LinePlacesOf(fs, name, {about.start}).front();
      where = "line " + std::to_string(place.line) + " (" + where + ")";
    } catch (const Failure&) {
      // The byte offset alone still says where.
    }
    const std::string limit = std::to_string(kMaxItemLength) + " bytes";
    failure.SetDetail("the item that starts at " + where + " is longer than " + limit);
    std::string what = "the item is longer than " + limit;
    if (about.never_closed) {
      what += ": it starts with a double quote that is never closed";
    } else if (about.lf_alone) {
      what += ": its lines end in LF alone";
    }
    failure.SetPlace(about.kept, what);
  }
  failure.SetContext("reading", shown);
}

void TextFiles::WriteLine(int channel, std::string_view text) {
  Channel& open = Get(channel);
  if (open.mode == Channel::Mode::kReading) {
    throw Failure(kBadFileMode, "writing", open.shown);
  }
  open.buffer.append(text);
  open.buffer.append("\r\n");
  if (open.buffer.size() >= kWriteBuffer) Flush(open);
}

void TextFiles::Flush(Channel& open) {
  // A replaced file that held bytes is cut to its first one, which the
  // first write covers, not to nothing. ext4 writes a file cut to nothing
  // back at its close, and on a file system mounted with discard, a cut
  // waits for the discard of the blocks it gives back: the sample's
  // listing keeps its one block, and its run took 0.85x as long so.
  std::int64_t left = 0;  // of the file before
  if (open.cut_pending) {
    open.cut_pending = false;
    left = open.held_bytes && !open.buffer.empty() ? 1 : 0;
    try {
      Doing("writing", open.shown, [&] {
        open.out->Seek(left);
        open.out->Truncate();
        if (left > 0) open.out->Seek(0);
      });
    } catch (const Failure&) {
      // The lines are not written at the close over what the file held,
      // which it keeps.
      open.buffer.clear();
      throw;
    }
  }
  // The buffer holds whole lines; what could not be written of it is gone
  // and not offered again at the close.
  const std::int64_t start = open.position;
  std::size_t done = 0;
  try {
    WriteAll(*open.out, open.buffer.data(), open.buffer.size(), done);
  } catch (Failure& failure) {
    failure.SetContext("writing", open.shown);
    const std::int64_t end = std::max(start + static_cast<std::int64_t>(done), left);
    KeepWholeLines(open, start, end, open.buffer.data(), done, failure);
    open.buffer.clear();
    throw;
  }
  open.position = start + static_cast<std::int64_t>(done);
  open.buffer.clear();
}

// After a part of a flush reached a file that only grew by it (not one
// written over after a Ctrl-Z), or nothing of the first one covered the
// byte left of the file before, what follows the last whole line is taken
// back, so that the file ends in whole lines.
void TextFiles::KeepWholeLines(Channel& open, std::int64_t start, std::int64_t end,
                               const char* lines, std::size_t done, Failure& failure) {
  const std::int64_t kept = start + static_cast<std::int64_t>(WholeLinesOf(lines, done));
  if (kept == end) return;
  try {
    const FileInfo info = open.out->Info();
    if (!info.regular || info.size != end) return;
    open.out->Seek(kept);
    open.out->Truncate();
    open.position = kept;
  } catch (const Failure&) {
    failure.SetDetail(open.shown + " may end in part of a line: cutting it back to its last whole line failed");
  }
}

void TextFiles::CloseAll() {
  std::optional<Failure> first;
  for (auto& slot : channels_) {
    if (!slot) continue;
    std::unique_ptr<Channel> open = std::move(slot);
    try {
      if (open->out) {
        Flush(*open);
        Doing("closing", open->shown, [&] { open->out->Close(); });
      }
    } catch (Failure& failure) {
      if (!first) first = failure;
    }
    if (open->buffer.capacity() > spare_buffer_.capacity()) spare_buffer_ = std::move(open->buffer);
  }
  if (first) throw *first;
}

void TextFiles::DeleteFiles(const std::string& pattern) {
  CheckFileName(pattern, true);
  std::vector<std::string> doomed;
  for (const FileSystem::Entry& entry : ListFolder()) {
    if (MatchesPattern(pattern, entry.name)) doomed.push_back(entry.name);
  }
  if (doomed.empty()) throw Failure(kFileNotFound, "deleting", PathOf(pattern));
  for (const std::string& entry : doomed) {
    // Gone from the listing even when someone else removed it first.
    NoteInFolder(entry, false);
    Doing("deleting", PathOf(entry), [&] { fs_.Remove(entry); });
  }
}

void TextFiles::LockFolder() {
  // The folder as the user gave it, or this folder.
  const std::string folder = folder_given_.empty() ? "this folder" : folder_given_;
  const FolderLock lock = Doing("locking", folder, [&] { return fs_.LockFolder(); });
  if (lock == FolderLock::kHeldElsewhere) {
    throw Failure(kPermissionDenied, "locking", folder,
                  folder_given_.empty() ? "another kep-check is running in this folder"
                                        : "another kep-check is running in it");
  }
}

std::vector<std::string> TextFiles::FilesEndingIn(std::string_view suffix) {
  std::vector<std::string> names;
  for (const FileSystem::Entry& entry : ListFolder()) {
    const std::string_view name = entry.name;
    if (entry.regular && name.size() >= suffix.size() &&
        EqualsIgnoreCase(name.substr(name.size() - suffix.size()), suffix)) {
      names.push_back(entry.name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

void TextFiles::ReplaceWithLines(const std::string& name, const std::vector<std::string>& lines) {
  // A name of the program's own in this folder, which no other run is
  // writing (the folder is locked); one killed may have left it, which is
  // removed where it is a regular file.
  const std::string temporary = name + ".kep-check-new";
  // A report names the file the user knows.
  const std::string shown = PathOf(name) + " (as " + temporary + ")";
  Channel open;
  open.mode = Channel::Mode::kWriting;
  open.name = temporary;
  open.shown = shown;
  // From its making on, the new file goes again on every way out but the
  // rename.
  bool made = false;
  try {
    Doing("opening", shown, [&] {
      if (fs_.Exists(temporary)) {
        OpenWriteFile(temporary, false);
        NoteInFolder(temporary, false);
        fs_.Remove(temporary);
      }
      made = true;
      NoteInFolder(temporary, true);
      open.out = OpenWriteFile(temporary, true);
    });
    for (const std::string& line : lines) open.buffer.append(line).append("\r\n");
    Flush(open);
    Doing("writing", shown, [&] {
      open.out->Sync();
      open.out->Close();
    });
    Doing("writing", PathOf(name), [&] { fs_.Rename(temporary, name); });
    NoteInFolder(temporary, false);
    NoteInFolder(name, true);
  } catch (const Failure&) {
    open.out.reset();
    if (made) {
      try {
        NoteInFolder(temporary, false);
        if (fs_.Exists(temporary)) fs_.Remove(temporary);
      } catch (const Failure&) {
        // The report is of the first failure.
      }
    }
    throw;
  }
}

}  // namespace kep
