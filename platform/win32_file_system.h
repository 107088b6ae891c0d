// win32_file_system.h: the core's file system on Windows, with the byte (A) calls of the system's code page.
#pragma once

#include <string>

#include "file_system.h"

namespace mv {

// Windows paths for a code page: "\" between folders, and the lead bytes of its double-byte
// characters (none for a single-byte code page), as the system reports them.
PathStyle Win32PathStyle(unsigned code_page);

// The system's description of a Win32 error code, without the blanks, control characters
// and full stops at its end.
std::string Win32ErrorText(unsigned long error);

// Paths are byte strings in the system's code page (CP_ACP). The archive is opened with no
// other opener, the name list with other readers but no writers. A new file is written under
// a hidden temporary name in its folder and moved to its target only when complete and only
// where nothing stands. A path with a reserved device name or a ":" (other than its drive)
// in one of its components is never created nor opened.
class Win32FileSystem final : public FileSystem {
 public:
  Win32FileSystem();

  const PathStyle& Style() const override { return style_; }
  std::unique_ptr<ArchiveFile> OpenArchive(const std::string& path) override;
  std::string ReadWholeFile(const std::string& path) override;
  PathKind Probe(const std::string& path) override;
  bool CreateFolder(const std::string& path) override;
  std::unique_ptr<NewFile> CreateNewFile(const std::string& target) override;

 private:
  PathStyle style_;
};

}  // namespace mv
