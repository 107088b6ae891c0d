// held_folders.h: the output folders a file system holds, found without a lock, and the holder
// that lets one go.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/file_system.h"
#include "core/paths.h"

namespace mv {

// The walkers of the output folders held now; a path below one of them is walked from it.
// Every call of the file system asks which held folder a path lies below, from every writer
// at once, so the question takes no lock: the walkers held stand in slots read as they are,
// and a walker let go is freed only once no question that may have seen it is still being
// answered. Its handles close at once as its hold ends (its lock with them), so nothing of a
// run stays held after it; no call below a folder may run while its hold ends.
template <typename Walker>
class HeldFolders {
 public:
  // The held folder found for a path; it stays valid while this lives.
  class Found {
   public:
    Found(Walker* walker, std::atomic<int>* readers) : walker_(walker), readers_(readers) {}
    Found(Found&& other) noexcept : walker_(other.walker_), readers_(std::exchange(other.readers_, nullptr)) {}
    Found(const Found&) = delete;
    Found& operator=(const Found&) = delete;
    ~Found() {
      if (readers_ != nullptr) readers_->fetch_sub(1);
    }
    explicit operator bool() const { return walker_ != nullptr; }
    Walker* operator->() const { return walker_; }
    Walker& operator*() const { return *walker_; }

   private:
    Walker* walker_;
    std::atomic<int>* readers_;
  };

  // False when as many folders are held as there are slots (kMostHeld).
  bool Add(std::shared_ptr<Walker> walker) {
    std::lock_guard lock(mutex_);
    for (std::atomic<Walker*>& slot : slots_) {
      if (slot.load() != nullptr) continue;
      slot.store(walker.get());
      held_.push_back(std::move(walker));
      return true;
    }
    return false;
  }

  void Release(const Walker* walker) {
    std::lock_guard lock(mutex_);
    for (std::atomic<Walker*>& slot : slots_)
      if (slot.load() == walker) slot.store(nullptr);
    for (auto it = held_.begin(); it != held_.end(); ++it) {
      if (it->get() != walker) continue;
      (*it)->LetGo();
      gone_.push_back(std::move(*it));
      held_.erase(it);
      break;
    }
    // A question that began before the slot was emptied counts itself first: with none
    // under way, no one can still be reading a walker let go.
    if (readers_.load() == 0) gone_.clear();
  }

  // The held folder that path lies below or names (the innermost, where one lies in another),
  // and path below it; none for the user's own paths.
  Found Above(const std::string& path, const PathStyle& style, std::string_view& below) {
    readers_.fetch_add(1);
    Walker* found = nullptr;
    for (const std::atomic<Walker*>& slot : slots_) {
      Walker* held = slot.load();
      if (held == nullptr) continue;
      const std::string& root = held->RootPath();
      const std::string& key = held->RootKey();
      const bool inside =
          path.size() >= root.size() && Walker::Key(std::string_view(path).substr(0, root.size()), style) == key;
      if (!inside && Walker::Key(WithTrailingSeparator(path, style), style) != key) continue;
      if (found != nullptr && found->RootPath().size() > root.size()) continue;
      found = held;
      below = inside ? std::string_view(path).substr(root.size()) : std::string_view();
    }
    return Found(found, &readers_);
  }

  // Folders held at once, at most: one for each run under way in this process.
  static constexpr std::size_t kMostHeld = 16;

 private:
  std::array<std::atomic<Walker*>, kMostHeld> slots_{};
  std::atomic<int> readers_{0};  // questions of Above being answered
  std::mutex mutex_;             // Add and Release
  std::vector<std::shared_ptr<Walker>> held_;
  std::vector<std::shared_ptr<Walker>> gone_;  // let go, and maybe still being read
};

// The holder of an output folder; the hold ends with it. Keep is what the system holds the
// folder with besides its walker (a lock file's handle; nothing where the walker's own handle
// holds the lock).
template <typename Walker, typename Keep>
class HolderOf final : public HeldFolder {
 public:
  // Holds: made tells whether the hold made the folder. Added tells whether there was room.
  HolderOf(HeldFolders<Walker>& folders, std::shared_ptr<Walker> walker, Keep keep, bool made)
      : walker_(walker.get()), keep_(std::move(keep)), made_(made) {
    if (folders.Add(std::move(walker))) folders_ = &folders;
  }
  // Nothing held, for the system's reason.
  explicit HolderOf(std::error_code failure) : failure_(failure) {}
  // Nothing held: the caller gave up waiting for another run to let go of the folder.
  struct GivenUp {};
  explicit HolderOf(GivenUp) : gave_up_(true) {}
  ~HolderOf() override {
    if (folders_ != nullptr) folders_->Release(walker_);
  }
  HolderOf(const HolderOf&) = delete;
  HolderOf& operator=(const HolderOf&) = delete;

  bool Added() const { return folders_ != nullptr; }
  bool Made() const override { return made_; }
  std::error_code Failure() const override { return failure_; }
  bool GaveUp() const override { return gave_up_; }

 private:
  HeldFolders<Walker>* folders_ = nullptr;  // none when nothing is held
  const Walker* walker_ = nullptr;
  Keep keep_{};
  bool made_ = false;
  std::error_code failure_;
  bool gave_up_ = false;
};

}  // namespace mv
