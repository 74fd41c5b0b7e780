// Writes a realistic checked text file of about the given size, and a
// matching DIRLIST, into the current folder:
//   kep-bench-generate MEGABYTES [names [COUNT] | varied]
// "names" makes a name-heavy file: 200,000 distinct screen names, with a
// DIRLIST of 200,000 names, a few of them missing. "varied" makes a mix
// whose items vary more: very short and very long items, many blanks and
// TABs around them, quoted items holding commas and running over lines.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

const char* const kWords[] = {"Press", "any", "key", "to", "continue", "the", "printer",
                              "is", "not", "ready", "Select", "a", "file", "from",
                              "list", "Connection", "lost", "Enter", "value", "for",
                              "field", "Baud", "rate", "Parity", "Stop", "bits"};

std::string Sentence(std::mt19937& rng, int words) {
  std::string s;
  for (int i = 0; i < words; ++i) {
    if (i) s += ' ';
    s += kWords[rng() % (sizeof kWords / sizeof *kWords)];
  }
  return s;
}

std::string ScreenName(unsigned n) { return std::string("s_screen").append(std::to_string(n)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kep-bench-generate MEGABYTES [names [COUNT]]\n");
    return 2;
  }
  const long long target = std::atoll(argv[1]) * 1000 * 1000;
  const bool names = argc > 2 && std::strcmp(argv[2], "names") == 0;
  const bool varied = argc > 2 && std::strcmp(argv[2], "varied") == 0;
  std::mt19937 rng(12345);
  FILE* out = std::fopen("kep-enu.txt", "wb");
  FILE* dir = std::fopen("DIRLIST", "wb");
  if (!out || !dir) return 1;

  const unsigned kNames = argc > 3 ? static_cast<unsigned>(std::atol(argv[3])) : 200000;
  long long written = 0;
  unsigned line = 0;
  auto put = [&](const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), out);
    std::fwrite("\r\n", 1, 2, out);
    written += static_cast<long long>(s.size()) + 2;
  };
  while (written < target) {
    ++line;
    if (names) {
      // Every line names a screen; each name first appears in order.
      unsigned n = line <= kNames ? line : rng() % kNames + 1;
      if (line % 7 == 0) {
        put("@;" + ScreenName(n) + ";" + ScreenName(rng() % kNames + 1) + ";");
      } else {
        put(std::string("@").append(ScreenName(n)));
      }
      continue;
    }
    if (varied) {
      const std::string pad(rng() % 6, ' '), tabs(rng() % 3, '\t');
      switch (rng() % 12) {
        case 0: put("a,b,,c,d,e,f"); break;
        case 1: put(pad + tabs + Sentence(rng, 30 + static_cast<int>(rng() % 60)) + pad); break;
        case 2: put(tabs + "\"" + Sentence(rng, 3) + ", " + Sentence(rng, 2) + "\"" + pad + "," + Sentence(rng, 2)); break;
        case 3: put("\"" + Sentence(rng, 4) + "\r\n" + Sentence(rng, 3) + "\""); break;
        case 4: put(pad + "@;" + ScreenName(rng() % 400) + ";" + ScreenName(rng() % 400) + ";" + pad); break;
        case 5: put(tabs + "$A;B;" + Sentence(rng, 1) + pad); break;
        case 6: put(pad + "??? " + Sentence(rng, 2) + "," + pad + Sentence(rng, 1)); break;
        case 7: put(""); break;
        case 8: put(std::string("x")); break;
        case 9: put(Sentence(rng, 1) + " \"" + Sentence(rng, 1) + "\" \"" + pad); break;
        default: put(pad + Sentence(rng, 1 + static_cast<int>(rng() % 12)) + tabs); break;
      }
      continue;
    }
    switch (rng() % 20) {
      case 0: put("[SCREEN" + std::to_string(line) + "]"); break;
      case 1: put(std::string("@").append(ScreenName(rng() % 400))); break;
      case 2: put("@;" + ScreenName(rng() % 400) + ";" + ScreenName(rng() % 400) + ";"); break;
      case 3: put(line % 50 ? "#m_menu" + std::to_string(rng() % 100) : "#menu"); break;
      case 4: put("$File;Open;Save;Print;Setup;Help;Exit;"); break;
      case 5: put("$Short;menu;" + Sentence(rng, 2)); break;
      case 6: put("??? " + Sentence(rng, 5)); break;
      case 7: put("\"" + Sentence(rng, 4) + ", " + Sentence(rng, 3) + "\""); break;
      case 8: put(Sentence(rng, 3) + " \"" + Sentence(rng, 2)); break;
      case 9: put(""); break;
      case 10: put(Sentence(rng, 4) + "," + Sentence(rng, 3) + "," + Sentence(rng, 2)); break;
      default: put(Sentence(rng, 3 + static_cast<int>(rng() % 8))); break;
    }
  }
  // The bitmaps present: all but every 97th screen.
  const unsigned present = names ? kNames : 400;
  for (unsigned n = 0; n <= present; ++n) {
    if (n % 97 == 5) continue;
    std::string entry = "S_SCREEN" + std::to_string(n) + ".BMP";
    if (names) entry += "    12345 01-01-26 12:00p";
    entry += "\r\n";
    std::fwrite(entry.data(), 1, entry.size(), dir);
  }
  return std::fclose(out) == 0 && std::fclose(dir) == 0 ? 0 : 1;
}
