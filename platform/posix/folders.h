// posix_folders.h: a held output folder, walked level by level from its handle, never through a link.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/posix/handles.h"
#include "platform/recent_folders.h"

namespace mv {

// An open folder shared by the calls that use it; closed when the last one lets go.
using SharedFolder = std::shared_ptr<const FileDescriptor>;

// Where a path leads: the open folder it lies in and its last component there (empty for
// the folder itself).
struct Place {
  SharedFolder folder;
  std::string name;
};

// The output folder of a run, opened once, and the folders below it that were walked lately.
// Each level is opened from its parent's handle with O_NOFOLLOW, so a link anywhere below
// the root (made before the run or swapped in during it) stops the walk: what is opened
// through a handle stays inside, wherever its name is moved.
class FolderWalker {
 public:
  // root_path ends in "/"; root is the open folder it named.
  FolderWalker(std::string root_path, FileDescriptor root);

  const std::string& RootPath() const { return root_path_; }

  // The place of below (a path under the root, "/" between levels; a trailing "/" names the
  // folder itself). False with the system's error number when a level cannot be opened.
  bool Locate(std::string_view below, Place& place, int& error);

 private:
  SharedFolder Walk(std::string_view folder, int& error);

  const std::string root_path_;
  const SharedFolder root_;
  std::mutex mutex_;
  RecentFolders<FileDescriptor> cache_;  // folder below the root -> its handle
};

// Opens the one folder name in parent without following a link; -1 with errno when it is
// not a folder (ELOOP for a link) or cannot be opened.
int OpenFolderLevel(int parent, const char* name);

}  // namespace mv
