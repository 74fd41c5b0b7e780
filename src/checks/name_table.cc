#include "checks/name_table.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kep {
namespace {

// Eight bytes with 'a' to 'z' made upper-case, every other byte unchanged:
// a byte is a lower-case letter when, its top bit clear, adding 0x1F sets
// the top bit and adding 0x05 does not (no sum carries into the next byte).
std::uint64_t Upper8(std::uint64_t bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  const std::uint64_t low7 = bytes & (kOnes * 0x7F);
  const std::uint64_t lower = (low7 + kOnes * 0x1F) & ~(low7 + kOnes * 0x05) & ~bytes & (kOnes * 0x80);
  return bytes ^ (lower >> 2);
}

std::uint64_t Load8(const char* at) {
  std::uint64_t bytes;
  std::memcpy(&bytes, at, 8);
  return bytes;
}

// The count (0 to 7) bytes at at as a word, each where Load8 would put
// it, the others 0: two loads or three bytes that may overlap, instead of
// a call of memcpy for a length not known in advance.
std::uint64_t LoadShort(const char* at, std::size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    if (count >= 4) {
      std::uint32_t low, high;
      std::memcpy(&low, at, 4);
      std::memcpy(&high, at + count - 4, 4);
      return low | static_cast<std::uint64_t>(high) << (8 * (count - 4));
    }
    if (count == 0) return 0;
    const auto byte = [&](std::size_t i) {
      return static_cast<std::uint64_t>(static_cast<unsigned char>(at[i])) << (8 * i);
    };
    return byte(0) | byte(count / 2) | byte(count - 1);
  } else {
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, at, count);
    return bytes;
  }
}

// Whether a and b, of the same length, are the same bytes, or with
// kIgnoreCase differ at most in letter case: a word at a time, inline, as
// names are short.
template <bool kIgnoreCase>
bool Same(const char* a, const char* b, std::size_t size) {
  const auto word = [](std::uint64_t bytes) { return kIgnoreCase ? Upper8(bytes) : bytes; };
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    if (word(Load8(a + at)) != word(Load8(b + at))) return false;
  }
  return word(LoadShort(a + at, size - at)) == word(LoadShort(b + at, size - at));
}

}  // namespace

std::uint32_t NameHash(std::string_view name) {
  std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ name.size();
  std::size_t at = 0;
  for (; at + 8 <= name.size(); at += 8) {
    hash = (hash ^ Upper8(Load8(name.data() + at))) * 0xFF51AFD7ED558CCDull;
  }
  hash ^= Upper8(LoadShort(name.data() + at, name.size() - at));
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ull;
  hash ^= hash >> 33;
  return static_cast<std::uint32_t>(hash);
}

template <bool kIgnoreCase>
bool NameTable::Holds(const Slot& slot, std::string_view name, std::uint32_t hash) const {
  if (slot.hash != hash || slot.length != name.size()) return false;
  const std::size_t head = name.size() < kHead ? name.size() : kHead;
  if (!Same<kIgnoreCase>(slot.head, name.data(), head)) return false;
  return name.size() <= kHead ||
         Same<kIgnoreCase>((*this)[slot.number].data() + kHead, name.data() + kHead, name.size() - kHead);
}

bool NameTable::HoldsSameLetters(const Slot& slot, std::string_view word, std::uint32_t hash) const {
  return Holds<true>(slot, word, hash);
}

// Inline into Insert, its one caller, on the hot path of every offer.
inline std::size_t NameTable::SlotOf(std::string_view name, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.number == kNone || Holds<false>(slot, name, hash)) return at;
  }
}

std::size_t NameTable::SlotsFor(std::size_t count) const {
  std::size_t size = slots_.empty() ? kFirstSlots : slots_.size();
  while (count * 2 >= size) size *= 2;
  return size;
}

void NameTable::Grow() { GrowTo(slots_.empty() ? kFirstSlots : std::max(slots_.size() * 2, grown_slots_)); }

void NameTable::GrowTo(std::size_t size) {
  LargeTable<Slot> old = std::move(slots_);
  slots_.assign(size, Slot{});
  // The names are all different: each goes to the first free slot from its
  // hash, without a look at any name.
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.number == kNone) continue;
    std::size_t at = slot.hash & mask;
    while (slots_[at].number != kNone) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

std::pair<std::uint32_t, bool> NameTable::Insert(std::string_view name) {
  return Insert(name, NameHash(name));
}

std::pair<std::uint32_t, bool> NameTable::Insert(std::string_view name, std::uint32_t hash) {
  if (size() * 2 >= slots_.size()) Grow();
  Slot& slot = slots_[SlotOf(name, hash)];
  if (slot.number != kNone) return {slot.number, false};
  bytes_.append(name);
  starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
  slot.hash = hash;
  slot.number = static_cast<std::uint32_t>(size() - 1);
  slot.length = static_cast<std::uint32_t>(name.size());
  std::memcpy(slot.head, name.data(), name.size() < kHead ? name.size() : kHead);
  return {slot.number, true};
}

}  // namespace kep
