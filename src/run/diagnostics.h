// kep-check --diagnostics: the findings of a run, one a line, as
// FILE:LINE:COLUMN: warning: CHECK: TEXT in the order of their places in
// the file, for editors and scripts. TEXT is printable: a backslash is
// shown as \\, TAB, CR and LF as \t, \r and \n, every other byte below 32
// and 127 as \xHH; bytes from 128 up as they are.
#ifndef KEP_RUN_DIAGNOSTICS_H_
#define KEP_RUN_DIAGNOSTICS_H_

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/findings_output.h"
#include "text/line_sink.h"
#include "checks/findings.h"
#include "text/line_places.h"

namespace kep {

class FileSystem;
class LineStates;
class PlaceReader;
class ReadFile;
class TextReader;
struct FileInfo;

// Where a finding is in the checked file: its line and column, what the
// columns of its line count, and for a word of its check's (not a text of
// the file) the column after the bytes it is at.
struct FindingPlace {
  LinePlace at;
  ColumnUnit unit;
  std::int64_t end_column;
};

class Diagnostics {
 private:
  // A finding as it is kept: 40 bytes.
  struct Noted {
    std::int64_t place;      // of its item's first kept byte
    std::int64_t item;       // its number
    std::uint32_t lead;      // from where the item's read began to place
    std::uint16_t from;      // the text in the item
    std::uint16_t size;
    std::uint32_t count;
    std::uint32_t detail;    // in its pass's details, or kNoDetail
    Check check;
    std::uint8_t pass;
  };
  static constexpr std::uint32_t kNoDetail = static_cast<std::uint32_t>(-1);

 public:
  Diagnostics();
  ~Diagnostics();
  Diagnostics(const Diagnostics&) = delete;
  Diagnostics& operator=(const Diagnostics&) = delete;
  // The checked file's name, as it was found; the places are in it. Shown
  // as the line's FILE as shown.
  void SetFile(const std::string& file, const std::string& shown);

  // Where one pass notes its findings, each with the number of its item.
  // Passes may note theirs on different threads at once, each pass on one:
  // each keeps its own, on cache lines of its own.
  class alignas(64) PassFindings : public Findings {
   public:
    explicit PassFindings(std::uint8_t pass) : pass_(pass) {}
    // The number of the item whose work notes the findings from now on.
    void SetItem(std::int64_t number) { item_ = number; }
    void Note(const Finding& finding) override;
    // The findings of the same pass over the items after the first
    // items_before, numbered from 1 there, as though noted here now; later
    // is left empty.
    void Take(PassFindings& later, std::int64_t items_before);

   private:
    friend class Diagnostics;
    std::uint8_t pass_;
    std::int64_t item_ = 0;
    // Runs of findings in ascending places, in the order noted: a pass
    // notes one or two, each cut into runs of at most kRun, whose room is
    // taken at once when it starts. Many small pieces of room, taken on
    // the threads of a file's spans at once, would each make the system
    // map more memory for the thread, under a lock every thread that
    // touches new memory waits for.
    static constexpr std::size_t kRun = std::size_t{1} << 14;
    std::vector<std::vector<Noted>> runs_;
    std::vector<std::string> details_;  // the few findings' words
    std::int64_t count_ = 0;
  };

  // Where pass number pass (from 0) notes its findings: at one place they
  // are shown in the order of the passes, then in the order noted, however
  // the passes' work was interleaved.
  PassFindings& ForPass(int pass) { return passes_[static_cast<std::size_t>(pass)]; }
  // The findings of the whole file (its line ends, a byte order mark).
  Findings& ForFile() { return passes_.back(); }
  // A finding of another file of the folder, which a run does not use:
  // one that has the name of one it uses (used, in its role) in other
  // letter case, shown as shown (its path) at its start.
  void NoteOtherFile(std::string shown, std::string name, FileRole role, std::string used) {
    others_.push_back(OtherFile{std::move(shown), std::move(name), role, std::move(used)});
  }
  // After a failure in pass number pass, at its item number item (0: before
  // its first, the number of items: after its last): what a run that read
  // the file pass by pass would have noted, the findings of that pass up to
  // that item and of the passes before it.
  void KeepUpTo(int pass, std::int64_t item) {
    keep_pass_ = pass;
    keep_item_ = item;
  }
  // The findings shown: all of them, or after a failure those kept.
  std::int64_t kept() const;

  // The lines, without line ends, in the order of their places; findings
  // at one place in the order noted. The checked file is read again for
  // the lines and columns and for the texts, where there are findings to
  // show; it must be as the passes read it (read).
  void Show(FileSystem& fs, FindingsOutput& out, const FileInfo& read) const;

  // The line and column of an offset of the checked file, which must be as
  // the passes read it (read).
  std::optional<LinePlace> LinePlaceOf(FileSystem& fs, std::int64_t offset, const FileInfo& read) const;
  // Columns count bytes, or characters.
  void SetColumnUnit(ColumnUnit unit) { unit_ = unit; }
  // Has the line ends of the checked file, opened beside (file), of size
  // bytes, counted on a thread of its own from now on, for Show's spans.
  void CountLinesBeside(std::unique_ptr<ReadFile> file, std::int64_t size);
  // On how many threads Show may place the findings, read their texts and
  // make their lines, span by span of the file, while it gives those made
  // to the output.
  void AllowThreads(unsigned threads) { threads_ = threads; }
  const std::string& shown_file() const { return shown_file_; }

 private:
  // Whether a finding is one to show.
  bool Kept(const Noted& noted) const;
  void ShowKept(FileSystem& fs, FindingsOutput& out, const FileInfo& read) const;
  // The findings at places from from up to to, placed from where the lines
  // are at from (at), given to out.
  void ShowSpan(ReadFile& file, const LineState& at, std::int64_t from, std::int64_t to,
                FindingsOutput& out) const;
  // The file of size bytes cut into spans, each shown on a thread and
  // given to out here, in order.
  void ShowInSpans(ReadFile& file, std::int64_t size, FindingsOutput& out) const;
  // Where the spans begin: the first at 0.
  std::vector<std::int64_t> SpanStarts(std::int64_t size) const;
  // The findings noted at places from from up to to, kept or not.
  std::int64_t FindingsIn(std::int64_t from, std::int64_t to) const;
  FindingPlace PlaceOf(PlaceReader& places, const Noted& noted) const;
  FindingRecord RecordOf(TextReader& texts, const Noted& noted, const FindingPlace& where) const;
  // Calls take with every finding to show at places from from up to to, in
  // the order of their places.
  template <typename Take>
  void ForEachKeptInOrder(std::int64_t from, std::int64_t to, Take take) const;

  std::vector<PassFindings> passes_;  // four passes, then the file's own
  struct OtherFile {
    std::string shown, name;
    FileRole role;
    std::string used;
  };
  std::vector<OtherFile> others_;
  int keep_pass_ = 4;
  std::int64_t keep_item_ = std::numeric_limits<std::int64_t>::max();
  std::string file_;
  std::string shown_file_;
  ColumnUnit unit_ = ColumnUnit::kByte;
  unsigned threads_ = 1;
  std::unique_ptr<ReadFile> counted_file_;
  std::unique_ptr<LineStates> line_states_;  // of counted_file_, which it reads
};


}  // namespace kep

#endif  // KEP_RUN_DIAGNOSTICS_H_
