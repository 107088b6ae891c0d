// recent_folders.h: the open folders that a walk keeps, the latest ones within a bound.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

namespace mv {

// Handles of folders by key, at most bound of them: inserting one more lets the oldest go.
// Not locked: the walk that owns it locks around each use.
template <typename Handle>
class RecentFolders {
 public:
  using Shared = std::shared_ptr<const Handle>;

  explicit RecentFolders(std::size_t bound) : bound_(bound) {}

  Shared Find(const std::string& key) const {
    auto it = cache_.find(key);
    return it == cache_.end() ? nullptr : it->second;
  }

  void Insert(std::string key, Shared handle) {
    auto [it, fresh] = cache_.insert_or_assign(std::move(key), std::move(handle));
    if (!fresh) return;
    order_.push_back(it->first);
    if (order_.size() > bound_) {
      cache_.erase(order_.front());
      order_.pop_front();
    }
  }

  void Erase(const std::string& key) {
    if (cache_.erase(key) != 0) order_.erase(std::find(order_.begin(), order_.end(), key));
  }

 private:
  const std::size_t bound_;
  std::unordered_map<std::string, Shared> cache_;
  std::deque<std::string> order_;  // the keys, oldest first
};

}  // namespace mv
