// Numbered pieces of work done on threads of their own, their results
// taken in the order of their numbers on the calling thread. The results
// are made into a few rooms used in turn, so that the memory stays small
// however many pieces there are, and a room's memory is reused rather than
// given back and taken again for every piece.
#ifndef KEP_RUN_IN_ORDER_H_
#define KEP_RUN_IN_ORDER_H_

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace kep {

// Calls make(piece, room) then take(room) for each piece from 0 to
// pieces - 1, take in the order of the pieces: make on up to threads
// threads, into one of rooms rooms of type Room (as it was left by the
// take before), and take here. make must not throw: a failure of its own
// is for its room to carry. Where take throws, no piece is begun after it
// and the failure goes on once those begun have ended. Where no thread can
// be started, both are done here, in turn.
template <typename Room, typename Make, typename Take>
void InOrder(std::size_t pieces, unsigned threads, std::size_t rooms, Make make, Take take) {
  std::vector<Room> room(rooms);
  std::mutex mutex;
  // One for the threads that wait for a room, one for the taker: each
  // change wakes only those it concerns.
  std::condition_variable room_free, piece_made;
  std::vector<bool> made(rooms, false);
  std::size_t next = 0, taken = 0;  // pieces begun, and taken
  bool stop = false;
  const auto work = [&] {
    for (;;) {
      std::size_t piece;
      {
        std::unique_lock lock(mutex);
        // A piece's room is free once the piece rooms before it is taken.
        room_free.wait(lock, [&] { return stop || next == pieces || next < taken + rooms; });
        if (stop || next == pieces) return;
        piece = next++;
      }
      // The last piece begun: those that wait for a room wait no more.
      if (piece + 1 == pieces) room_free.notify_all();
      make(piece, room[piece % rooms]);
      {
        std::lock_guard lock(mutex);
        made[piece % rooms] = true;
      }
      piece_made.notify_one();
    }
  };
  // Joined before what they use goes.
  std::vector<std::jthread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  if (workers.empty()) {
    for (std::size_t piece = 0; piece < pieces; ++piece) {
      make(piece, room[0]);
      take(room[0]);
    }
    return;
  }
  try {
    for (std::size_t piece = 0; piece < pieces; ++piece) {
      {
        std::unique_lock lock(mutex);
        piece_made.wait(lock, [&] { return made[piece % rooms]; });
      }
      take(room[piece % rooms]);
      {
        std::lock_guard lock(mutex);
        made[piece % rooms] = false;
        ++taken;
      }
      room_free.notify_one();
    }
  } catch (...) {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    room_free.notify_all();
    throw;
  }
}

}  // namespace kep

#endif  // KEP_RUN_IN_ORDER_H_
