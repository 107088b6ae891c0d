// held_folders.h: the output folders a file system holds, and the holder that lets one go.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/file_system.h"
#include "core/paths.h"

namespace mv {

// The walkers of the output folders held now; a path below one of them is walked from it.
template <typename Walker>
class HeldFolders {
 public:
  void Add(std::shared_ptr<Walker> walker) {
    std::lock_guard lock(mutex_);
    held_.push_back(std::move(walker));
  }

  void Release(const Walker* walker) {
    std::lock_guard lock(mutex_);
    std::erase_if(held_, [walker](const std::shared_ptr<Walker>& held) { return held.get() == walker; });
  }

  // The held folder that path lies below or names (the innermost, where one lies in another),
  // and path below it; none for the user's own paths.
  std::shared_ptr<Walker> Above(const std::string& path, const PathStyle& style, std::string_view& below) {
    std::lock_guard lock(mutex_);
    std::shared_ptr<Walker> found;
    for (const std::shared_ptr<Walker>& held : held_) {
      const std::string& root = held->RootPath();
      const std::string& key = held->RootKey();
      const bool inside = path.size() >= root.size() && Walker::Key(path.substr(0, root.size()), style) == key;
      if (!inside && Walker::Key(WithTrailingSeparator(path, style), style) != key) continue;
      if (found && found->RootPath().size() > root.size()) continue;
      found = held;
      below = inside ? std::string_view(path).substr(root.size()) : std::string_view();
    }
    return found;
  }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<Walker>> held_;
};

// The holder of an output folder; the hold ends with it. Keep is what the system holds the
// folder with besides its walker (a lock file's handle; nothing where the walker's own handle
// holds the lock).
template <typename Walker, typename Keep>
class HolderOf final : public HeldFolder {
 public:
  // Holds: made tells whether the hold made the folder.
  HolderOf(HeldFolders<Walker>& folders, std::shared_ptr<Walker> walker, Keep keep, bool made)
      : folders_(&folders), walker_(std::move(walker)), keep_(std::move(keep)), made_(made) {
    folders_->Add(walker_);
  }
  // Nothing held, for the system's reason.
  explicit HolderOf(std::error_code failure) : failure_(failure) {}
  // Nothing held: the caller gave up waiting for another run to let go of the folder.
  struct GivenUp {};
  explicit HolderOf(GivenUp) : gave_up_(true) {}
  ~HolderOf() override {
    if (folders_ != nullptr) folders_->Release(walker_.get());
  }
  HolderOf(const HolderOf&) = delete;
  HolderOf& operator=(const HolderOf&) = delete;

  bool Made() const override { return made_; }
  std::error_code Failure() const override { return failure_; }
  bool GaveUp() const override { return gave_up_; }

 private:
  HeldFolders<Walker>* folders_ = nullptr;  // none when nothing is held
  std::shared_ptr<Walker> walker_;
  Keep keep_{};
  bool made_ = false;
  std::error_code failure_;
  bool gave_up_ = false;
};

}  // namespace mv
