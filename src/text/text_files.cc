#include "text/text_files.h"

#include <algorithm>
#include <optional>

#include "text/failure.h"
#include "text/line_places.h"

namespace kep {
namespace {

constexpr std::size_t kWriteBufferSize = 1 << 16;
constexpr std::size_t kAppendLookBack = 128;


bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return UpperByte(x) == UpperByte(y); });
}

bool HasDirectory(const std::string& name) {
  return name.find('/') != std::string::npos;
}

}  // namespace

struct TextFiles::Channel {
  enum class Mode { kReading, kWriting, kAppending };
  Mode mode = Mode::kReading;
  std::string name;  // the file's own name, as found or created
  FileId id;
  // Reading.
  std::unique_ptr<ReadFile> in;
  std::unique_ptr<ItemReader> reader;
  // Writing and appending.
  std::unique_ptr<WriteFile> out;
  std::string buffer;
  bool cut_pending = false;  // a replaced file is cut at its first write
};

TextFiles::TextFiles(FileSystem& fs) : fs_(fs) {}

TextFiles::~TextFiles() {
  try {
    CloseAll();
  } catch (const Failure&) {
    // Whoever needed to hear of it has called CloseAll already.
  }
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

std::string TextFiles::Resolve(const std::string& name) {
  if (fs_.Exists(name)) return name;
  if (HasDirectory(name)) return std::string();
  for (const std::string& entry : fs_.ListNames()) {
    if (EqualsIgnoreCase(entry, name)) return entry;
  }
  return std::string();
}

bool TextFiles::SameFile(const std::string& a, const std::string& b) {
  const std::string found_a = Resolve(a), found_b = Resolve(b);
  if (found_a.empty() || found_b.empty()) return false;
  const std::optional<FileId> id_a = fs_.Identify(found_a), id_b = fs_.Identify(found_b);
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
    throw Failure(kFileAlreadyOpen, "opening", channels_[channel]->name);
  }
}

void TextFiles::OpenForReading(const std::string& name, int channel) {
  CheckFree(channel);
  CheckFileName(name, false);
  std::string found = Resolve(name);
  if (found.empty()) throw Failure(kFileNotFound, "opening", name);
  auto open = std::make_unique<Channel>();
  open->mode = Channel::Mode::kReading;
  open->name = found;
  open->in = fs_.OpenRead(found);
  open->id = open->in->Id();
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
  // Opened without cutting, so that refusing a file open elsewhere costs it
  // nothing.
  open->out = fs_.OpenWrite(found);
  open->id = open->out->Id();
  for (const auto& other : channels_) {
    if (other && other->id == open->id) {
      throw Failure(kFileAlreadyOpen, "opening", found);
    }
  }
  if (replace) {
    open->cut_pending = true;
  } else {
    // Appending starts at the first Ctrl-Z among the last 128 bytes, which
    // is overwritten, or else at the end.
    std::int64_t size = open->out->Size();
    if (size > 0) {
      std::int64_t from = std::max<std::int64_t>(
          0, size - static_cast<std::int64_t>(kAppendLookBack));
      std::string tail = open->out->ReadAt(from, kAppendLookBack);
      size_t z = tail.find(kCtrlZ);
      open->out->Seek(z == std::string::npos
                          ? size
                          : from + static_cast<std::int64_t>(z));
    }
  }
  open->buffer.reserve(kWriteBufferSize);
  channels_[channel] = std::move(open);
}

bool TextFiles::AtEnd(int channel) {
  Channel& open = Get(channel);
  if (open.mode != Channel::Mode::kReading) {
    throw Failure(kBadFileMode, "reading", open.name);
  }
  return open.reader->AtEnd();
}

Text TextFiles::ReadItem(int channel) {
  Text item;
  ReadItem(channel, item);
  return item;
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

ItemReader& TextFiles::ReaderOf(int channel) {
  Channel& open = Get(channel);
  if (open.mode != Channel::Mode::kReading) {
    throw Failure(kInputPastEnd, "reading", open.name);
  }
  return *open.reader;
}

void TextFiles::AddReadingContext(int channel, Failure& failure) {
  Channel& open = Get(channel);
  if (failure.number() == kIllegalFunctionCall) {
    std::int64_t start = open.reader->item_start();
    std::string where = "byte " + std::to_string(start + 1);
    try {
      const LinePlace place = LinePlacesOf(fs_, open.name, {start}).front();
      where = "line " + std::to_string(place.line) + " (" + where + ")";
    } catch (const Failure&) {
      // The byte offset alone still says where.
    }
    failure.SetDetail("the item that starts at " + where + " is longer than " +
                      std::to_string(kMaxItemLength) + " bytes");
  }
  failure.SetContext("reading", open.name);
}

void TextFiles::WriteLine(int channel, std::string_view text) {
  Channel& open = Get(channel);
  if (open.mode == Channel::Mode::kReading) {
    throw Failure(kBadFileMode, "writing", open.name);
  }
  open.buffer.append(text);
  open.buffer.append("\r\n");
  if (open.buffer.size() >= kWriteBufferSize) Flush(open);
}

void TextFiles::Flush(Channel& open) {
  try {
    if (open.cut_pending) {
      open.cut_pending = false;
      open.out->Seek(0);
      open.out->Truncate();
    }
    if (!open.buffer.empty()) open.out->Write(open.buffer.data(), open.buffer.size());
    open.buffer.clear();
  } catch (Failure& failure) {
    // What could not be written is gone; it is not offered again at the close.
    open.buffer.clear();
    failure.SetContext("writing", open.name);
    throw;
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
        open->out->Close();
      }
    } catch (Failure& failure) {
      failure.SetContext("closing", open->name);
      if (!first) first = failure;
    }
  }
  if (first) throw *first;
}

void TextFiles::DeleteFiles(const std::string& pattern) {
  CheckFileName(pattern, true);
  std::vector<std::string> doomed;
  for (const std::string& entry : fs_.ListNames()) {
    if (MatchesPattern(pattern, entry)) doomed.push_back(entry);
  }
  if (doomed.empty()) throw Failure(kFileNotFound, "deleting", pattern);
  for (const std::string& entry : doomed) fs_.Remove(entry);
}

}  // namespace kep
