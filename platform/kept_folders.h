// kept_folders.h: the open folders that a walk keeps for the whole run, found without a lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// Handles of folders by key, at most bound of them, kept until this is destroyed. Find takes
// no lock and allocates nothing, so the writers of a run find the folders already open
// without waiting for each other; Keep and Forget take a lock of their own, which no system
// call runs under. Once bound are kept, further folders are not: their walks open them for
// each use, and a low limit on open files stays a limit on speed, never on what is written.
template <typename Handle>
class KeptFolders {
 public:
  using Shared = std::shared_ptr<const Handle>;

  explicit KeptFolders(std::size_t bound) : bound_(bound) { Publish(std::make_unique<Table>(kFirstSlots)); }
  KeptFolders(const KeptFolders&) = delete;
  KeptFolders& operator=(const KeptFolders&) = delete;

  Shared Find(std::string_view key) const {
    const Table* table = table_.load(std::memory_order_acquire);
    const std::size_t hash = std::hash<std::string_view>{}(key);
    for (std::size_t i = hash & table->mask;; i = (i + 1) & table->mask) {
      const Node* node = table->slots[i].load(std::memory_order_acquire);
      if (node == nullptr) return nullptr;
      if (node->hash == hash && node->key == key) return node->handle.load(std::memory_order_acquire);
    }
  }

  // Keeps handle under key, unless another is kept there already: the handle to use.
  Shared Keep(std::string_view key, Shared handle) {
    const std::size_t hash = std::hash<std::string_view>{}(key);
    std::lock_guard lock(mutex_);
    if (Node* found = Lookup(key, hash)) {
      if (Shared kept = found->handle.load(std::memory_order_acquire)) return kept;
      found->handle.store(handle, std::memory_order_release);
      ++count_;
      return handle;
    }
    if (count_ >= bound_) return handle;
    if (2 * (nodes_.size() + 1) > Current()->slots.size()) Grow();
    nodes_.push_back(std::make_unique<Node>(std::string(key), hash, handle));
    Insert(*Current(), nodes_.back().get());
    ++count_;
    return handle;
  }

  // Lets go of every handle kept: the run is over. The keys stay until this is destroyed.
  void Clear() {
    std::lock_guard lock(mutex_);
    for (const std::unique_ptr<Node>& node : nodes_) node->handle.store(nullptr, std::memory_order_release);
    count_ = 0;
  }

  // Lets go of the handle kept under key: a folder about to be removed goes, on some
  // systems, only once its last handle closes. A later Keep of the key keeps a new one.
  void Forget(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (Node* found = Lookup(key, std::hash<std::string_view>{}(key))) {
      if (found->handle.exchange(nullptr, std::memory_order_acq_rel)) --count_;
    }
  }

 private:
  static constexpr std::size_t kFirstSlots = 256;

  struct Node {
    Node(std::string k, std::size_t h, Shared folder) : key(std::move(k)), hash(h), handle(std::move(folder)) {}
    const std::string key;
    const std::size_t hash;
    std::atomic<Shared> handle;  // none once forgotten
  };

  // Slots of open addressing; a node once in a slot stays there.
  struct Table {
    explicit Table(std::size_t size) : mask(size - 1), slots(size) {}
    const std::size_t mask;
    std::vector<std::atomic<const Node*>> slots;
  };

  Table* Current() const { return tables_.back().get(); }

  void Publish(std::unique_ptr<Table> table) {
    tables_.push_back(std::move(table));
    table_.store(tables_.back().get(), std::memory_order_release);
  }

  static void Insert(Table& table, const Node* node) {
    std::size_t i = node->hash & table.mask;
    while (table.slots[i].load(std::memory_order_relaxed) != nullptr) i = (i + 1) & table.mask;
    table.slots[i].store(node, std::memory_order_release);
  }

  // The node of key in the current table; under the lock.
  Node* Lookup(std::string_view key, std::size_t hash) const {
    const Table& table = *Current();
    for (std::size_t i = hash & table.mask;; i = (i + 1) & table.mask) {
      const Node* node = table.slots[i].load(std::memory_order_relaxed);
      if (node == nullptr) return nullptr;
      if (node->hash == hash && node->key == key) return const_cast<Node*>(node);
    }
  }

  // A table of twice the slots with every node, published for the finds that follow; the
  // tables before stay until the end, as a find may still be reading one.
  void Grow() {
    auto bigger = std::make_unique<Table>(2 * Current()->slots.size());
    for (const std::unique_ptr<Node>& node : nodes_) Insert(*bigger, node.get());
    Publish(std::move(bigger));
  }

  const std::size_t bound_;
  std::atomic<const Table*> table_{nullptr};
  std::mutex mutex_;
  std::vector<std::unique_ptr<Table>> tables_;  // every table made, the current one last
  std::vector<std::unique_ptr<Node>> nodes_;    // every key ever kept
  std::size_t count_ = 0;                       // handles kept now
};

}  // namespace mv
