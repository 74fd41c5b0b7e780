#include "checks/name_shards.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <system_error>
#include <utility>

namespace kep {
namespace {

// Room for count in table, of the system's own however little of it is
// used: only what is written is taken.
template <typename T>
void ReserveLarge(LargeTable<T>& table, std::size_t count) {
  table.reserve(std::max(count, LargeTableAllocator<T>::kLargeBytes / sizeof(T)));
}

// The bytes of names a shard's block takes room for at the start, for
// each name expected: the room of a block that grows is the heap's, kept
// by it when the block moves on.
constexpr std::size_t kNameBytes = 16;

}  // namespace

void NameShards::Split(unsigned shards, std::size_t expected) {
  shards_ = std::vector<Shard>(std::clamp(shards, 1u, kMostShards));
  const std::size_t share = expected / shards_.size();
  for (Shard& shard : shards_) {
    shard.names.ReserveAtFirstGrowth(share);
    if (shards_.size() == 1) continue;
    shard.names.ReserveNames(share, share * kNameBytes);
    ReserveLarge(shard.first_offers, share);
  }
  next_shard_ = shards_.size();  // none handed over
  if (shards_.size() == 1) return;
  for (Batch* batch : {&filling_, &taking_}) {
    ReserveLarge(batch->bytes, kBatchBytes);
    ReserveLarge(batch->ends, kBatchOffers);
    ReserveLarge(batch->hashes, kBatchOffers);
  }
}

// The room a batch fills was read by the takers: its cache lines are asked
// for ahead, to be written (prefetchw, which x86-64 processors without it
// take for a no-op), or each write waits for the other cores to give its
// line up.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("prfchw")))
#endif
void NameShards::Batch::Add(std::string_view name, std::uint32_t hash) {
  __builtin_prefetch(bytes.data() + used + 512, 1);
  __builtin_prefetch(ends.data() + ends.size() + 128, 1);
  __builtin_prefetch(hashes.data() + hashes.size() + 128, 1);
  // Copied into room made once for a batch's bytes (more for a batch with
  // a very long name), not appended byte by byte.
  if (bytes.size() - used < name.size()) bytes.resize(std::max({kBatchBytes, bytes.size() * 2, used + name.size()}));
  std::memcpy(bytes.data() + used, name.data(), name.size());
  used += name.size();
  ends.push_back(static_cast<std::uint32_t>(used));
  hashes.push_back(hash);
}

void NameShards::Batch::Clear(std::uint64_t first) {
  used = 0;
  ends.clear();
  hashes.clear();
  firsts.clear();
  first_offer = first;
}

void NameShards::Offer(std::string_view name, std::uint32_t hash, const Finding* first) {
  if (first != nullptr && !keep_firsts_) {
    keep_firsts_ = true;
    ReserveLarge(filling_.firsts, kBatchOffers);
    filling_.firsts.resize(filling_.size());
  }
  if (shards_.size() == 1) {
    Shard& shard = shards_[0];
    if (held_.empty() && shard.names.Small()) return Take(shard, name, hash, first);
    Held& held = held_.Next([&](Held& oldest) { Take(shard, oldest.name, oldest.hash, &oldest.first); });
    held.name.assign(name);
    held.hash = hash;
    held.first = first != nullptr ? *first : Finding{};
    shard.names.Prefetch(hash);
    return;
  }
  filling_.Add(name, hash);
  if (keep_firsts_) filling_.firsts.push_back(first != nullptr ? *first : Finding{});
  if (filling_.Full()) HandOver();
}

void NameShards::Take(Shard& shard, std::string_view name, std::uint32_t hash, const Finding* first) {
  const auto [number, added] = shard.names.Insert(name, hash);
  if (!added) return;
  distinct_ = shard.names.size();
  if (keep_firsts_) shard.KeepFirst(number, first != nullptr ? *first : Finding{});
}

void NameShards::TakeShare(std::size_t s, const Batch& batch) {
  Shard& shard = shards_[s];
  const bool keep_firsts = !batch.firsts.empty();
  const auto take = [&](std::uint32_t i) {
    const auto [number, added] = shard.names.Insert(batch.Name(i), batch.hashes[i]);
    if (!added) return;
    shard.first_offers.push_back(batch.first_offer + i);
    if (keep_firsts) shard.KeepFirst(number, batch.firsts[i]);
  };
  PrefetchQueue<std::uint32_t, kAhead> held;
  for (std::uint32_t i = 0; i < batch.size(); ++i) {
    if (ShardOf(batch.hashes[i]) != s) continue;
    held.Next(take) = i;
    shard.names.Prefetch(batch.hashes[i]);
  }
  held.Drain(take);
}

NameShards::~NameShards() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  handed_.notify_all();
  takers_.clear();  // joined
}

void NameShards::HandOver() {
  Join();
  std::swap(filling_, taking_);
  filling_.Clear(taking_.first_offer + taking_.size());
  if (keep_firsts_) ReserveLarge(filling_.firsts, kBatchOffers);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    next_shard_ = 0;
    untaken_ = shards_.size();
    ++generation_;
  }
  handed_.notify_all();
  // A thread that cannot start leaves its share to the others, and to Join.
  if (!taking_.Full() || !takers_.empty()) return;
  try {
    for (std::size_t i = 0; i < shards_.size(); ++i) takers_.emplace_back([this] { Taker(); });
  } catch (const std::system_error&) {
  }
}

void NameShards::Taker() {
  std::uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      handed_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
    }
    TakeShares();
  }
}

void NameShards::TakeShares() {
  for (std::size_t shard; (shard = next_shard_.fetch_add(1)) < shards_.size();) {
    std::exception_ptr failure;
    try {
      TakeShare(shard, taking_);
    } catch (...) {
      failure = std::current_exception();
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    if (failure && !failure_) failure_ = failure;
    if (--untaken_ == 0) taken_.notify_all();
  }
}

void NameShards::Join() {
  TakeShares();
  std::unique_lock<std::mutex> lock(mutex_);
  taken_.wait(lock, [&] { return untaken_ == 0; });
  std::size_t distinct = 0;
  for (const Shard& shard : shards_) distinct += shard.names.size();
  distinct_ = distinct;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void NameShards::Settle() {
  if (shards_.size() == 1) {
    held_.Drain([&](Held& oldest) { Take(shards_[0], oldest.name, oldest.hash, &oldest.first); });
    return;
  }
  if (std::exchange(settled_, true)) return;
  // Each shard's table takes its room when it first grows, on the thread
  // that takes its names: a taker, beside the read. Where no batch was
  // handed over, the few offers are all taken here, on one thread, into
  // tables sized for them instead of for the names expected.
  if (generation_ == 0) {
    for (Shard& shard : shards_) shard.names.ReserveAtFirstGrowth(filling_.size());
  }
  if (filling_.size() > 0) HandOver();
  Join();
  Number();
  // The room only the gathering needed goes back before the report.
  for (Shard& shard : shards_) shard.first_offers = LargeTable<std::uint64_t>();
  filling_ = Batch();
  taking_ = Batch();
}

void NameShards::Number() {
  // A name's number among all is how many names came before the offer it
  // came with first: the offers that brought a name are marked, a bit
  // each, and counted.
  const std::uint64_t offers = filling_.first_offer;
  std::vector<std::uint64_t> marks(static_cast<std::size_t>((offers + 63) / 64), 0);
  for (const Shard& shard : shards_) {
    for (const std::uint64_t offer : shard.first_offers) marks[offer / 64] |= std::uint64_t{1} << (offer % 64);
  }
  std::vector<std::uint32_t> before(marks.size());  // brought by the words before
  std::uint32_t count = 0;
  for (std::size_t word = 0; word < marks.size(); ++word) {
    before[word] = count;
    count += static_cast<std::uint32_t>(std::popcount(marks[word]));
  }
  order_.resize(count);
  starts_.assign(count + std::size_t{1}, 0);
  for (std::uint32_t s = 0; s < shards_.size(); ++s) {
    Shard& shard = shards_[s];
    shard.numbers.resize(shard.names.size());
    for (std::uint32_t number = 0; number < shard.names.size(); ++number) {
      const std::uint64_t offer = shard.first_offers[number];
      const std::uint64_t earlier = marks[offer / 64] & ((std::uint64_t{1} << (offer % 64)) - 1);
      const std::uint32_t among_all = before[offer / 64] + static_cast<std::uint32_t>(std::popcount(earlier));
      shard.numbers[number] = among_all;
      order_[among_all] = Place{number, s};
      starts_[among_all + 1] = static_cast<std::uint32_t>(shard.names[number].size());
    }
  }
  for (std::size_t number = 0; number < count; ++number) starts_[number + 1] += starts_[number];
}

}  // namespace kep
