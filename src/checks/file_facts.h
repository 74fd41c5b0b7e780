// How the checked file reads, told from its bytes as one read sees them:
// lines that end in LF alone, which the reader joins to the line after
// them; a UTF-8 byte order mark, which keeps the first item from being seen
// as '@', '#' or '$'; a file saved as UTF-16 or UTF-32; the NUL bytes the
// reader drops; and the first Ctrl-Z, where the reader stops, with the
// lines of text after it. Up to that Ctrl-Z the rules are the reader's;
// after it, only whether text follows.
#ifndef KEP_CHECKS_FILE_FACTS_H_
#define KEP_CHECKS_FILE_FACTS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/byte_source.h"
#include "text/item_reader.h"

namespace kep {

class FileFacts : public ByteWatch {
 public:
  void Saw(const char* data, std::size_t size) override;
  // The rest of the file, read from source from its start: the bytes before
  // those seen already are passed over. For a file whose reading stopped
  // early (at a Ctrl-Z, or at a failure).
  void SeeTheRest(ByteSource& source);

  // The bytes seen.
  std::int64_t seen() const { return seen_; }

  bool byte_order_mark() const { return seen_ >= 3 && bom_ == 3 && !encoding_found(); }
  // LFs not directly after a CR, and the offset of the first, or -1; none
  // in a file of another encoding, where they are the halves of letters.
  std::int64_t lone_lfs() const { return encoding_found() ? 0 : lone_lfs_; }
  std::int64_t first_lone_lf() const { return first_lone_lf_; }
  // NUL bytes before the first Ctrl-Z, the offset of the first, and whether
  // those bytes are NULs alone; none in a file of another encoding.
  std::int64_t nuls() const { return encoding_found() ? 0 : nuls_; }
  std::int64_t first_nul() const { return first_nul_; }
  bool nuls_alone() const { return nuls_ > 0 && nuls_ == text_bytes_; }
  // The offset of the first Ctrl-Z, or -1; the lines after it that hold
  // anything but blanks and further Ctrl-Z bytes.
  std::int64_t ctrl_z() const { return ctrl_z_; }
  std::int64_t lines_after_ctrl_z() const { return lines_after_ + (line_has_text_ ? 1 : 0); }
  // The bytes before the first Ctrl-Z (all of them where there is none).
  std::int64_t text_bytes() const { return text_bytes_; }
  // "UTF-16 LE", "UTF-16 BE", "UTF-32 LE", "UTF-32 BE", or empty: told by a
  // byte order mark, or by NUL bytes at every second (fourth) byte of the
  // first bytes; with how it was told (kByByteOrderMark, kByNulBytes).
  std::string_view encoding() const;
  std::int64_t encoding_told_by() const;

 private:
  bool encoding_found() const { return !encoding().empty(); }
  // Bytes after the first Ctrl-Z.
  void SawAfterCtrlZ(const char* data, std::size_t size);

  static constexpr std::size_t kSample = 4096;
  std::array<unsigned char, kSample> first_{};  // the first bytes
  std::int64_t seen_ = 0;        // bytes seen in all
  std::int64_t text_bytes_ = 0;  // before the first Ctrl-Z
  int bom_ = 0;                  // of the first three bytes, how many are EF BB BF
  bool after_cr_ = false;        // the last byte before the Ctrl-Z seen was a CR
  std::int64_t lone_lfs_ = 0;
  std::int64_t first_lone_lf_ = -1;
  std::int64_t nuls_ = 0;
  std::int64_t first_nul_ = -1;
  std::int64_t ctrl_z_ = -1;
  // After the Ctrl-Z: lines with text, and whether the line being seen has.
  std::int64_t lines_after_ = 0;
  bool line_has_text_ = false;
};

}  // namespace kep

#endif  // KEP_CHECKS_FILE_FACTS_H_
