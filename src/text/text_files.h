// Numbered file channels 1 to 255: opening for reading, writing and
// appending, the end test and the item read of the reading loop, writing a
// line, closing every file and deleting by a name with wildcards. The rules
// about files live here, above the platform's seam: names matched without
// regard to letter case, whole lines on a full disk, no writing through a
// link, inputs that must be regular files. A failure of a file's own (the
// system's, or one of these rules) names the file and what was being done;
// a failure of a channel's number or mode names neither.
#ifndef KEP_TEXT_TEXT_FILES_H_
#define KEP_TEXT_TEXT_FILES_H_

#include <array>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/failure.h"
#include "text/item_reader.h"
#include "text/text.h"

namespace kep {

class TextFiles {
 public:
  // The files of fs's folder, which the user named folder (with -C), or
  // none: the current folder. Reports name each file as the user opens it
  // from where the command was given: its path in folder.
  explicit TextFiles(FileSystem& fs, std::string folder = {});
  ~TextFiles();  // closes quietly; call CloseAll to hear of failures
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;

  void OpenForReading(const std::string& name, int channel);
  void OpenForWriting(const std::string& name, int channel);
  void OpenForAppending(const std::string& name, int channel);

  bool AtEnd(int channel);
  // The next item into item, whose room is reused.
  void ReadItem(int channel, Text& item);

  // The reading loop over a channel: while AtEnd is false, before_each()
  // and then each(item, place) with the next item, a view that holds until
  // the next one, and its ItemPlace. The channel is looked up once, not for
  // every item.
  template <typename BeforeEach, typename Each>
  void ReadEach(int channel, BeforeEach&& before_each, Each&& each) {
    ItemReader& reader = ReaderOf(channel);
    for (;;) {
      std::string_view item;
      try {
        if (reader.AtEnd()) break;
        before_each();
        item = reader.Next();
      } catch (Failure& failure) {
        AddReadingContext(channel, failure);
        throw;
      }
      each(item, reader.place());
    }
  }
  // The name of the file open on a channel, as it was found or created.
  std::string NameOf(int channel);
  // The path of a file of the folder as the user opens it: FOLDER/NAME, or
  // the name alone in the current folder.
  std::string PathOf(const std::string& name) const;
  // The folder as a report names it: as the user gave it, or the current
  // folder's whole path.
  std::string FolderName() const;
  // What the system says now of the file open for reading on a channel.
  FileInfo InfoOf(int channel);
  // From now on every byte read on a channel is shown to watch too.
  void WatchBytes(int channel, ByteWatch* watch) { ReaderOf(channel).SetWatch(watch); }
  // The reader of a channel open for reading, for what it has found.
  const ItemReader& Reader(int channel) { return ReaderOf(channel); }
  // The lines written to a channel are gathered, and written out once they
  // come to kWriteBuffer bytes: a "Disk full" is raised by the line that
  // brings them there.
  void WriteLine(int channel, std::string_view text);
  static constexpr std::size_t kWriteBuffer = kFileWriteSize;

  // Flushes and closes every open channel, all of them even when one fails;
  // then raises the first failure.
  void CloseAll();

  // Deletes every file of the current directory whose name matches, with
  // '*' and '?' as wildcards and letter case ignored.
  void DeleteFiles(const std::string& pattern);

  // Takes the current directory's lock for as long as the file system
  // lives; fails "Permission denied" when another run holds it. Where the
  // file system has no locks, the run goes on unguarded.
  void LockFolder();

  // Starts the folder's one listing now, on a thread of its own, where the
  // file system can list it so: the listing is then mostly there when it
  // is first needed (to delete DIRLIST at the end of a run, say), instead
  // of being taken then. A failure of it is raised where the listing is
  // first needed, as one taken then would be.
  void ListFolderBeside();

  // The regular files of the current directory whose names end in suffix,
  // letter case ignored, in byte order.
  std::vector<std::string> FilesEndingIn(std::string_view suffix);

  // Writes lines, each with CR LF, to a new file in the current directory,
  // then puts it in place of name in one step: name is never half written
  // nor written through a link. On a failure name is as it was.
  void ReplaceWithLines(const std::string& name, const std::vector<std::string>& lines);

  // Called before every read from a file, which may wait (a pipe, a
  // network file): the console shows what it holds before it.
  void SetBeforeRead(std::function<void()> before_read) { before_read_ = std::move(before_read); }

  // Whether two names stand for the same file (a link to the other, or the
  // same name); false when either names nothing.
  bool SameFile(const std::string& a, const std::string& b);

  // The name of the file a name stands for: the exact name when it exists,
  // else the first entry in byte order that matches it without regard to
  // letter case; empty when there is none.
  std::string Resolve(const std::string& name);
  // The entries of the folder whose names differ from name only in letter
  // case, in byte order.
  std::vector<std::string> OtherCases(const std::string& name);

 private:
  struct Channel;
  Channel& Get(int channel);
  const std::vector<FileSystem::Entry>& ListFolder();
  // Notes in the folder's listing that the run made or removed name.
  void NoteInFolder(const std::string& name, bool present);
  // The reader of a channel open for reading; fails as ReadItem does.
  ItemReader& ReaderOf(int channel);
  // Says which file and, for an item over the limit, where it starts.
  void AddReadingContext(int channel, Failure& failure);
  void OpenForOutput(const std::string& name, int channel, bool replace);
  // A regular file opened for writing, never through a link: a name that
  // is none is refused with a report that says why.
  std::unique_ptr<WriteFile> OpenWriteFile(const std::string& name, bool only_new);
  void CheckFree(int channel);
  void Flush(Channel& channel);
  // The file ends at end, after done bytes of lines were written from
  // start.
  void KeepWholeLines(Channel& open, std::int64_t start, std::int64_t end, const char* lines,
                      std::size_t done, Failure& failure);

  FileSystem& fs_;
  std::string folder_given_;  // as the user gave it; empty for the current folder
  std::string prefix_;        // before each name in a report
  std::function<void()> before_read_;
  std::array<std::unique_ptr<Channel>, 256> channels_;
  // The room of a closed channel's buffer, for the next one opened for
  // writing: a file reopened for each pass does not take it afresh.
  std::string spare_buffer_;
  std::optional<std::vector<FileSystem::Entry>> folder_;  // listed once
  // The listing being taken beside, while listing_ runs: what it found or
  // the failure it met, and what the run made and removed meanwhile, which
  // the listing may or may not show.
  std::vector<FileSystem::Entry> listed_beside_;
  std::exception_ptr listing_failure_;
  std::vector<std::pair<std::string, bool>> listed_meanwhile_;
  std::jthread listing_;  // the last member, so that it joins first
};

// Whether a file is the one seen before, unchanged: the same file, of the
// same size, whose bytes and whose state were not changed since (a
// same-size rewrite with its time put back moves the change time).
bool SameFileState(const FileInfo& now, const FileInfo& before);
// The failure of a run that found the file shown changed.
Failure ChangedDuringTheRun(const std::string& shown);
// Says that a read of the file of name (shown so) failed, and for an item
// over the limit, where it starts and why it runs so long (about).
void TellReadingFailure(FileSystem& fs, const std::string& name, const std::string& shown,
                        const ItemReader::LongItem& about, Failure& failure);

// Whether a name matches a pattern with '*' and '?', letter case ignored.
bool MatchesPattern(std::string_view pattern, std::string_view name);

// Refuses, with "Bad file name", a name holding a control character or one of
// the characters that names may not hold.
void CheckFileName(const std::string& name, bool wildcards_allowed);

}  // namespace kep

#endif  // KEP_TEXT_TEXT_FILES_H_
