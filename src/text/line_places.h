// Where byte offsets of a file lie as lines and columns: a CR LF, a lone CR
// and a lone LF each end a line; columns count bytes; both from 1. Asked
// only to report places, so it reads the file again rather than counting
// on the reading path.
#ifndef KEP_TEXT_LINE_PLACES_H_
#define KEP_TEXT_LINE_PLACES_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kep {

class FileSystem;
class ReadFile;

struct LinePlace {
  std::int64_t line = 1;
  std::int64_t column = 1;
};

// Reads a file once, forward, and tells the places of offsets asked for in
// ascending order; an offset past the end of the file is placed at its end.
class LinePlaces {
 public:
  explicit LinePlaces(std::unique_ptr<ReadFile> file);
  ~LinePlaces();
  LinePlace At(std::int64_t offset);

 private:
  std::unique_ptr<ReadFile> file_;
  std::vector<char> buffer_;
  std::size_t size_ = 0;        // bytes in the buffer
  std::size_t at_ = 0;          // counted up to here
  std::int64_t offset_ = 0;     // of buffer_[0] in the file
  bool ended_ = false;
  LinePlace place_;
  bool after_cr_ = false;
};

// The places of offsets, which must be in ascending order.
std::vector<LinePlace> LinePlacesOf(FileSystem& fs, const std::string& name,
                                    const std::vector<std::int64_t>& offsets);

}  // namespace kep

#endif  // KEP_TEXT_LINE_PLACES_H_
