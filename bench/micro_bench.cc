// Micro-benchmarks: the item reader over a buffer, and each pass's work per
// item, on a sample like the generator's.
#include <benchmark/benchmark.h>

#include <random>

#include "checks/passes.h"
#include "checks/screen_names.h"
#include "support/directory.h"
#include "support/memory_file_system.h"
#include "support/string_source.h"
#include "text/item_reader.h"

namespace kep {
namespace {

// About a megabyte of lines of the kinds a checked text file holds.
const std::string& Sample() {
  static const std::string sample = [] {
    std::mt19937 rng(1);
    const char* lines[] = {"[SCREEN12]", "@s_screen17", "@;s_screen3;s_screen99;", "#m_menu4",
                           "$File;Open;Save;Print;Setup;Help;Exit;", "$Short;menu;Press any",
                           "??? the printer is not ready", "\"Select a file, from the list\"",
                           "Enter value \"for", "", "Baud rate,Parity,Stop bits",
                           "Press any key to continue the printer is not ready"};
    std::string s;
    while (s.size() < 1'000'000) {
      s += lines[rng() % (sizeof lines / sizeof *lines)];
      s += "\r\n";
    }
    return s;
  }();
  return sample;
}

std::vector<Text> SampleItems() {
  StringSource source(Sample());
  ItemReader reader(source);
  std::vector<Text> items;
  while (!reader.AtEnd()) items.push_back(reader.ReadItem());
  return items;
}

void BM_ReadItem(benchmark::State& state) {
  std::size_t items = 0;
  for (auto _ : state) {
    StringSource source(Sample());
    ItemReader reader(source);
    Text item;
    while (!reader.AtEnd()) {
      reader.ReadItem(item);
      benchmark::DoNotOptimize(item.data());
      ++items;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Sample().size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(items));
}
BENCHMARK(BM_ReadItem);

// The same as the passes read: each item a view into the reader's buffer.
void BM_ReadItemViews(benchmark::State& state) {
  std::size_t items = 0;
  for (auto _ : state) {
    StringSource source(Sample());
    ItemReader reader(source);
    while (!reader.AtEnd()) {
      benchmark::DoNotOptimize(reader.Next().data());
      ++items;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Sample().size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(items));
}
BENCHMARK(BM_ReadItemViews);

class NullConsole : public LineSink {
 public:
  void WriteLine(std::string_view) override {}
};

template <typename P>
void PassWork(benchmark::State& state) {
  static const std::vector<Text> items = SampleItems();
  MemoryFileSystem fs;
  TextFiles files(fs);
  Listing listing(files);
  NullConsole console;
  const Directory directory = DirectoryOf("S_SCREEN1.BMP S_SCREEN3.BMP S_SCREEN17.BMP ");
  for (auto _ : state) {
    listing.OpenNew(CivilTime{});
    P pass = [&] {
      if constexpr (std::is_same_v<P, RemarkPass>) return P(listing);
      else if constexpr (std::is_same_v<P, BitmapPass>) return P(listing, directory);
      else return P(listing, console);
    }();
    std::int64_t place = 0;
    for (const Text& item : items) {
      pass.Item(item, ItemPlace{place, place});
      ++place;
    }
    pass.AfterLast();
    files.CloseAll();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * items.size()));
}
BENCHMARK_TEMPLATE(PassWork, RemarkPass);
BENCHMARK_TEMPLATE(PassWork, BitmapPass);
BENCHMARK_TEMPLATE(PassWork, QuotePass);
BENCHMARK_TEMPLATE(PassWork, MenuPass);

// The screen names of the generator's name-heavy file: 200,000 names, each
// first named in order (every seventh line naming a random one too), then
// named again at random, 1.4 million offers in all.
const std::vector<std::string>& NameOffers() {
  static const std::vector<std::string> offers = [] {
    constexpr unsigned kNames = 200000;
    std::mt19937 rng(12345);
    std::vector<std::string> all;
    const auto name = [](unsigned n) { return "s_screen" + std::to_string(n); };
    for (unsigned line = 1; all.size() < 1'400'000; ++line) {
      all.push_back(name(line <= kNames ? line : rng() % kNames + 1));
      if (line % 7 == 0) all.push_back(name(rng() % kNames + 1));
    }
    return all;
  }();
  return offers;
}

// Its directory: every name but every 97th, as dir lists them.
const Directory& NameDirectory() {
  static const Directory directory = [] {
    Directory d;
    for (unsigned n = 0; n <= 200000; ++n) {
      if (n % 97 != 5) d.Add("S_SCREEN" + std::to_string(n) + ".BMP    12345 01-01-26 12:00p");
    }
    return d;
  }();
  return directory;
}

// The bitmap pass's gathering of the names, as a read gives them.
void BM_NameOffers(benchmark::State& state) {
  const std::vector<std::string>& offers = NameOffers();
  for (auto _ : state) {
    ScreenNames names;
    names.Expect(500000);
    for (const std::string& name : offers) names.Offer(name);
    benchmark::DoNotOptimize(&names);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * offers.size()));
}
BENCHMARK(BM_NameOffers)->Unit(benchmark::kMillisecond);

// The report after the last item: the list's rule and the directory, on
// one thread, two and four.
void BM_NameReport(benchmark::State& state) {
  const std::vector<std::string>& offers = NameOffers();
  for (auto _ : state) {
    state.PauseTiming();
    ScreenNames names;
    names.Expect(500000);
    names.AllowThreads(static_cast<unsigned>(state.range(0)));
    for (const std::string& name : offers) names.Offer(name);
    state.ResumeTiming();
    benchmark::DoNotOptimize(names.Report(NameDirectory()).size());
  }
}
BENCHMARK(BM_NameReport)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kep

BENCHMARK_MAIN();
