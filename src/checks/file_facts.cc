/*
 * Gathers what a file's bytes tell of its line ends, NULs, first Ctrl-Z and encoding. Saw must get
 * the pieces in file order, as the state it keeps joins them: a CR that ends one piece still pairs
 * with an LF that opens the next. Past the first Ctrl-Z the bytes go to SawAfterCtrlZ, which only
 * looks for lines with text. SeeTheRest reads a source from its start and hands Saw just what lies
 * beyond seen_. The encoding is worked out anew at each query, from the sample in first_.
 */
#include "checks/file_facts.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "checks/findings.h"
#include "text/line_ends.h"

namespace kep {
namespace {

// Whether, in the first size bytes, the byte at every position p with
// p % step in nul_at is mostly NUL, and the others mostly not; step is 2
// or 4.
bool NulsAt(const unsigned char* bytes, std::size_t size, std::size_t step,
            std::initializer_list<std::size_t> nul_at) {
  // Whole steps only, so that every place of a step has the same number of bytes, size / step.
  size -= size % step;
  if (size < 4 * step) return false;
  // The NULs at each place of a step, counted first: the places are few.
  std::size_t nuls[4] = {};
  // The mask equals i % step only because step is a power of two.
  for (std::size_t i = 0; i < size; ++i) nuls[i & (step - 1)] += bytes[i] == 0;
  // With 4096 bytes and a step of 2, each side has 2048 bytes: at least 1844 of the wanted ones
  // must be NUL, and at most 204 of the others. A run of NULs alone fails the second test, so it
  // is no encoding.
  std::size_t nul_where_wanted = 0, wanted = 0, nul_elsewhere = 0, elsewhere = 0;
  for (std::size_t place = 0; place < step; ++place) {
    const bool want = std::find(nul_at.begin(), nul_at.end(), place) != nul_at.end();
    (want ? wanted : elsewhere) += size / step;
    (want ? nul_where_wanted : nul_elsewhere) += nuls[place];
  }
  // Most, not all: a letter beyond Latin-1 has a byte there that is not NUL.
  return nul_where_wanted * 10 >= wanted * 9 && nul_elsewhere * 10 <= elsewhere;
}

struct Encoding {
  std::string_view name;
  std::int64_t told_by;
};

// Where nothing matches, the name is empty and told_by is 0, the value of kByByteOrderMark:
// told_by means something only beside a name.
Encoding EncodingOf(const unsigned char* first, std::size_t size) {
  const auto starts = [&](std::initializer_list<unsigned char> mark) {
    return size >= mark.size() && std::equal(mark.begin(), mark.end(), first);
  };
  // UTF-32 first: its marks begin with UTF-16's.
  if (starts({0xFF, 0xFE, 0x00, 0x00})) return {"UTF-32 LE", kByByteOrderMark};
  if (starts({0x00, 0x00, 0xFE, 0xFF})) return {"UTF-32 BE", kByByteOrderMark};
  if (starts({0xFF, 0xFE})) return {"UTF-16 LE", kByByteOrderMark};
  if (starts({0xFE, 0xFF})) return {"UTF-16 BE", kByByteOrderMark};
  if (NulsAt(first, size, 4, {1, 2, 3})) return {"UTF-32 LE", kByNulBytes};
  if (NulsAt(first, size, 4, {0, 1, 2})) return {"UTF-32 BE", kByNulBytes};
  if (NulsAt(first, size, 2, {1})) return {"UTF-16 LE", kByNulBytes};
  if (NulsAt(first, size, 2, {0})) return {"UTF-16 BE", kByNulBytes};
  return {};
}

}  // namespace

void FileFacts::Saw(const char* data, std::size_t size) {
  // The first bytes, for the encoding.
  if (seen_ < static_cast<std::int64_t>(kSample)) {
    // The sample is filled before the search for a Ctrl-Z, so a 1A byte that is half of a UTF-16
    // letter does not cut it short.
    const std::size_t take = std::min(size, kSample - static_cast<std::size_t>(seen_));
    std::memcpy(first_.data() + seen_, data, take);
  }
  if (ctrl_z_ >= 0) {
    SawAfterCtrlZ(data, size);
    seen_ += static_cast<std::int64_t>(size);
    return;
  }
  // Nothing after the first Ctrl-Z is ever read as items.
  std::size_t text = size;
  if (const void* z = std::memchr(data, kCtrlZ, size)) {
    text = static_cast<std::size_t>(static_cast<const char*>(z) - data);
  }
  static constexpr unsigned char kMark[] = {0xEF, 0xBB, 0xBF};
  for (std::size_t i = 0; seen_ + static_cast<std::int64_t>(i) < 3 && i < text; ++i) {
    // The count must equal the position, so one wrong byte stops it for good: EF 20 BF leaves bom_
    // at 1.
    if (static_cast<unsigned char>(data[i]) == kMark[seen_ + static_cast<std::int64_t>(i)] &&
        bom_ == seen_ + static_cast<std::int64_t>(i)) {
      ++bom_;
    }
  }
  const char* end = data + text;
  if (first_lone_lf_ < 0) {
    const char* lf = FindLoneLf(data, end, after_cr_);
    if (lf != end) first_lone_lf_ = seen_ + (lf - data);
  }
  if (first_lone_lf_ >= 0) lone_lfs_ += CountLineEnds(data, end, after_cr_).lone_lfs;
  for (const char* nul = data; (nul = static_cast<const char*>(std::memchr(nul, '\0', static_cast<std::size_t>(end - nul)))) != nullptr; ++nul) {
    if (nuls_++ == 0) first_nul_ = seen_ + (nul - data);
  }
  // A piece with no text before its Ctrl-Z, or an empty one, leaves the flag as it was.
  if (text > 0) after_cr_ = data[text - 1] == '\r';
  text_bytes_ += static_cast<std::int64_t>(text);
  if (text < size) {
    // With 10 bytes seen and a Ctrl-Z at index 3 of an 8-byte piece, ctrl_z_ becomes 13 and the
    // last 4 bytes are passed on.
    ctrl_z_ = seen_ + static_cast<std::int64_t>(text);
    SawAfterCtrlZ(data + text + 1, size - text - 1);
  }
  seen_ += static_cast<std::int64_t>(size);
}

void FileFacts::SawAfterCtrlZ(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    switch (data[i]) {
      case '\r':
      case '\n':
        // The LF of a CR LF finds the flag already cleared, so the pair counts its line once.
        if (line_has_text_) ++lines_after_;
        line_has_text_ = false;
        break;
      case ' ':
      case kCtrlZ:
        break;
      default:
        line_has_text_ = true;
    }
  }
}

void FileFacts::SeeTheRest(ByteSource& source) {
  const std::unique_ptr<char[]> buffer(new char[ItemReader::kReadSize]);
  std::int64_t at = 0;
  for (;;) {
    const std::size_t got = source.Read(buffer.get(), ItemReader::kReadSize);
    if (got == 0) break;
    const std::int64_t end = at + static_cast<std::int64_t>(got);
    if (end > seen_) {
      // With 100 bytes seen and reads of 64, the first read is passed over and the second skips 36
      // bytes and hands on 28.
      const std::size_t skip = seen_ > at ? static_cast<std::size_t>(seen_ - at) : 0;
      Saw(buffer.get() + skip, got - skip);
    }
    at = end;
  }
}

std::string_view FileFacts::encoding() const {
  // The limit keeps the unfilled zeros of first_ from counting as NULs in a short file.
  return EncodingOf(first_.data(), static_cast<std::size_t>(std::min<std::int64_t>(seen_, kSample))).name;
}

std::int64_t FileFacts::encoding_told_by() const {
  return EncodingOf(first_.data(), static_cast<std::size_t>(std::min<std::int64_t>(seen_, kSample))).told_by;
}

}  // namespace kep
