#include "run/formats.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kep {
namespace {

class Lines : public LineSink {
 public:
  void WriteLine(std::string_view text) override { lines.emplace_back(text); }
  std::string All() const {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
  }
  std::vector<std::string> lines;
};

FindingRecord Record(std::string_view file, std::int64_t line, Check check, std::string_view text,
                     std::string_view reason) {
  return FindingRecord{file, LinePlace{line, 3}, 3 + static_cast<std::int64_t>(text.size()), check, text, reason};
}

// GitHub's commands: the escapes of their data, and in properties those of
// their separators too.
TEST(FormatsTest, GithubCommandsEscapeWhatTheyMust) {
  Lines out;
  const auto github = MakeFormat(Format::kGithub, out, {});
  github->Finding(Record("a,b:c/kep-enu.txt", 2, Check::kRemark, "100% done ??? a,b: c", ""));
  github->Finding(Record("x/kep-enu.txt", 4, Check::kQuotes, "say \"hi\r\nthere", "1 double quote"));
  github->Stopped(StopRecord{"x/kep-enu.txt", LinePlace{7, 1}, "the item is longer than 32767 bytes"});
  github->Stopped(StopRecord{"", std::nullopt, "x/DIRLIST: not found"});
  EXPECT_EQ(out.lines, (std::vector<std::string>{
                           "::warning file=a%2Cb%3Ac/kep-enu.txt,line=2,col=3,endColumn=23,title=remark::100%25 done ??? a,b: c",
                           "::warning file=x/kep-enu.txt,line=4,col=3,endColumn=17,title=quotes::say \"hi\\r\\nthere (1 double quote)",
                           "::error file=x/kep-enu.txt,line=7,col=1,title=kep-check::the item is longer than 32767 bytes",
                           "::error title=kep-check::x/DIRLIST: not found",
                       }));
}

// Valid UTF-8 as it is; a text of an 8-bit code page a character a byte;
// the JSON escapes of quotes, backslashes and control bytes.
TEST(FormatsTest, JsonStringsHoldTheTextsOfEitherKind) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"\xc3\xa4 \xe2\x82\xac", "\"\xc3\xa4 \xe2\x82\xac\""},
      {"caf\xe9", "\"caf\\u00e9\""},
      {"a\"b\\c\td\r\ne\x01\x7f", "\"a\\\"b\\\\c\\td\\r\\ne\\u0001\\u007f\""},
  };
  for (const auto& [text, json] : cases) {
    std::string out;
    AppendJsonString(out, text);
    EXPECT_EQ(out, json) << text;
  }
}

// A result's fingerprint stays as lines are added above it, and tells
// apart findings of the same text; its place is a path in the folder the
// command was given in, escaped.
TEST(FormatsTest, SarifFingerprintsAndPlaces) {
  const auto fingerprints = [](std::int64_t first_line) {
    Lines out;
    const auto sarif = MakeFormat(Format::kSarif, out, FormatSettings{ColumnUnit::kChar, "1.0.0", "/home/me/work"});
    sarif->Begin();
    sarif->Finding(Record("sub dir/kep-enu.txt", first_line, Check::kRemark, "a ???", ""));
    sarif->Finding(Record("sub dir/kep-enu.txt", first_line + 5, Check::kRemark, "a ???", ""));
    sarif->End(1);
    std::vector<std::string> found;
    const std::string all = out.All();
    const std::string_view key = "\"kepCheckText/v1\": \"";
    for (std::size_t at = all.find(key); at != std::string::npos; at = all.find(key, at)) {
      at += key.size();
      found.push_back(all.substr(at, all.find('"', at) - at));
    }
    EXPECT_NE(all.find("\"uri\": \"sub%20dir/kep-enu.txt\", \"uriBaseId\": \"CHECKED\""), std::string::npos) << all;
    EXPECT_NE(all.find("\"CHECKED\": {\"uri\": \"file:///home/me/work/\"}"), std::string::npos) << all;
    EXPECT_NE(all.find("\"columnKind\": \"unicodeCodePoints\""), std::string::npos) << all;
    return found;
  };
  const std::vector<std::string> before = fingerprints(1);
  ASSERT_EQ(before.size(), 2u);
  EXPECT_NE(before[0], before[1]);
  EXPECT_EQ(fingerprints(40), before);
}

}  // namespace
}  // namespace kep
