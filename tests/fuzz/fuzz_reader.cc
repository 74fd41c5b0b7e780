// The item reader on any bytes: in a reading loop its one failure is
// "Illegal function call" for an item over the limit, no item is longer than
// the limit, and the items, where each starts and whether it was quoted do
// not depend on how the bytes arrive (one at a time, in odd pieces, or all
// at once).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/string_source.h"
#include "platform/failure.h"
#include "text/item_reader.h"

namespace {

struct Outcome {
  std::vector<std::string> items;
  std::vector<std::int64_t> places;  // each item's start, kept start and quoting
  int failure = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome Read(const std::string& bytes, std::size_t buffer, std::size_t piece) {
  kep::StringSource source(bytes, piece);
  kep::ItemReader reader(source, buffer);
  Outcome outcome;
  try {
    while (!reader.AtEnd()) {
      outcome.items.push_back(reader.ReadItem());
      outcome.places.insert(outcome.places.end(),
                            {reader.item_start(), reader.kept_start(), reader.quoted()});
      if (kep::Length(outcome.items.back()) > kep::kMaxItemLength) std::abort();
    }
    // At the end it stays at the end.
    if (!reader.AtEnd()) std::abort();
  } catch (const kep::Failure& failure) {
    outcome.failure = failure.number();
    if (failure.number() != kep::kIllegalFunctionCall) std::abort();
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const Outcome whole = Read(bytes, 1 << 16, 1 << 16);
  // Byte by byte only for small inputs, to keep the executions many.
  if (size < 2048 && !(Read(bytes, 1, 1) == whole)) std::abort();
  if (!(Read(bytes, 7, 3) == whole)) std::abort();
  return 0;
}
