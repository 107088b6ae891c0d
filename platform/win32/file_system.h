// win32_file_system.h: the core's file system on Windows, with the byte (A) calls of the system's code page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/file_system.h"
#include "platform/held_folders.h"
#include "platform/win32/folders.h"
#include "platform/win32/temporaries.h"

namespace mv {

// Windows paths for a code page: "\" between folders, and the lead bytes of its double-byte
// characters (none for a single-byte code page), as the system reports them.
PathStyle Win32PathStyle(unsigned code_page);

// True when a component of below (a path inside a folder, with no drive of its own) is a
// reserved device name or holds a ":".
bool IsDeviceOrStreamBelow(std::string_view below, const PathStyle& style);

// True when a component of path is a reserved device name, or holds a ":" that is not the
// path's own drive: Windows would open a device or an alternate data stream instead of a
// plain file. Components are split at "\" and "/" by the characters of style's code page.
bool IsDeviceOrStreamPath(std::string_view path, const PathStyle& style);

// Paths are byte strings in the system's code page (CP_ACP). The archive is opened with no
// other opener, the name list and other plain files with other readers but no writers. Below
// a held output folder, a path with a reserved device name or a ":" in one of its components
// is never created nor probed, and every call works from the handles of the folders, never
// through a junction or folder link. The run's lock file there is no file of the tree: an
// entry of its name is that entry's create error.
//
// A new file is written under a temporary name in a hidden folder of the run's own in its
// target's folder, .mvdat-PID.tmp, and moved to its target by one move of its handle into the
// handle of the target's folder, only when complete, and only where nothing stands (a
// replacement: over the file there). A temporary's name,
// looked up in that small folder, never costs a search of a large one. Until its move the
// system deletes the temporary when its handle closes, however the process ends, so a killed
// run leaves its folder empty (unless killed between the last close and the move). The folders go at EndNewFiles (or with the file
// system); the first new file of a run in a folder removes the folders of temporaries that
// processes now gone left there, and only those that are empty. A test derives from it to
// change a few calls; it calls none of its own virtual calls but by its own name, so an
// override sees only what the caller asks.
class Win32FileSystem : public FileSystem {
 public:
  Win32FileSystem();
  ~Win32FileSystem() override;
  Win32FileSystem(const Win32FileSystem&) = delete;
  Win32FileSystem& operator=(const Win32FileSystem&) = delete;

  const PathStyle& Style() const override { return style_; }
  std::unique_ptr<ReadableFile> OpenArchive(const std::string& path) override;
  std::string ReadTextFile(const std::string& path) override;
  std::unique_ptr<HeldFolder> HoldOutputFolder(const std::string& root, const std::function<void()>& waiting,
                                               const std::function<bool()>& give_up) override;
  std::unique_ptr<HeldFolder> HoldFolderToRead(const std::string& root) override;
  PathKind Probe(const std::string& path) override;
  FolderOutcome CreateFolder(const std::string& path) override;
  std::error_code TooLongError() const override;
  std::unique_ptr<NewFile> CreateNewFile(const std::string& target) override;
  std::unique_ptr<NewFile> CreateNewFileCheckedAtCommit(const std::string& target) override;
  void EndNewFiles() override;
  void RemoveFile(const std::string& path) override;
  void RemoveEmptyFolder(const std::string& path) override;
  std::vector<FolderItem> ListFolder(const std::string& folder) override;
  std::unique_ptr<ReadableFile> OpenFile(const std::string& path) override;
  std::optional<FileIdentity> Identity(const std::string& path) override;
  std::optional<FileStamp> Stamp(const std::string& path) override;
  std::unique_ptr<FolderLock> LockFolderOf(const std::string& path, const std::function<void()>& waiting,
                                           const std::function<bool()>& give_up) override;
  std::unique_ptr<NewFile> CreateReplacement(const std::string& target) override;
  std::unique_ptr<NewFile> CreateOverwrite(const std::string& target) override;

 private:
  // The held folder that path lies below, and path below it; none for the user's own paths.
  HeldFolders<Win32FolderWalker>::Found HeldAbove(const std::string& path, std::string_view& below);

  // True when a component of path below a held output folder is a device name or names a
  // stream: the Name's own parts, never the user's path to the folder.
  bool IsRefused(const std::string& path);

  // The place of path: below a held output folder by a walk from its handle, elsewhere from
  // its folder opened by the path as given. False with the Win32 error code when a level
  // cannot be opened.
  bool Locate(const std::string& path, Place& place, DWORD& error);

  // The place of path to read: below a folder held for reading by a walk from its handle,
  // elsewhere as Locate finds it.
  bool LocateToRead(const std::string& path, Place& place, DWORD& error);

  // The folder to list: below a folder held for reading by a walk from its handle (the folder
  // itself checked not to be a link), elsewhere by the path as given. None, with the Win32
  // error code, when it cannot be opened.
  SharedFolder OpenFolderToList(const std::string& folder, DWORD& error);

  // The place of target for a new file; throws the create error for a refused path, for the
  // run's lock file, and with look_first for a folder that stands at target.
  Place NewFilePlace(const std::string& target, bool look_first);

  PathStyle style_;
  HeldFolders<Win32FolderWalker> held_;
  HeldFolders<Win32FolderWalker> reading_;  // the folders held for reading
  RunTemporaries temporaries_;
};

}  // namespace mv
