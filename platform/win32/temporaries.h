// win32/temporaries.h: the hidden folders of a run's temporaries, one in each folder its new
// files go to, and the sweep of those that gone processes left.
#pragma once

#include <windows.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/paths.h"
#include "platform/win32/folders.h"
#include "platform/win32/handles.h"

namespace mv {

// A new file's temporary is made in .mvdat-PID.tmp, a hidden folder of the run in the
// target's folder, and deleted by the system when its handle closes until its Commit, so a
// killed run leaves that folder empty. The first new file of a run in a folder removes the
// folders that gone processes left there, only those that are empty; no file is ever swept.
class RunTemporaries {
 public:
  // How a path is walked to its place, as the file system does for any path.
  using Locator = std::function<bool(const std::string& path, Place& place, DWORD& error)>;

  RunTemporaries(const PathStyle& style, Locator locate);
  RunTemporaries(const RunTemporaries&) = delete;
  RunTemporaries& operator=(const RunTemporaries&) = delete;

  // The folder of this run's temporaries in place's folder, the folder of target, made
  // (after the sweep) by the first new file of the run there; throws the create error of target.
  SharedFolder For(const Place& place, const std::string& target);

  // Removes the run's folder of temporaries in folder (a path ending in a separator or not),
  // which is about to be removed itself, unless it holds a file.
  void RemoveIn(const std::string& folder);

  // Removes every folder of the run's temporaries that holds no file; forgets them all.
  void RemoveAll();

 private:
  // The folder of temporaries in a target folder: that folder's path and, while they are
  // kept, the handles of both.
  struct Temporaries {
    std::string folder;
    SharedFolder parent;
    SharedFolder held;
  };

  // Removes the folder of temporaries, unless it holds a file; true when it went. It is opened
  // again for that from its parent, as the handle that the run holds lets other openers in
  // whatever they share.
  bool Remove(Temporaries& temporaries);

  const PathStyle& style_;
  const Locator locate_;
  std::mutex mutex_;
  // Target folder, as SameFileKey gives it -> the folder of this run's temporaries in it.
  std::unordered_map<std::string, Temporaries> temporaries_;
  std::deque<std::string> kept_;  // the keys of those whose handles are kept, oldest first
};

// A new temporary in the folder of temporaries, which the system deletes when its handle
// closes; throws the create error of target.
FileHandle CreateTemporaryFile(const SharedFolder& temporaries, const std::string& target);

}  // namespace mv
