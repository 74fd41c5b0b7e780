// Every folder under tests/cases is one run of the built kep-check: its input
// files are copied to a scratch folder, the program runs there with standard
// output to a file, standard input closed and no controlling terminal, and
// the exit status, the output bytes, the listing bytes and whether DIRLIST
// is gone are compared with the folder's expected-* files. A folder with
// arguments is run plain too, whose status and standard error are compared
// with expected-plain-status and expected-plain-stderr where present. The header line's
// date and time are masked as MM-DD-YYYY and HH:MM:SS.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool IsExpectation(const std::string& name) {
  return name.rfind("expected-", 0) == 0 || name == "README" || name == "args";
}

// The lines of a case's args file: the program's arguments, one a line.
std::vector<std::string> ArgsOf(const fs::path& source) {
  std::vector<std::string> args;
  std::istringstream lines(ReadFile(source / "args"));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) args.push_back(line);
  }
  return args;
}

// A name no other run of these tests is using at the same time.
std::string Unique() { return std::to_string(std::random_device{}()); }

// Runs the program in dir with standard output (and error) to files; gives
// its exit status.
int RunIn(const fs::path& dir, const fs::path& stdout_path,
          std::vector<std::string> args = {}, const fs::path& stderr_path = {}) {
  const fs::path err = stderr_path.empty() ? dir.parent_path() / "stderr" : stderr_path;
  return kep::RunProgram(KEP_CHECK_PATH, args, dir, stdout_path, err);
}

// The bytes of a text the program writes through the C library, with the
// platform's line ends made LF.
std::string Lf(std::string text) {
  std::erase(text, '\r');
  return text;
}

// The platform's line end, as the program writes it through the C library
// (in --version, say): LF, or CR LF on Windows.
const std::string& PlatformLineEnd() {
  static const std::string line_end = [] {
    const fs::path scratch = fs::temp_directory_path() / ("kep-eol-" + Unique());
    fs::create_directories(scratch);
    RunIn(scratch, scratch / "stdout", {"--version"});
    const bool crlf = ReadFile(scratch / "stdout").ends_with("\r\n");
    fs::remove_all(scratch);
    return std::string(crlf ? "\r\n" : "\n");
  }();
  return line_end;
}

// Expected text with LF line ends, in the platform's line ends.
std::string InPlatformLineEnds(const std::string& text) {
  std::string converted;
  for (char c : text) {
    if (c == '\n') {
      converted += PlatformLineEnd();
    } else {
      converted += c;
    }
  }
  return converted;
}

// The header's date and time made MM-DD-YYYY and HH:MM:SS, where every other
// byte of the header is as it must be.
std::string MaskHeader(std::string listing) {
  const std::string form = "KEP-ENU.LST Check file.      Date: 99-99-9999 Time: 99:99:99\r\n";
  if (listing.size() < form.size()) return listing;
  for (std::size_t i = 0; i < form.size(); ++i) {
    const bool digit = listing[i] >= '0' && listing[i] <= '9';
    if (form[i] == '9' ? !digit : listing[i] != form[i]) return listing;
  }
  return "KEP-ENU.LST Check file.      Date: MM-DD-YYYY Time: HH:MM:SS\r\n" +
         listing.substr(form.size());
}

// The entry whose name equals upper_name without regard to letter case.
std::optional<fs::path> FindEntry(const fs::path& dir, const std::string& upper_name) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == upper_name) return entry.path();
  }
  return std::nullopt;
}

class CaseTest : public ::testing::TestWithParam<std::string> {};

TEST_P(CaseTest, Run) {
  const fs::path source = fs::path(KEP_CASES_DIR) / GetParam();
  const fs::path scratch =
      fs::temp_directory_path() / ("kep-case-" + Unique() + "-" + GetParam());
  fs::remove_all(scratch);
  fs::create_directories(scratch / "run");
  const fs::path run = scratch / "run";
  for (const auto& entry : fs::directory_iterator(source)) {
    std::string name = entry.path().filename().string();
    if (!IsExpectation(name)) fs::copy(entry.path(), run / name, fs::copy_options::recursive);
  }
  const bool had_dirlist = FindEntry(run, "DIRLIST").has_value();
  const bool has_args = fs::exists(source / "args");
  const std::vector<std::string> args = has_args ? ArgsOf(source) : std::vector<std::string>{};
  if (has_args) fs::copy(run, scratch / "plain", fs::copy_options::recursive);

  const int status = RunIn(run, scratch / "stdout", args, scratch / "stderr");

  const int expected_status = std::stoi(ReadFile(source / "expected-status"));
  EXPECT_EQ(status, expected_status);
  // Output with arguments (--diagnostics) is text in the platform's line
  // ends; the transcript is the same bytes everywhere.
  const std::string expected_stdout = ReadFile(source / "expected-stdout");
  EXPECT_EQ(ReadFile(scratch / "stdout"),
            has_args ? InPlatformLineEnds(expected_stdout) : expected_stdout);
  if (fs::exists(source / "expected-stderr")) {
    EXPECT_EQ(ReadFile(scratch / "stderr"),
              InPlatformLineEnds(ReadFile(source / "expected-stderr")));
  }
  const std::optional<fs::path> listing = FindEntry(run, "KEP-ENU.LST");
  if (fs::exists(source / "expected-listing")) {
    ASSERT_TRUE(listing.has_value()) << "no listing written";
    EXPECT_EQ(MaskHeader(ReadFile(*listing)), ReadFile(source / "expected-listing"));
  } else {
    EXPECT_FALSE(listing.has_value()) << "a listing was written";
  }
  // DIRLIST goes at the end of a complete run, and only then: with
  // --diagnostics 1 is a complete run with findings.
  if (had_dirlist) {
    const bool diagnostics = std::find(args.begin(), args.end(), "--diagnostics") != args.end();
    const bool complete = diagnostics ? status < 2 : status == 0;
    EXPECT_EQ(FindEntry(run, "DIRLIST").has_value(), !complete);
  }
  // With arguments the listing is the one a plain run writes; its exit
  // status is the same, or as expected-plain-status says.
  if (has_args) {
    const int plain_status = RunIn(scratch / "plain", scratch / "plain-stdout", {}, scratch / "plain-stderr");
    if (fs::exists(source / "expected-plain-stderr")) {
      EXPECT_EQ(ReadFile(scratch / "plain-stderr"),
                InPlatformLineEnds(ReadFile(source / "expected-plain-stderr")));
    }
    EXPECT_EQ(plain_status, fs::exists(source / "expected-plain-status")
                                ? std::stoi(ReadFile(source / "expected-plain-status"))
                                : status);
    const std::optional<fs::path> plain = FindEntry(scratch / "plain", "KEP-ENU.LST");
    EXPECT_EQ(plain.has_value(), listing.has_value());
    if (plain && listing) {
      EXPECT_EQ(MaskHeader(ReadFile(*plain)), MaskHeader(ReadFile(*listing)));
    }
  }
  if (!HasFailure()) fs::remove_all(scratch);
}

// The command line: help and version touch no file; anything else is refused.
TEST(CommandLineTest, HelpVersionAndBadArguments) {
  const fs::path scratch = fs::temp_directory_path() / ("kep-cli-" + Unique());
  fs::remove_all(scratch);
  fs::create_directories(scratch / "run");
  const fs::path run = scratch / "run";
  std::ofstream(run / "DIRLIST") << "S_MAIN.BMP\r\n";
  std::ofstream(run / "kep-enu.txt") << "@s_main\r\n";
  const fs::path out = scratch / "stdout", err = scratch / "stderr";

  for (const char* help : {"--help", "-h"}) {
    EXPECT_EQ(RunIn(run, out, {help}, err), 0);
    EXPECT_EQ(Lf(ReadFile(out)).rfind("Usage: kep-check [-C DIR] [--write-dirlist] [--quiet] [FOLDER]\n", 0), 0u);
    EXPECT_NE(ReadFile(out).find("Exit status"), std::string::npos);
    EXPECT_EQ(ReadFile(err), "");
  }
  EXPECT_EQ(RunIn(run, out, {"--version"}, err), 0);
  EXPECT_EQ(ReadFile(out).rfind("kep-check ", 0), 0u);
  // Each refusal names what is wrong, as it was given.
  struct Bad {
    std::vector<std::string> args;
    std::string named;
  } bad_lines[] = {
      {{"-x"}, "unknown option '-x'"},
      {{"--verbose"}, "unknown option '--verbose'"},
      {{"a", "b"}, "more than one folder is for a run with --format"},
      {{"--help", "x"}, "unexpected argument 'x'"},
      {{"--diagnostics", "--format=json"}, "--diagnostics is --format=gcc, not another format"},
      {{"--format=xml"}, "unknown format 'xml': gcc, github, json or sarif"},
      {{"--format"}, "option '--format' needs a value"},
      {{"--format=json", "--column-unit=pixel"}, "unknown column unit 'pixel': byte or char"},
      {{"--column-unit=char"}, "--column-unit is for a run with --format"},
      {{"--format=gcc", "-j", "0"}, "option '-j' needs a number from 1 to 1024, not '0'"},
      {{"--format=gcc", "-j"}, "option '-j' needs a number"},
      {{"-j", "2"}, "-j is for a run with --format"},
      {{"--quiet", "--format=json"}, "--quiet is for a plain run, not one with --format"},
  };
  for (const Bad& bad : bad_lines) {
    SCOPED_TRACE(bad.named);
    EXPECT_EQ(RunIn(run, out, bad.args, err), 2);
    EXPECT_EQ(ReadFile(out), "");
    const std::string message = Lf(ReadFile(err));
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_EQ(message.rfind("kep-check: " + bad.named + "; usage: kep-check", 0), 0u) << message;
  }
  // Nothing was touched: no listing, DIRLIST still there.
  EXPECT_FALSE(FindEntry(run, "KEP-ENU.LST").has_value());
  EXPECT_TRUE(fs::exists(run / "DIRLIST"));
  fs::remove_all(scratch);
}

// -C DIR: the run works in DIR, given relative (holding a blank), with a
// separator after it, or absolute, and names the checked file as DIR/FILE,
// so that whoever stands where the program was started opens it.
TEST(FolderOptionTest, RunsInTheFolderAndNamesFilesFromWhereTheUserStands) {
  const fs::path source = fs::path(KEP_CASES_DIR) / "diagnostics";
  const fs::path scratch = fs::temp_directory_path() / ("kep-folder-" + Unique());
  const std::string expected = ReadFile(source / "expected-stdout");
  for (const std::string& given : {std::string("sub dir"), std::string("sub dir/"),
                                   (scratch / "sub dir").string()}) {
    SCOPED_TRACE(given);
    fs::remove_all(scratch);
    fs::create_directories(scratch / "sub dir");
    for (const char* name : {"DIRLIST", "kep-enu.txt"}) fs::copy(source / name, scratch / "sub dir");
    const int status = RunIn(scratch, scratch / "stdout", {"-C", given, "--diagnostics"},
                             scratch / "stderr");
    EXPECT_EQ(status, 1);
    const std::string prefix = given.ends_with("/") ? given : given + "/";
    std::string want;
    std::istringstream lines(expected);
    for (std::string line; std::getline(lines, line);) want += prefix + line + "\n";
    EXPECT_EQ(Lf(ReadFile(scratch / "stdout")), want);
    EXPECT_EQ(MaskHeader(ReadFile(scratch / "sub dir" / "KEP-ENU.LST")),
              ReadFile(source / "expected-listing"));
    EXPECT_FALSE(fs::exists(scratch / "KEP-ENU.LST"));
  }
  // A folder that is not there: said, nothing written.
  EXPECT_EQ(RunIn(scratch, scratch / "stdout", {"-C", "nowhere"}, scratch / "stderr"), 2);
  EXPECT_EQ(Lf(ReadFile(scratch / "stderr")).rfind("kep-check: nowhere: cannot work there: ", 0), 0u);
  EXPECT_EQ(RunIn(scratch, scratch / "stdout", {"-C"}, scratch / "stderr"), 2);
  EXPECT_NE(ReadFile(scratch / "stderr").find("option '-C' needs a folder"), std::string::npos);
  if (!HasFailure()) fs::remove_all(scratch);
}

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(KEP_CASES_DIR)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

INSTANTIATE_TEST_SUITE_P(Cases, CaseTest, ::testing::ValuesIn(CaseNames()),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
