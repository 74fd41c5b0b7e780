#include "checks/screen_names.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "checks/in_parallel.h"
#include "checks/prefetch_queue.h"
#include "checks/substring_matcher.h"

namespace kep {
namespace {

// The lengths some names have, to pass over most other words without a
// lookup: a bit for each length below 63, one for all the longer ones.
class LengthSet {
 public:
  void Add(std::size_t length) { bits_ |= Bit(length); }
  bool Holds(std::size_t length) const { return (bits_ & Bit(length)) != 0; }

 private:
  static std::uint64_t Bit(std::size_t length) {
    return std::uint64_t{1} << std::min<std::size_t>(length, 63);
  }
  std::uint64_t bits_ = 0;
};

// Calls take with every word of text: the runs of bytes between blanks and
// dots, empty ones left out. The blanks and dots of sixteen bytes are found
// at once, and the words between them taken one by one.
template <typename Take>
void ForEachWord(std::string_view text, Take take) {
  const char* const p = text.data();
  const std::size_t n = text.size();
  std::size_t start = 0;  // where the word that is not yet taken begins
  const auto end_at = [&](std::size_t end) {
    if (end > start) take(text.substr(start, end - start));
    start = end + 1;
  };
  std::size_t at = 0;
#ifdef __SSE2__
  const __m128i blank = _mm_set1_epi8(' '), dot = _mm_set1_epi8('.');
  for (; at + 16 <= n; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    unsigned ends = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, blank), _mm_cmpeq_epi8(bytes, dot))));
    for (; ends != 0; ends &= ends - 1) end_at(at + static_cast<std::size_t>(__builtin_ctz(ends)));
  }
#endif
  for (; at < n; ++at) {
    if (p[at] == ' ' || p[at] == '.') end_at(at);
  }
  end_at(n);
}

// Where part of parts begins, of count things split evenly.
std::size_t PartStart(std::size_t part, std::size_t parts, std::size_t count) {
  return count / parts * part + std::min(part, count % parts);
}

// The first end of pattern among the hits of parts of one text.
std::size_t FirstEndIn(const std::vector<SubstringMatcher::Hits>& hits, std::size_t pattern) {
  std::size_t first = SubstringMatcher::Hits::kNever;
  for (const SubstringMatcher::Hits& part : hits) first = std::min(first, part.FirstEnd(pattern));
  return first;
}

// Hits for each of parts scans of one matcher.
std::vector<SubstringMatcher::Hits> HitsFor(const SubstringMatcher& matcher, std::size_t parts) {
  std::vector<SubstringMatcher::Hits> hits;
  hits.reserve(parts);
  for (std::size_t part = 0; part < parts; ++part) hits.emplace_back(matcher);
  return hits;
}

}  // namespace

void ScreenNames::Offer(std::string_view name, const Finding* first) {
  // An empty name is always in the list (which is never empty); a name seen
  // before is in it or inside a name that is, for the list only grows.
  if (name.empty()) return;
  names_.Offer(name, NameHash(name), first);
}

void ScreenNames::Take(ScreenNames& later) {
  later.names_.Settle();
  for (std::uint32_t number = 0; number < later.names_.size(); ++number) {
    Offer(later.names_[number], later.names_.FirstOf(number));
  }
}

const Finding& ScreenNames::FirstOf(std::uint32_t number) const {
  const Finding* first = names_.FirstOf(number);
  if (first == nullptr) throw std::out_of_range("no first is kept of that name");
  return *first;
}

// The name of the file an entry lists: the entry up to its first blank (a
// listing of dir gives the file's size and time after it), without a .BMP
// at its end (in any letter case).
std::string_view Stem(std::string_view entry) {
  entry = entry.substr(0, entry.find(' '));
  constexpr std::string_view kBmp = ".BMP";
  if (entry.size() < kBmp.size()) return entry;
  const std::string_view end = entry.substr(entry.size() - kBmp.size());
  const bool bmp = std::equal(end.begin(), end.end(), kBmp.begin(),
                              [](char a, char b) { return UpperByte(a) == b; });
  return bmp ? entry.substr(0, entry.size() - kBmp.size()) : entry;
}

BitSet ScreenNames::Entries(const Directory& directory, std::size_t first, std::size_t last) const {
  // A name that is an entry's stem, letter case aside, occurs in the
  // directory text: the stems are looked up among the names, whose table
  // ignores case.
  LengthSet lengths;
  for (std::uint32_t i = 0; i < names_.size(); ++i) lengths.Add(names_.SizeOf(i));
  BitSet is_entry(names_.size());
  struct Stemmed {
    std::string_view text;
    std::uint32_t hash = 0;
  };
  const auto look_up = [&](const Stemmed& stem) {
    names_.ForEachSameLetters(stem.text, stem.hash, [&](std::uint32_t number) { is_entry.Set(number); });
  };
  PrefetchQueue<Stemmed, kAhead> stems;
  for (std::size_t i = first; i < last; ++i) {
    const std::string_view stem = Stem(directory.Entry(i));
    if (!lengths.Holds(stem.size())) continue;
    Stemmed& next = stems.Next(look_up);
    next = Stemmed{stem, NameHash(stem)};
    names_.Prefetch(next.hash);
  }
  stems.Drain(look_up);
  return is_entry;
}

ScreenNames::Shorter ScreenNames::ShorterNames() const {
  // A name without ';' occurs in the list exactly when it occurs inside one
  // of the names added before it, which must then be longer: a name at
  // least as long as every name before it is added without a search, and
  // only the others are patterns of the automaton.
  Shorter shorter;
  std::vector<std::string_view> patterns;
  // Room for all at once (only what is written of it is taken): grown on
  // the way, each size's fresh room would be written again.
  patterns.reserve(names_.size());
  shorter.numbers.reserve(names_.size());
  std::size_t longest = 0;
  for (std::uint32_t i = 0; i < names_.size(); ++i) {
    const std::size_t size = names_.SizeOf(i);
    if (size < longest) {
      patterns.push_back(names_[i]);
      shorter.numbers.push_back(i);
    }
    longest = std::max(longest, size);
  }
  if (!patterns.empty()) shorter.matcher.emplace(patterns, false);
  return shorter;
}

std::vector<std::uint32_t> ScreenNames::Listed(Shorter& shorter) const {
  // A shorter name is left out when it ends inside a name before it: every
  // name before the last shorter one is scanned, each at its offset among
  // all the names' bytes, in parts at once. (That a left-out name is
  // scanned too changes nothing: what lies inside it lies inside the name
  // before it that holds it.)
  std::vector<SubstringMatcher::Hits> hits;
  if (shorter.matcher) {
    const std::size_t scanned = shorter.numbers.back();
    const std::size_t parts = std::min<std::size_t>(threads_, scanned == 0 ? 1 : scanned);
    hits = HitsFor(*shorter.matcher, parts);
    InParallel(parts, [&](std::size_t part) {
      const std::size_t last = PartStart(part + 1, parts, scanned);
      // The names two at a time.
      auto i = static_cast<std::uint32_t>(PartStart(part, parts, scanned));
      for (; i + 1 < last; i += 2) {
        shorter.matcher->ScanTwo(names_[i], names_.OffsetOf(i), names_[i + 1], names_.OffsetOf(i + 1),
                                 hits[part]);
      }
      if (i < last) shorter.matcher->Scan(names_[i], names_.OffsetOf(i), hits[part]);
    });
  }
  // Room for all at once: grown on the way, the old room and the new would
  // both be held at the report's busiest moment.
  std::vector<std::uint32_t> listed;
  listed.reserve(names_.size());
  std::size_t next = 0;  // the next of the shorter names
  for (std::uint32_t i = 0; i < names_.size(); ++i) {
    if (next < shorter.numbers.size() && shorter.numbers[next] == i) {
      if (FirstEndIn(hits, next++) <= names_.OffsetOf(i)) continue;
    }
    listed.push_back(i);
  }
  return listed;
}

void ScreenNames::FindInside(NameReport& report, const Directory& directory) const {
  // Only the names not found so far need an automaton, split: a name
  // without blanks and dots can only lie inside a word (between blanks and
  // dots) at least as long as itself, so only such words are searched for
  // it. Each automaton keeps where a name is first found, for the entry
  // that holds it.
  struct Unfound {
    std::vector<std::string_view> names;
    std::vector<std::uint32_t> numbers;  // the number of each one
  } inside, across;
  std::size_t shortest_inside = static_cast<std::size_t>(-1);
  for (const std::uint32_t number : report.numbers_) {
    if (report.found_[number]) continue;
    const std::string_view name = names_[number];
    const bool in_a_word = name.find_first_of(" .") == std::string_view::npos;
    if (in_a_word) shortest_inside = std::min(shortest_inside, name.size());
    (in_a_word ? inside : across).names.push_back(name);
    (in_a_word ? inside : across).numbers.push_back(number);
  }
  const std::string_view text = directory.text();
  const auto answer = [&](const std::vector<SubstringMatcher::Hits>& hits, const Unfound& unfound) {
    for (std::size_t i = 0; i < unfound.names.size(); ++i) {
      const std::size_t end = FirstEndIn(hits, i);
      if (end == SubstringMatcher::Hits::kNever) continue;
      report.found_.Set(unfound.numbers[i]);
      // The entry it is found in, or the entries it runs over.
      report.within_.push_back(NameReport::Within{
          unfound.numbers[i],
          directory.Entries(directory.EntryAt(end - unfound.names[i].size()), directory.EntryAt(end - 1))});
    }
  };
  if (!inside.names.empty()) {
    // The words never run over an entry's end: the entries are scanned in
    // parts at once.
    const SubstringMatcher present(inside.names, true);
    const std::size_t parts = std::min<std::size_t>(threads_, directory.size());
    std::vector<SubstringMatcher::Hits> hits = HitsFor(present, parts);
    InParallel(parts, [&](std::size_t part) {
      const std::size_t from = directory.StartOf(PartStart(part, parts, directory.size()));
      const std::size_t last = PartStart(part + 1, parts, directory.size());
      const std::size_t to = last < directory.size() ? directory.StartOf(last) : text.size();
      // The words two at a time (no word is empty).
      std::string_view held;
      const auto at = [&](std::string_view word) { return static_cast<std::size_t>(word.data() - text.data()); };
      ForEachWord(text.substr(from, to - from), [&](std::string_view word) {
        if (word.size() < shortest_inside) return;
        if (held.empty()) {
          held = word;
          return;
        }
        present.ScanTwo(held, at(held), word, at(word), hits[part]);
        held = {};
      });
      if (!held.empty()) present.Scan(held, at(held), hits[part]);
    });
    answer(hits, inside);
  }
  if (!across.names.empty()) {
    const SubstringMatcher present(across.names, true);
    std::vector<SubstringMatcher::Hits> hits = HitsFor(present, 1);
    present.Scan(text, 0, hits[0]);
    answer(hits, across);
  }
  // The names found across entries came after those found inside one.
  std::sort(report.within_.begin(), report.within_.end(),
            [](const NameReport::Within& a, const NameReport::Within& b) { return a.number < b.number; });
}

template <typename Work>
BitSet ScreenNames::EntriesWhile(const Directory& directory, Work work) {
  if (threads_ <= 1) {
    work();
    BitSet is_entry = Entries(directory, 0, directory.size());
    names_.ForgetLookups();
    return is_entry;
  }
  // Part 0 is the work (which looks nothing up); the others look up the
  // entries, a share each.
  const std::size_t shares = std::min<std::size_t>(threads_ - 1, std::max<std::size_t>(directory.size(), 1));
  std::vector<BitSet> found(shares);
  std::atomic<std::size_t> looking{shares};
  InParallel(shares + 1, [&](std::size_t part) {
    if (part == 0) return work();
    const std::size_t share = part - 1;
    found[share] = Entries(directory, PartStart(share, shares, directory.size()),
                           PartStart(share + 1, shares, directory.size()));
    if (looking.fetch_sub(1) == 1) names_.ForgetLookups();
  });
  BitSet is_entry = std::move(found[0]);
  for (std::size_t share = 1; share < shares; ++share) is_entry.Join(found[share]);
  return is_entry;
}

ScreenNames::NameReport ScreenNames::Report(const Directory& directory) {
  names_.Settle();
  // The names that are entries of the directory need none of the list's
  // rule: where threads are allowed, they are looked up on them while this
  // one builds the automaton of the rule. Nothing is looked up after
  // them: the table's room is given back as soon as they are done.
  NameReport report;
  report.names_ = &names_;
  Shorter shorter;
  report.found_ = EntriesWhile(directory, [&] { shorter = ShorterNames(); });
  report.numbers_ = Listed(shorter);
  FindInside(report, directory);
  return report;
}

ScreenNames::Entry ScreenNames::NameReport::operator[](std::size_t i) const {
  const auto within = std::lower_bound(within_.begin(), within_.end(), numbers_[i],
                                       [](const Within& w, std::uint32_t n) { return w.number < n; });
  return EntryAt(i, static_cast<std::size_t>(within - within_.begin()));
}

ScreenNames::Entry ScreenNames::NameReport::EntryAt(std::size_t i, std::size_t within) const {
  const std::uint32_t number = numbers_[i];
  Entry entry{(*names_)[number], found_[number], number, {}};
  if (within < within_.size() && within_[within].number == number) entry.within = within_[within].entries;
  return entry;
}

}  // namespace kep
