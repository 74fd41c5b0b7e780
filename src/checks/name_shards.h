// The distinct screen names offered, numbered in the order they first came,
// each with the first that came with its first offer, where kept.
//
// With one shard the names go into one table as they come, a few offers
// behind, each with its slot asked of the memory first. With more, the
// offers are gathered in batches, and a full batch is handed to threads
// that take it while the next one fills, each taking the names of one
// shard at a time (those whose hash falls in its share): the offering
// thread then only reads, and the cache misses of the tables are met on
// several cores at once. A shard numbers its names in the order they came
// to it; Settle works out their numbers among all the names from the
// offers each came with first.
#ifndef KEP_CHECKS_NAME_SHARDS_H_
#define KEP_CHECKS_NAME_SHARDS_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "checks/findings.h"
#include "checks/large_table.h"
#include "checks/name_table.h"
#include "checks/prefetch_queue.h"

namespace kep {

class NameShards {
 public:
  static constexpr unsigned kMostShards = 4;

  NameShards() { Split(1, 0); }
  NameShards(const NameShards&) = delete;
  NameShards& operator=(const NameShards&) = delete;
  // The takers stop once the batch they take is taken, and are waited for.
  ~NameShards();

  // Before the first offer: how many shards (at most kMostShards), and
  // room for about expected names in all, each table's taken by the thread
  // that takes its first name (with one shard, the thread that offers).
  void Split(unsigned shards, std::size_t expected);

  // name is not empty; with first, the finding its missing bitmap would be.
  // A failure to take an earlier batch is thrown here, at the next batch.
  void Offer(std::string_view name, std::uint32_t hash, const Finding* first);
  // Takes every offer and numbers the names in order, for the questions
  // below; with more than one shard, no offer may come after it.
  void Settle();

  // About how many distinct names were offered (those of batches not yet
  // taken, and those held back for the memory's answer, aside).
  std::size_t distinct() const { return distinct_; }

  std::size_t size() const { return shards_.size() == 1 ? shards_[0].names.size() : order_.size(); }
  std::string_view operator[](std::uint32_t number) const {
    if (shards_.size() == 1) return shards_[0].names[number];
    return shards_[order_[number].shard()].names[order_[number].number()];
  }
  // Where the bytes of a name begin among those of all the names, one after
  // the other in the order of their numbers.
  std::size_t OffsetOf(std::uint32_t number) const {
    return shards_.size() == 1 ? shards_[0].names.OffsetOf(number) : starts_[number];
  }
  // The length of the name of that number, from where it begins and where
  // the next one does (the offset of size() being where the last one
  // ends), without a look at the shard that holds its bytes.
  std::size_t SizeOf(std::uint32_t number) const { return OffsetOf(number + 1) - OffsetOf(number); }
  // The first that came with the first offer of the name of that number,
  // or none where none is kept.
  const Finding* FirstOf(std::uint32_t number) const {
    const Shard& shard = shards_.size() == 1 ? shards_[0] : shards_[order_[number].shard()];
    const std::uint32_t there = shards_.size() == 1 ? number : order_[number].number();
    return there < shard.firsts.size() ? &shard.firsts[there] : nullptr;
  }
  // Asks the memory for where a word of that hash is looked up, ahead of
  // ForEachSameLetters. Always inline: GCC takes a function that only asks
  // the memory for something for one without effects, and drops its calls.
  [[gnu::always_inline]] void Prefetch(std::uint32_t hash) const {
    shards_[ShardOf(hash)].names.Prefetch(hash);
  }
  // Calls found with the number of every name that is word, ASCII letter
  // case aside (hash is its NameHash, blind to the case: all such names lie
  // in one shard).
  template <typename Found>
  void ForEachSameLetters(std::string_view word, std::uint32_t hash, Found found) const {
    const Shard& shard = shards_[ShardOf(hash)];
    shard.names.ForEachSameLetters(word, hash, [&](std::uint32_t number) {
      found(shards_.size() == 1 ? number : shard.numbers[number]);
    });
  }
  // Gives back the room of the lookups: the names stay, by number.
  void ForgetLookups() {
    for (Shard& shard : shards_) shard.names.ForgetLookups();
  }

 private:
  static constexpr std::size_t kAhead = 16;
  // A batch is full at this many offers, or bytes of names; the takers
  // start at the first full one. (A thread takes about as long to start
  // here as a few thousand offers take to be taken.)
  static constexpr std::size_t kBatchOffers = std::size_t{1} << 15;
  static constexpr std::size_t kBatchBytes = std::size_t{1} << 20;

  struct alignas(64) Shard {  // on cache lines of its own: shards are taken at once
    NameTable names;
    LargeTable<Finding> firsts;  // by the shard's numbers, where kept
    // The first of the name of that number, just added; the names added
    // before any first was kept get an empty one.
    void KeepFirst(std::uint32_t number, const Finding& first) {
      firsts.resize(number + 1);
      firsts[number] = first;
    }
    // With more than one shard, by the shard's numbers: the number among
    // all offers of the offer each came with first, and (after Settle) its
    // number among all the names.
    LargeTable<std::uint64_t> first_offers;
    std::vector<std::uint32_t> numbers;
  };
  // The room of the batches and of the first offers is the system's own
  // (see checks/large_table.h), given back when Settle is done with it,
  // before the report's largest room is made.
  struct Batch {
    LargeTable<char> bytes;            // the names one after the other, in the first used
    std::size_t used = 0;
    LargeTable<std::uint32_t> ends;    // offer i's name ends at ends[i]
    LargeTable<std::uint32_t> hashes;
    LargeTable<Finding> firsts;        // by offer, where kept
    std::uint64_t first_offer = 0;     // the number among all of its first
    std::size_t size() const { return ends.size(); }
    bool Full() const { return ends.size() >= kBatchOffers || used >= kBatchBytes; }
    void Add(std::string_view name, std::uint32_t hash);
    // Empty, to go on from the offer of that number.
    void Clear(std::uint64_t first);
    std::string_view Name(std::size_t i) const {
      const std::uint32_t start = i == 0 ? 0 : ends[i - 1];
      return std::string_view(bytes.data() + start, ends[i] - start);
    }
  };
  struct Held {
    std::string name;
    std::uint32_t hash = 0;
    Finding first;
  };
  // A name among all: the shard that holds it, and its number there.
  class Place {
   public:
    Place() = default;
    Place(std::uint32_t number, std::uint32_t shard) : packed_(number << kShardBits | shard) {}
    std::uint32_t number() const { return packed_ >> kShardBits; }
    std::uint32_t shard() const { return packed_ & ((1u << kShardBits) - 1); }

   private:
    static constexpr unsigned kShardBits = 2;
    static_assert(kMostShards <= 1u << kShardBits);
    std::uint32_t packed_ = 0;
  };

  std::size_t ShardOf(std::uint32_t hash) const {
    return static_cast<std::size_t>((std::uint64_t{hash} * shards_.size()) >> 32);
  }
  void Take(Shard& shard, std::string_view name, std::uint32_t hash, const Finding* first);
  // Every name of the batch whose hash falls in shard's share.
  void TakeShare(std::size_t shard, const Batch& batch);
  // Hands the batch being filled to the takers, once the one before is
  // taken, and starts them at the first full one.
  void HandOver();
  // Takes shards of the batch handed over until none is left, on whichever
  // thread calls it.
  void TakeShares();
  // Waits until the batch handed over is taken, its shards not yet begun
  // taken here; then rethrows its failure.
  void Join();
  void Taker();
  // Works out every name's number among all from the first offers.
  void Number();

  std::vector<Shard> shards_;
  bool settled_ = false;
  bool keep_firsts_ = false;  // some offer came with its first
  std::size_t distinct_ = 0;
  PrefetchQueue<Held, kAhead> held_;  // one shard: offers a few behind
  Batch filling_, taking_;
  std::vector<Place> order_;  // by number, after Settle
  std::vector<std::uint32_t> starts_;

  // What the takers share, under mutex_: which batch is handed over
  // (generation_), how many of its shards are not yet taken, the first
  // failure, and whether they are to stop.
  std::mutex mutex_;
  std::condition_variable handed_, taken_;
  std::uint64_t generation_ = 0;
  std::size_t untaken_ = 0;
  std::atomic<std::size_t> next_shard_{0};  // of the batch handed over
  std::exception_ptr failure_;
  bool stopping_ = false;
  std::vector<std::jthread> takers_;
};

}  // namespace kep

#endif  // KEP_CHECKS_NAME_SHARDS_H_
