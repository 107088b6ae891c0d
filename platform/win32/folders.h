// win32_folders.h: a held output folder on Windows, walked level by level from its handle, never through a link.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/paths.h"
#include "platform/recent_folders.h"
#include "platform/win32/handles.h"

namespace mv {

// An open folder shared by the calls that use it; closed when the last one lets go.
using SharedFolder = std::shared_ptr<const FileHandle>;

// Where a path leads: the open folder it lies in and its last component there (empty for
// the folder itself); top when that folder is the held output folder itself.
struct Place {
  SharedFolder folder;
  std::string name;
  bool top = false;
};

// Opens (with make, first makes) the folder name in parent, never through a junction or a
// link: those give ERROR_CANT_ACCESS_FILE. The Win32 error code, 0 on success; made tells
// whether this call made it.
DWORD OpenFolderLevel(HANDLE parent, const std::wstring& name, ACCESS_MASK access, bool make, FileHandle& opened,
                      bool& made);

// The output folder of a run, opened once, and the folders below it that were walked lately.
// Each level is opened from its parent's handle and checked not to be a link, so a link
// anywhere below the root (made before the run or swapped in during it) stops the walk: what
// is opened through a handle stays inside, wherever its name is moved.
class Win32FolderWalker {
 public:
  // root_path ends in a separator; root is the open folder it named.
  Win32FolderWalker(std::string root_path, FileHandle root, const PathStyle& style);

  const std::string& RootPath() const { return root_path_; }
  // RootPath as SameFileKey gives it, which paths below it begin with.
  const std::string& RootKey() const { return root_key_; }
  HANDLE Root() const { return root_->get(); }

  // The place of below (a path under the root; a separator at its end names the folder
  // itself), its folders opened but none made. False with the Win32 error code when a level
  // cannot be opened.
  bool Locate(std::string_view below, Place& place, DWORD& error);

  // Makes the one folder below (its parent walked as Locate does) where it is missing and
  // keeps its handle for the walks below it. The Win32 error code, 0 on success.
  DWORD MakeFolder(std::string_view below, bool& made);

  // Drops the kept handle of the folder below, which is about to be removed: a folder goes
  // only once its last handle closes.
  void Forget(std::string_view below);

 private:
  SharedFolder Walk(std::string_view folder, DWORD& error);
  std::string KeyOf(std::string_view folder) const;

  const std::string root_path_;
  const std::string root_key_;
  const SharedFolder root_;
  const PathStyle& style_;
  std::mutex mutex_;
  // Folder below the root, as SameFileKey gives it (without the separator at its end) -> its handle.
  RecentFolders<FileHandle> cache_;
};

}  // namespace mv
