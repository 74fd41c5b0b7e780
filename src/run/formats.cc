/*
 * Writes findings and stops as lines in one of four forms: compiler-style warnings, GitHub
 * workflow commands, a JSON document or a SARIF log. The two line forms build every line from its
 * own record, so they can hand out writers for other threads. JSON and SARIF spread one document
 * over many calls: Begin opens it, the folders' calls fill it, and End closes it, with counters
 * deciding where commas go. A stop arrives while an array is still open, so JSON holds it until
 * EndFolder and SARIF until End.
 */
#include "run/formats.h"

#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "checks/findings.h"
#include "text/text.h"

namespace kep {
namespace {

// "FILE:LINE:COLUMN: warning: CHECK: TEXT (REASON)"
class GccOutput : public FormatOutput {
 public:
  explicit GccOutput(LineSink& out) : out_(out) {}
  void Finding(const FindingRecord& finding) override {
    line_.assign(finding.file);
    line_ += ':';
    AppendNumber(line_, finding.start.line);
    line_ += ':';
    AppendNumber(line_, finding.start.column);
    line_ += ": warning: ";
    line_ += InfoOf(finding.check).name;
    line_ += ": ";
    AppendShownText(line_, finding.text);
    if (!finding.reason.empty()) line_.append(" (").append(finding.reason).append(")");
    out_.WriteLine(line_);
  }
  // The new writer has a line_ of its own, so writers on several threads share no buffer as long
  // as each is given its own sink.
  std::unique_ptr<FindingsOutput> WriterInto(LineSink& lines) override { return std::make_unique<GccOutput>(lines); }
  void TakeLines(const LineBuffer& lines) override { out_.WriteLines(lines); }
  // A failure is on standard error already, as compilers give errors.

 private:
  LineSink& out_;
  std::string line_;  // one room for every line: there may be millions
};

// GitHub's workflow commands: the data's escapes, and in properties those
// of the separators too.
void AppendCommandData(std::string& out, std::string_view text, bool property) {
  for (const char c : text) {
    switch (c) {
      // The percent sign must be escaped too, or a text that holds "%0A" would be read back as a
      // line break. "50%, a" becomes "50%25%2C a" in a property and "50%25, a" in the data.
      case '%': out += "%25"; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      case ':': out += property ? "%3A" : ":"; break;
      case ',': out += property ? "%2C" : ","; break;
      default: out += c;
    }
  }
}

class GithubOutput : public FormatOutput {
 public:
  explicit GithubOutput(LineSink& out) : out_(out) {}
  void Finding(const FindingRecord& finding) override {
    std::string line = "::warning file=";
    AppendCommandData(line, finding.file, true);
    line += ",line=" + std::to_string(finding.start.line) + ",col=" + std::to_string(finding.start.column) +
            ",endColumn=" + std::to_string(finding.end_column) + ",title=";
    AppendCommandData(line, InfoOf(finding.check).name, true);
    line += "::";
    // The message is put together first and escaped as a whole, so the reason goes through the
    // same escapes as the text.
    std::string message;
    AppendShownText(message, finding.text);
    if (!finding.reason.empty()) message.append(" (").append(finding.reason).append(")");
    AppendCommandData(line, message, false);
    out_.WriteLine(line);
  }
  std::unique_ptr<FindingsOutput> WriterInto(LineSink& lines) override {
    return std::make_unique<GithubOutput>(lines);
  }
  void TakeLines(const LineBuffer& lines) override { out_.WriteLines(lines); }
  void Stopped(const StopRecord& stop) override {
    std::string line = "::error ";
    // The comma belongs to the file's properties, so a stop that names no file begins "::error
    // title=kep-check::". A place without a file is left out, since it would point nowhere.
    if (!stop.file.empty()) {
      line += "file=";
      AppendCommandData(line, stop.file, true);
      if (stop.place) {
        line += ",line=" + std::to_string(stop.place->line) + ",col=" + std::to_string(stop.place->column);
      }
      line += ',';
    }
    line += "title=kep-check::";
    std::string message;
    AppendPrintable(message, stop.message);
    AppendCommandData(line, message, false);
    out_.WriteLine(line);
  }

 private:
  LineSink& out_;
};

const char* UnitName(ColumnUnit unit) { return unit == ColumnUnit::kChar ? "char" : "byte"; }

// One JSON document: the folders, each with its findings and the failure
// that stopped it; a finding a line.
class JsonOutput : public FormatOutput {
 public:
  JsonOutput(LineSink& out, const FormatSettings& settings) : out_(out), settings_(settings) {}
  // Leaves the outer object and its "folders" array open. The output is complete JSON only once
  // End has closed both.
  void Begin() override {
    std::string line = "{\"tool\": {\"name\": \"kep-check\", \"version\": ";
    AppendJsonString(line, settings_.version);
    line += "}, \"columnUnit\": \"" + std::string(UnitName(settings_.unit)) + "\",";
    out_.WriteLine(line);
    out_.WriteLine("\"folders\": [");
  }
  void BeginFolder(std::string_view folder) override {
    // The comma leads the line because nobody knows, when a folder ends, whether another will
    // follow. Findings are joined the same way.
    std::string line = folders_++ == 0 ? "{\"folder\": " : ", {\"folder\": ";
    AppendJsonString(line, folder);
    line += ", \"findings\": [";
    out_.WriteLine(line);
    // Both start afresh here, so the folder's first finding takes no comma and a failure of the
    // folder before is not reported again.
    findings_ = 0;
    failure_.clear();
  }
  void Finding(const FindingRecord& finding) override {
    line_.assign(findings_++ == 0 ? "  " : ", ");
    line_ += "{\"file\": ";
    AppendJsonString(line_, finding.file);
    line_ += ", \"line\": ";
    AppendNumber(line_, finding.start.line);
    line_ += ", \"column\": ";
    AppendNumber(line_, finding.start.column);
    line_ += ", \"endColumn\": ";
    AppendNumber(line_, finding.end_column);
    line_ += ", \"check\": \"";
    line_ += InfoOf(finding.check).id;
    line_ += "\", \"severity\": \"warning\", \"text\": ";
    AppendJsonString(line_, finding.text);
    line_ += ", \"reason\": ";
    AppendJsonString(line_, finding.reason);
    line_ += '}';
    out_.WriteLine(line_);
  }
  void Stopped(const StopRecord& stop) override {
    // The findings array is still open at this point, so the failure waits here for EndFolder. A
    // second stop in the same folder would replace the first.
    failure_ = "{\"message\": ";
    AppendJsonString(failure_, stop.message);
    if (!stop.file.empty()) {
      failure_ += ", \"file\": ";
      AppendJsonString(failure_, stop.file);
    }
    if (stop.place) {
      failure_ += ", \"line\": " + std::to_string(stop.place->line) + ", \"column\": " +
                  std::to_string(stop.place->column);
    }
    failure_ += '}';
  }
  void EndFolder(int status) override {
    // The bracket closes the findings array that BeginFolder opened, which is why the status and
    // the failure can only come after the last finding.
    std::string line = "], \"status\": " + std::to_string(status);
    if (!failure_.empty()) line += ", \"failure\": " + failure_;
    out_.WriteLine(line + "}");
  }
  void End(int status) override { out_.WriteLine("], \"status\": " + std::to_string(status) + "}"); }

 private:
  LineSink& out_;
  FormatSettings settings_;
  int folders_ = 0;
  std::int64_t findings_ = 0;
  std::string failure_;
  std::string line_;
};

// A path in a URI: its separators '/', every byte but the unreserved ones
// escaped; a colon too, but in an absolute path (a drive's), where it
// cannot be read as a scheme.
void AppendUriPath(std::string& out, std::string_view path, bool absolute) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : path) {
    // Unsigned, so that a byte from 128 up gives table positions from 0 to 15 below instead of
    // negative ones.
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    // With absolute set, "C:\a b" becomes "C:/a%20b"; without it the colon is escaped as well,
    // giving "C%3A/a%20b".
    if (unreserved || c == '/' || (c == ':' && absolute)) {
      out += c;
    } else if (c == '\\') {
      out += '/';
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
}

// A finding's key that stays as lines are added above it: its check, its
// file and text, and how many such came before it in the file.
std::string Fingerprint(std::string_view rule, std::string_view file, std::string_view text, std::uint32_t nth) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  // Stored fingerprints match only while the constants, the order of the parts and the byte that
  // ends each part stay as they are.
  const auto mix = [&](std::string_view bytes) {
    for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    // An extra byte ends each part, so "ab" before "c" is not mixed as the same bytes as "a"
    // before "bc".
    hash = (hash ^ 0xFF) * 0x100000001b3ull;
  };
  mix(rule);
  mix(file);
  mix(text);
  mix(std::to_string(nth));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(16, '0');
  // Filled from the last digit back, four bits a step, so a small hash keeps its leading zeros and
  // the key is always sixteen digits.
  for (int i = 15; i >= 0; --i, hash >>= 4) hex[static_cast<std::size_t>(i)] = kHex[hash & 0xF];
  return hex;
}

// A check's rule in SARIF: an opaque, stable id (its number among the
// checks, which only grows at the end), and its name.
std::string RuleId(Check check) {
  char id[16];
  // The value 0 gives "KEP0001" and 11 gives "KEP0012". Moving a check within the enum would give
  // its rule another id.
  std::snprintf(id, sizeof id, "KEP%04d", static_cast<int>(check) + 1);
  return id;
}

// "screen-prefix" as "ScreenPrefix".
std::string FriendlyName(std::string_view id) {
  std::string name;
  bool upper = true;
  for (const char c : id) {
    if (c == '-') {
      upper = true;
      continue;
    }
    name += upper ? UpperByte(c) : c;
    upper = false;
  }
  return name;
}

// A SARIF 2.1.0 log of one run: the rules, the results of every folder,
// and one invocation, successful when no folder was stopped.
class SarifOutput : public FormatOutput {
 public:
  SarifOutput(LineSink& out, const FormatSettings& settings) : out_(out), settings_(settings) {}
  void Begin() override {
    out_.WriteLine("{\"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\", \"version\": \"2.1.0\",");
    std::string line = "\"runs\": [{\"tool\": {\"driver\": {\"name\": \"kep-check\", \"version\": ";
    AppendJsonString(line, settings_.version);
    line += ", \"semanticVersion\": ";
    AppendJsonString(line, settings_.version);
    line += ", \"informationUri\": \"man:kep-check(1)\", \"rules\": [";
    out_.WriteLine(line);
    const auto checks = AllChecks();
    // Finding writes the enum value as ruleIndex, so AllChecks must list the checks in enum order,
    // from 0 and without gaps, for results to point at their own rules.
    for (std::size_t i = 0; i < checks.size(); ++i) {
      line = i == 0 ? "  " : ", ";
      line += "{\"id\": \"" + RuleId(checks[i].check) + "\", \"name\": \"" + FriendlyName(checks[i].id) +
              "\", \"shortDescription\": {\"text\": ";
      AppendJsonString(line, checks[i].summary);
      line += "}, \"fullDescription\": {\"text\": ";
      AppendJsonString(line, checks[i].description);
      line += "}, \"helpUri\": \"man:kep-check(1)\", \"defaultConfiguration\": {\"level\": \"warning\"}}";
      out_.WriteLine(line);
    }
    line = "]}}, \"originalUriBaseIds\": {\"CHECKED\": {\"uri\": \"file://";
    if (!settings_.base_folder.starts_with('/')) line += '/';
    AppendUriPath(line, settings_.base_folder, true);
    // Without a closing slash, resolving a relative path against the base would drop the base's
    // last folder name.
    if (!line.ends_with('/')) line += '/';
    line += "\"}}, ";
    // SARIF counts columns in characters (code points) or UTF-16 units: a
    // count of bytes is told in the run's properties.
    line += settings_.unit == ColumnUnit::kChar ? "\"columnKind\": \"unicodeCodePoints\""
                                                : "\"properties\": {\"columnUnit\": \"byte\"}";
    line += ", \"results\": [";
    out_.WriteLine(line);
  }
  void Finding(const FindingRecord& finding) override {
    const CheckInfo& info = InfoOf(finding.check);
    // The count runs on across folders, because they share one results array; only the first
    // result of the whole log goes without a comma.
    std::string line = results_++ == 0 ? "  " : ", ";
    line += "{\"ruleId\": \"" + RuleId(finding.check) + "\", \"ruleIndex\": " +
            std::to_string(static_cast<int>(finding.check)) + ", \"level\": \"warning\", \"message\": {\"text\": ";
    std::string message(finding.text);
    if (!finding.reason.empty()) message.append(" (").append(finding.reason).append(")");
    AppendJsonString(line, message);
    line += "}, \"locations\": [";
    AppendLocation(line, finding.file, finding.start, finding.end_column);
    line += "], \"partialFingerprints\": {\"kepCheckText/v1\": \"";
    std::string key;
    key.append(info.id).append(1, '\0').append(finding.file).append(1, '\0').append(finding.text);
    // The number is taken before it is raised, so the first of two equal findings in a file is
    // mixed with 0 and the second with 1, which keeps their fingerprints apart. It depends on the
    // order in which findings arrive.
    line += Fingerprint(info.id, finding.file, finding.text, seen_[std::hash<std::string>()(key)]++);
    line += "\"}}";
    out_.WriteLine(line);
  }
  void Stopped(const StopRecord& stop) override {
    // Notifications belong to the invocation, which comes after the results array, so they are
    // collected here and written by End.
    std::string note = "{\"level\": \"error\", \"message\": {\"text\": ";
    AppendJsonString(note, stop.message);
    note += '}';
    if (!stop.file.empty()) {
      note += ", \"locations\": [";
      // With no place known, the last argument keeps the region out and the default LinePlace is
      // not written. The -1 leaves out the end column.
      AppendLocation(note, stop.file, stop.place.value_or(LinePlace{}), -1, stop.place.has_value());
      note += ']';
    }
    notifications_.push_back(note + "}");
  }
  void End(int /*status*/) override {
    // Closes the results array first. Only a stop makes the run unsuccessful: the status is
    // ignored, so findings alone still give true.
    out_.WriteLine("], \"invocations\": [{\"executionSuccessful\": " +
                   std::string(notifications_.empty() ? "true" : "false") + ", \"toolExecutionNotifications\": [");
    for (std::size_t i = 0; i < notifications_.size(); ++i) out_.WriteLine((i == 0 ? "  " : ", ") + notifications_[i]);
    out_.WriteLine("]}]}]}");
  }

 private:
  void AppendLocation(std::string& out, std::string_view file, const LinePlace& start, std::int64_t end_column,
                      bool region = true) {
    out += "{\"physicalLocation\": {\"artifactLocation\": {\"uri\": \"";
    // A file named by its whole path is a file URI of its own; the others
    // are taken in the folder the command was given in.
    const bool absolute = file.starts_with('/') || (file.size() > 2 && file[1] == ':');
    if (absolute) {
      out += file.starts_with('/') ? "file://" : "file:///";
      AppendUriPath(out, file, true);
      out += "\"}";
    } else {
      AppendUriPath(out, file, false);
      out += "\", \"uriBaseId\": \"CHECKED\"}";
    }
    if (region) {
      out += ", \"region\": {\"startLine\": " + std::to_string(start.line) +
             ", \"startColumn\": " + std::to_string(start.column);
      // An end before the start, such as the -1 from Stopped, means that no end is known. An equal
      // one is written, as an empty region.
      if (end_column >= start.column) out += ", \"endColumn\": " + std::to_string(end_column);
      out += '}';
    }
    out += "}}";
  }

  LineSink& out_;
  FormatSettings settings_;
  std::int64_t results_ = 0;
  std::unordered_map<std::size_t, std::uint32_t> seen_;  // of each finding's key
  std::vector<std::string> notifications_;
};

}  // namespace

// Names must match exactly, so "JSON" gives nullopt and the caller has to deal with it.
std::optional<Format> FormatNamed(std::string_view name) {
  if (name == "gcc") return Format::kGcc;
  if (name == "github") return Format::kGithub;
  if (name == "json") return Format::kJson;
  if (name == "sarif") return Format::kSarif;
  return std::nullopt;
}

// The format made here keeps a reference to out, so the sink must outlive it.
std::unique_ptr<FormatOutput> MakeFormat(Format format, LineSink& out, const FormatSettings& settings) {
  switch (format) {
    case Format::kGcc: return std::make_unique<GccOutput>(out);
    case Format::kGithub: return std::make_unique<GithubOutput>(out);
    case Format::kJson: return std::make_unique<JsonOutput>(out, settings);
    case Format::kSarif: return std::make_unique<SarifOutput>(out, settings);
  }
  return nullptr;
}

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // A text that is no valid UTF-8 is of an 8-bit code page: each byte from
  // 128 up as the character of its number (as Latin-1 reads it).
  const bool utf8 = IsValidUtf8(text);
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      // Here continue moves on to the next character, so one with a short escape is not written
      // again below the switch.
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && !utf8)) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace kep
