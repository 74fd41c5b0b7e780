// A set of short byte strings, numbered in the order they came: one block
// of their bytes and an open-addressing table, at most half full, whose
// slots hold each name's hash and first bytes, so that a lookup among many
// names mostly costs one cache miss.
#ifndef KEP_CHECKS_NAME_TABLE_H_
#define KEP_CHECKS_NAME_TABLE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checks/large_table.h"

namespace kep {

class NameTable {
 public:
  static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);

  // The number of name, and whether it was added now.
  std::pair<std::uint32_t, bool> Insert(std::string_view name);
  // The same, with the name's NameHash known.
  std::pair<std::uint32_t, bool> Insert(std::string_view name, std::uint32_t hash);
  // Asks the memory for the slot where a name of that hash is looked up
  // first, ahead of its Insert.
  void Prefetch(std::uint32_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }
  // The number of name, or kNone.
  std::uint32_t Find(std::string_view name) const;
  // Room for count names without growing on the way.
  void Reserve(std::size_t count);

  std::size_t size() const { return starts_.size() - 1; }
  std::string_view operator[](std::uint32_t number) const {
    return std::string_view(bytes_).substr(starts_[number], starts_[number + 1] - starts_[number]);
  }

 private:
  // A slot holds the name's first bytes too: most names are compared
  // without a look at the block, one cache line a lookup.
  static constexpr std::size_t kHead = 20;
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t number = kNone;
    std::uint32_t length = 0;
    char head[kHead] = {};
  };
  bool Is(const Slot& slot, std::string_view name, std::uint32_t hash) const;
  // Where name is, or the empty slot where it would go.
  std::size_t SlotOf(std::string_view name, std::uint32_t hash) const;
  void Grow();

  std::string bytes_;                     // the names one after the other
  std::vector<std::uint32_t> starts_{0};  // name i is bytes_[starts_[i], starts_[i+1])
  LargeTable<Slot> slots_;
};

// A hash of a name's bytes in which every byte reaches every bit.
std::uint32_t NameHash(std::string_view name);

}  // namespace kep

#endif  // KEP_CHECKS_NAME_TABLE_H_
