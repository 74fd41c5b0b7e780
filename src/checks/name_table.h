// A set of short byte strings, numbered in the order they came: one block
// of their bytes and an open-addressing table, at most half full, whose
// slots hold each name's hash and first bytes, so that a lookup among many
// names mostly costs one cache miss. The hash is blind to letter case, so
// the names that differ only in it lie side by side and are found together
// by a lookup that ignores it.
#ifndef KEP_CHECKS_NAME_TABLE_H_
#define KEP_CHECKS_NAME_TABLE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checks/large_table.h"

namespace kep {

// A hash of a name's bytes in which every byte reaches every bit, the same
// for names that differ only in the case of ASCII letters.
std::uint32_t NameHash(std::string_view name);

class NameTable {
 public:
  static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);

  // Room for count names, taken when the table first outgrows its first
  // room: a list of a few names keeps a small table (the names expected
  // may be many more than come), and one of many grows once, not through
  // every size on the way. Taken by the thread that inserts, which may not
  // be this one.
  void ReserveAtFirstGrowth(std::size_t count) { grown_slots_ = SlotsFor(count); }
  // Room in the block for count names of bytes in all, taken now.
  void ReserveNames(std::size_t count, std::size_t bytes) {
    starts_.reserve(count + 1);
    bytes_.reserve(bytes);
  }
  // Whether the table is small enough to stay in the cache, where asking
  // the memory ahead of a lookup does not pay.
  bool Small() const { return slots_.size() <= kSmallSlots; }
  // The number of name, and whether it was added now.
  std::pair<std::uint32_t, bool> Insert(std::string_view name);
  // The same, with the name's NameHash known.
  std::pair<std::uint32_t, bool> Insert(std::string_view name, std::uint32_t hash);
  // Asks the memory for the slot where a name of that hash is looked up
  // first, and the one after it, where a lookup mostly ends, ahead of its
  // Insert. Always inline: GCC takes a function that only asks the memory
  // for something for one without effects, and drops its calls.
  [[gnu::always_inline]] void Prefetch(std::uint32_t hash) const {
    if (slots_.empty()) return;
    const std::size_t mask = slots_.size() - 1;
    __builtin_prefetch(&slots_[hash & mask]);
    __builtin_prefetch(&slots_[(hash + 1) & mask]);
  }
  // Calls found with the number of every name that is word, ASCII letter
  // case aside.
  template <typename Found>
  void ForEachSameLetters(std::string_view word, Found found) const {
    ForEachSameLetters(word, NameHash(word), found);
  }
  // The same, with the word's NameHash known.
  template <typename Found>
  void ForEachSameLetters(std::string_view word, std::uint32_t hash, Found found) const;

  // Gives back the room of the lookups once there are no more: the names
  // stay, by number, but Insert and ForEachSameLetters find none of them.
  void ForgetLookups() { slots_ = LargeTable<Slot>(); }

  std::size_t size() const { return starts_.size() - 1; }
  // Where the bytes of a name begin among those of all the names, which
  // lie one after the other in the order of their numbers.
  std::size_t OffsetOf(std::uint32_t number) const { return starts_[number]; }
  std::string_view operator[](std::uint32_t number) const {
    return std::string_view(bytes_).substr(starts_[number], starts_[number + 1] - starts_[number]);
  }

 private:
  // A slot holds the name's first bytes too: most names are compared
  // without a look at the block, one cache line a lookup.
  static constexpr std::size_t kHead = 20;
  static constexpr std::size_t kSmallSlots = 8192;  // 256 KiB
  static constexpr std::size_t kFirstSlots = 1024;
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t number = kNone;
    std::uint32_t length = 0;
    char head[kHead] = {};
  };
  // Whether the slot holds name (of that hash), or with kIgnoreCase a name
  // that differs from it at most in letter case.
  template <bool kIgnoreCase>
  bool Holds(const Slot& slot, std::string_view name, std::uint32_t hash) const;
  bool HoldsSameLetters(const Slot& slot, std::string_view word, std::uint32_t hash) const;
  // Where name is, or the empty slot where it would go.
  std::size_t SlotOf(std::string_view name, std::uint32_t hash) const;
  void Grow();
  void GrowTo(std::size_t size);  // a power of two
  // The slots that hold count names, at least as many as now.
  std::size_t SlotsFor(std::size_t count) const;

  std::string bytes_;                     // the names one after the other
  std::vector<std::uint32_t> starts_{0};  // name i is bytes_[starts_[i], starts_[i+1])
  LargeTable<Slot> slots_;
  std::size_t grown_slots_ = 0;  // the least room after the first growth
};

template <typename Found>
void NameTable::ForEachSameLetters(std::string_view word, std::uint32_t hash, Found found) const {
  if (slots_.empty()) return;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask; slots_[at].number != kNone; at = (at + 1) & mask) {
    if (HoldsSameLetters(slots_[at], word, hash)) found(slots_[at].number);
  }
}

}  // namespace kep

#endif  // KEP_CHECKS_NAME_TABLE_H_
