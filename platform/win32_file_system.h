// win32_file_system.h: the core's file system on Windows, with the byte (A) calls of the system's code page.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "file_system.h"

namespace mv {

// Windows paths for a code page: "\" between folders, and the lead bytes of its double-byte
// characters (none for a single-byte code page), as the system reports them.
PathStyle Win32PathStyle(unsigned code_page);

// The system's description of a Win32 error code, without the blanks, control characters
// and full stops at its end.
std::string Win32ErrorText(unsigned long error);

// True when a component of below (a path inside a folder, with no drive of its own) is a
// reserved device name or holds a ":".
bool IsDeviceOrStreamBelow(std::string_view below, const PathStyle& style);

// True when a component of path is a reserved device name, or holds a ":" that is not the
// path's own drive: Windows would open a device or an alternate data stream instead of a
// plain file. Components are split at "\" and "/" by the characters of style's code page.
bool IsDeviceOrStreamPath(std::string_view path, const PathStyle& style);

// Paths are byte strings in the system's code page (CP_ACP). The archive is opened with no
// other opener, the name list and other plain files with other readers but no writers. A new
// file is written under a hidden temporary name in its folder and moved to its target only
// when complete, and only where nothing stands (a replacement: over the file there). Below a
// held output folder, a path with a reserved device name or a ":" in one of its components
// is never created nor probed, and a junction or folder link is never walked into.
class Win32FileSystem final : public FileSystem {
 public:
  Win32FileSystem();

  const PathStyle& Style() const override { return style_; }
  std::unique_ptr<ReadableFile> OpenArchive(const std::string& path) override;
  std::string ReadTextFile(const std::string& path) override;
  std::unique_ptr<HeldFolder> HoldOutputFolder(const std::string& root, const std::function<void()>& waiting) override;
  PathKind Probe(const std::string& path) override;
  FolderOutcome CreateFolder(const std::string& path) override;
  std::string TooLongReason() const override;
  std::unique_ptr<NewFile> CreateNewFile(const std::string& target) override;
  void RemoveFile(const std::string& path) override;
  void RemoveEmptyFolder(const std::string& path) override;
  std::vector<FolderItem> ListFolder(const std::string& folder) override;
  std::unique_ptr<ReadableFile> OpenFile(const std::string& path) override;
  std::optional<FileIdentity> Identity(const std::string& path) override;
  std::unique_ptr<NewFile> CreateReplacement(const std::string& target) override;
  std::unique_ptr<NewFile> CreateOverwrite(const std::string& target) override;

 // Ends a hold of HoldOutputFolder.
  void Release(const std::string& root);

 private:
  // True when a component of path below a held output folder is a device name or names a
  // stream: the Name's own parts, never the user's path to the folder.
  bool IsRefused(const std::string& path);

  std::mutex held_mutex_;
  std::vector<std::string> held_roots_;  // each ending in a separator

  PathStyle style_;
};

}  // namespace mv
