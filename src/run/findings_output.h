// Where the findings of a linter run go, whatever their format: each
// folder's findings, with their places, and the failure that stopped a
// folder, with its place where known. The formats (formats.h) write them;
// a run of many folders at once records each folder's and gives them on in
// the order the folders were given.
#ifndef KEP_RUN_FINDINGS_OUTPUT_H_
#define KEP_RUN_FINDINGS_OUTPUT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/findings.h"
#include "text/line_places.h"
#include "text/line_sink.h"

namespace kep {

struct FindingRecord {
  std::string_view file;   // the path the user opens it at
  LinePlace start;         // line and column, from 1
  std::int64_t end_column; // after the last column of the text's first line
  Check check;
  std::string_view text;   // bytes of the file (an item's, or a word of the check's)
  std::string_view reason; // without brackets; empty for a remark
};

struct StopRecord {
  std::string_view file;            // the file it names, as the user opens it, or empty
  std::optional<LinePlace> place;   // in that file, where known
  std::string_view message;         // the report, as standard error gives it after "kep-check: "
};

class FindingsOutput {
 public:
  virtual ~FindingsOutput() = default;
  // The folder a run checks (as the user gave it, "." for the current one);
  // its findings, in the order of their places; the failure that stopped
  // it, if one did; and its exit status.
  virtual void BeginFolder(std::string_view /*folder*/) {}
  virtual void Finding(const FindingRecord& finding) = 0;
  virtual void Stopped(const StopRecord& /*stop*/) {}
  virtual void EndFolder(int /*status*/) {}
  // Where the line of a finding needs nothing of the findings before it
  // (gcc, github): a writer of such lines into lines, so that findings can
  // be made into lines on other threads, whose lines TakeLines then writes
  // as this output's own, in order. Null where the lines depend on those
  // before them.
  virtual std::unique_ptr<FindingsOutput> WriterInto(LineSink& /*lines*/) { return nullptr; }
  virtual void TakeLines(const LineBuffer& /*lines*/) {}
};

// Keeps what it is given, to give it on later (one folder of many run at
// once): its own copies of every text.
class RecordedOutput : public FindingsOutput {
 public:
  void BeginFolder(std::string_view folder) override;
  void Finding(const FindingRecord& finding) override;
  void Stopped(const StopRecord& stop) override;
  void EndFolder(int status) override;
  // Gives everything kept to out, in the order it came.
  void GiveTo(FindingsOutput& out) const;

 private:
  struct Event {
    enum class Kind { kBegin, kFinding, kStopped, kEnd } kind;
    std::string file, text, reason;  // of a finding; file and text of a stop
    FindingRecord finding{};
    std::optional<LinePlace> place;
    int status = 0;
  };
  std::vector<Event> events_;
};

}  // namespace kep

#endif  // KEP_RUN_FINDINGS_OUTPUT_H_
