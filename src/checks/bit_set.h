// A bit for each of a number of things, all clear at first. Sets of one
// size are joined a word at a time, not a bit at a time: the name report
// joins the sets its parts found, of a bit for each name.
#ifndef KEP_CHECKS_BIT_SET_H_
#define KEP_CHECKS_BIT_SET_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kep {

class BitSet {
 public:
  BitSet() = default;
  explicit BitSet(std::size_t size) : words_((size + 63) / 64, 0) {}
  bool operator[](std::size_t i) const { return (words_[i / 64] >> (i % 64) & 1) != 0; }
  void Set(std::size_t i) { words_[i / 64] |= std::uint64_t{1} << (i % 64); }
  // Every bit set in other (of the same size) set here too.
  void Join(const BitSet& other) {
    for (std::size_t word = 0; word < words_.size(); ++word) words_[word] |= other.words_[word];
  }

 private:
  std::vector<std::uint64_t> words_;
};

}  // namespace kep

#endif  // KEP_CHECKS_BIT_SET_H_
