#include "run/in_order.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <stdexcept>
#include <vector>

namespace kep {
namespace {

// What a room holds: the piece made into it, and whether it was taken
// before the next piece was made into it.
struct Room {
  std::size_t piece = 0;
  bool taken = true;
};

// Pieces of uneven work on many threads are taken in order, each from its
// room, and no room is made into again before it was taken; on no threads
// at all, the same.
TEST(InOrderTest, TakesEveryPieceInOrderFromItsRoom) {
  for (const unsigned threads : {0u, 1u, 4u, 8u}) {
    SCOPED_TRACE(threads);
    std::atomic<int> reused{0};
    std::vector<std::size_t> taken;
    InOrder<Room>(
        1000, threads, 3,
        [&](std::size_t piece, Room& room) {
          if (!room.taken) ++reused;
          // Work of a length of its own, so that the pieces end out of order.
          std::minstd_rand rng(static_cast<unsigned>(piece));
          volatile unsigned sink = 0;
          for (unsigned i = rng() % 20000; i > 0; --i) sink = sink + i;
          room.piece = piece;
          room.taken = false;
        },
        [&](Room& room) {
          taken.push_back(room.piece);
          room.taken = true;
        });
    EXPECT_EQ(reused, 0);
    ASSERT_EQ(taken.size(), 1000u);
    for (std::size_t i = 0; i < taken.size(); ++i) ASSERT_EQ(taken[i], i);
  }
}

// A take that fails: its failure goes on, and no piece is begun after it
// but those the rooms had room for.
TEST(InOrderTest, ATakeThatFailsStopsThePieces) {
  std::atomic<std::size_t> made{0};
  EXPECT_THROW(InOrder<Room>(
                   100000, 4, 6,
                   [&](std::size_t piece, Room& room) {
                     ++made;
                     room.piece = piece;
                   },
                   [&](Room& room) {
                     if (room.piece == 3) throw std::runtime_error("the output failed");
                   }),
               std::runtime_error);
  // Taken: pieces 0 to 2; begun: up to 3 + 6.
  EXPECT_LE(made, 9u);
}

}  // namespace
}  // namespace kep
