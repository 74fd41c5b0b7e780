// The file system of the current directory, through POSIX calls.
#ifndef KEP_TEXT_FILE_SYSTEM_POSIX_H_
#define KEP_TEXT_FILE_SYSTEM_POSIX_H_

#include "text/file_system.h"

namespace kep {

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<ReadFile> OpenRead(const std::string& name) override;
  std::unique_ptr<WriteFile> OpenWrite(const std::string& name) override;
  bool Exists(const std::string& name) override;
  std::vector<std::string> ListNames() override;
  void Remove(const std::string& name) override;
};

// The failure number for a system error number met while working on a file.
int FailureNumberForErrno(int error, bool opening_for_reading);

}  // namespace kep

#endif  // KEP_TEXT_FILE_SYSTEM_POSIX_H_
