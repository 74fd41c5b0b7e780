/*
 * Joins the reading thread before letting go of its file.
 */
#include "run/read_beside.h"

namespace kep {

ReadBeside::~ReadBeside() {
  stop_.store(true, std::memory_order_relaxed);
  Finish();
}

void ReadBeside::Finish() {
  if (thread_.joinable()) thread_.join();
  file_.reset();
}

}  // namespace kep
