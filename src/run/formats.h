// The formats a linter run writes its findings in, on standard output:
//   gcc     FILE:LINE:COLUMN: warning: CHECK: TEXT (REASON), one a line, as
//           compilers write them (--diagnostics);
//   github  GitHub Actions workflow commands, ::warning file=...::TEXT, one
//           a finding, ::error for a failure;
//   json    one JSON document (doc/kep-check-findings.schema.json);
//   sarif   one SARIF 2.1.0 log with one run.
// Each gives the same findings in the same order. A text is bytes of the
// checked file: gcc and github show it printable (AppendShownText); the
// JSON of json and sarif has it as it is where it is valid UTF-8, and else
// as its 8-bit code page's, each byte as the character of its number (as
// Latin-1 reads it).
#ifndef KEP_RUN_FORMATS_H_
#define KEP_RUN_FORMATS_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "run/findings_output.h"
#include "text/line_places.h"
#include "text/line_sink.h"

namespace kep {

enum class Format { kGcc, kGithub, kJson, kSarif };
// The format of a name ("gcc", "github", "json", "sarif"), if it is one.
std::optional<Format> FormatNamed(std::string_view name);

// A format's writer: the document around the folders, and theirs.
class FormatOutput : public FindingsOutput {
 public:
  virtual void Begin() {}
  // status: the worst of the folders'.
  virtual void End(int /*status*/) {}
};

struct FormatSettings {
  ColumnUnit unit = ColumnUnit::kByte;
  std::string version;      // the program's
  std::string base_folder;  // where the paths start: the current folder, whole
};

std::unique_ptr<FormatOutput> MakeFormat(Format format, LineSink& out, const FormatSettings& settings);

// text in a JSON string, quotes and all: valid UTF-8 as it is; else each
// byte from 128 up as the character of its number.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace kep

#endif  // KEP_RUN_FORMATS_H_
