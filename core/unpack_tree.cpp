// unpack_tree.cpp: building the tree of an unpack from the table: each entry readied on the lookup
// threads, then added in table order.
#include "core/unpack_tree.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "core/error.h"
#include "core/list_archive.h"
#include "core/messages.h"

namespace mv {

namespace {

constexpr std::size_t kFewestSlots = 1024;
// How many entries ahead of the one being added its slot is readied: enough for the memory to
// answer while the entries between are added.
constexpr std::size_t kPrefetchAhead = 8;

// The table of children is grown when more than 7 slots in 10 would be taken.
bool TooFull(std::size_t nodes, std::size_t slots) { return nodes * 10 > slots * 7; }

// FNV-1a over the names of a path's levels with a zero byte between them, so that a node's
// hash follows from its parent's path and its name alone, and the lookup threads can work it
// out for every level of an entry before the entry is added.
constexpr std::uint64_t kHashStart = 0xcbf29ce484222325ull;
constexpr std::uint64_t kHashPrime = 0x100000001b3ull;

std::uint64_t HashOn(std::uint64_t h, std::string_view name) {
  for (char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= kHashPrime;
  }
  return h;
}

// The next level: the zero byte between two names.
std::uint64_t HashBetween(std::uint64_t h) { return h * kHashPrime; }

std::uint32_t SlotHash(std::uint64_t h) { return static_cast<std::uint32_t>(h ^ (h >> 29) ^ (h >> 47)); }

}  // namespace

std::string LeftOutWarning(const LeftOutEntry& entry, const PathStyle& style) {
  std::string reason;
  switch (entry.reason) {
    case LeftOutReason::kNoFilePart: reason = NamesFolderReason(entry.path); break;
    case LeftOutReason::kFileInTheWay: reason = FileInTheWayReason(entry.path); break;
    case LeftOutReason::kFolderInTheWay: reason = FolderInTheWayReason(entry.path); break;
    case LeftOutReason::kTooLong: reason = TooLongReason(entry.path, style.longest_path, style.longest_component); break;
    case LeftOutReason::kNotConverted: reason = entry.why; break;
  }
  return LeftOutText(entry.index, entry.name, reason);
}

std::optional<UnpackTree> UnpackTree::Build(ReadableFile& archive, const NameBase& names,
                                            const std::function<bool(std::string_view name)>& include,
                                            const PathStyle& style,
                                            const std::function<void(const LeftOutEntry&)>& left_out) {
  const std::optional<ArchiveHeader> header = ArchiveReader(archive).ReadHeader();
  if (!header) return std::nullopt;
  UnpackTree tree;
  tree.Reserve(header->entry_count);
  tree.nodes_.push_back(Node{});
  tree.nodes_[kRoot].folder = 1;
  std::vector<Prepared> prepared(kListSlots);
  std::uint32_t index = 0;
  const ArchiveStatus status = ListArchive(
      archive, names,
      [&](std::size_t slot, const ArchiveEntry&, const std::string& name) { Prepare(name, style, prepared[slot]); },
      [&](std::size_t slot, const ArchiveEntry& entry) {
        ++index;
        // What the lookup threads left is read in three steps ahead of its entry: the record,
        // then the path and levels it holds, then the slot the file's level goes to.
        const std::size_t block_end = (slot / kListBlock + 1) * kListBlock;
        if (slot + 4 * kPrefetchAhead < block_end) __builtin_prefetch(&prepared[slot + 4 * kPrefetchAhead]);
        if (slot + 2 * kPrefetchAhead < block_end) PrefetchHeld(prepared[slot + 2 * kPrefetchAhead]);
        if (slot + kPrefetchAhead < block_end) tree.Prefetch(prepared[slot + kPrefetchAhead]);
        const Prepared& held = prepared[slot];
        // The filter keeps count of the patterns that matched: it is asked on this thread alone.
        if (include && !include(held.name)) return;
        if (const std::string* why = names.NotConverted(entry.name_hash)) {
          left_out({index, held.name, "", LeftOutReason::kNotConverted, *why});
          return;
        }
        tree.Add(index, entry, held, left_out);
      });
  if (status == ArchiveStatus::kInvalid) return std::nullopt;
  tree.LinkChildren();
  return tree;
}

void UnpackTree::Reserve(std::uint32_t entries) {
  // Every entry a file, and a few folders among them: more only costs a growth or two.
  const std::size_t expected = std::size_t{entries} + entries / 8 + 64;
  nodes_.reserve(expected);
  std::size_t slots = kFewestSlots;
  while (TooFull(expected, slots)) slots *= 2;
  slots_.assign(slots, Slot{});
}

void UnpackTree::Prepare(const std::string& name, const PathStyle& style, Prepared& out) {
  ConfinedTarget("", name, style, out.target);
  out.name.assign(name);
  // A path too long for the file system is where unpack would stop before it makes anything.
  out.too_long = !WithinLengthLimits(out.target.path, style);
  out.levels.clear();
  if (out.too_long) return;
  // An empty last level (a path that ends in a separator, or none at all) names a folder.
  ComponentIterator components(out.target.path, style, Separators::kFolder);
  std::uint64_t hash = kHashStart;
  while (const std::optional<Component> level = components.Next()) {
    if (!out.levels.empty()) hash = HashBetween(hash);
    hash = HashOn(hash, level->text);
    out.levels.push_back({static_cast<std::uint32_t>(level->start), static_cast<std::uint32_t>(level->text.size()),
                          SlotHash(hash)});
  }
  out.last_hash = out.levels.back().hash;
}

void UnpackTree::PrefetchHeld(const Prepared& prepared) {
  __builtin_prefetch(prepared.target.path.data());
  __builtin_prefetch(prepared.levels.data());
}

void UnpackTree::Prefetch(const Prepared& prepared) const {
  __builtin_prefetch(&slots_[prepared.last_hash & (slots_.size() - 1)]);
}

void UnpackTree::Add(std::uint32_t index, const ArchiveEntry& entry, const Prepared& prepared,
                     const std::function<void(const LeftOutEntry&)>& left_out) {
  const std::string& path = prepared.target.path;
  if (prepared.too_long) {
    left_out({index, prepared.name, path, LeftOutReason::kTooLong});
    return;
  }
  const std::vector<Level>& levels = prepared.levels;
  if (levels.back().size == 0) {
    left_out({index, prepared.name, path, LeftOutReason::kNoFilePart});
    return;
  }
  // Every level of the path that the tree lacks is made, as unpack makes the folders and the
  // file; a file where a folder goes, or a folder where the file goes, is where it would stop. Such a conflict is
  // always found before this entry has made a level of its own: a file in the way stands in a
  // folder that exists, and so do all the levels above it.
  NodeId folder = kRoot;
  for (const Level& level : levels) {
    const bool last = &level == &levels.back();
    const std::string_view text = std::string_view(path).substr(level.start, level.size);
    const std::size_t slot = FindSlot(folder, text, level.hash);
    const NodeId found = slots_[slot].node_plus_one;
    if (found == 0) {
      const NodeId made = AddNode(slot, folder, text, level.hash, !last);
      if (last) {
        nodes_[made].a = entry.offset;
        nodes_[made].b = entry.size;
      }
      folder = made;
      continue;
    }
    const NodeId node = found - 1;
    if (last) {
      // A file: an earlier entry of the same path wrote it, and this one is not written.
      if (nodes_[node].folder) left_out({index, prepared.name, path, LeftOutReason::kFolderInTheWay});
      return;
    }
    if (!nodes_[node].folder) {
      left_out({index, prepared.name, path.substr(0, level.start + level.size), LeftOutReason::kFileInTheWay});
      return;
    }
    folder = node;
  }
}

UnpackTree::NodeId UnpackTree::AddNode(std::size_t slot, NodeId parent, std::string_view name, std::uint32_t hash,
                                       bool folder) {
  if (nodes_.size() >= std::numeric_limits<NodeId>::max() / 2) throw Error(kTooManyNodes);
  if (TooFull(nodes_.size() + 1, slots_.size())) {
    Grow();
    slot = FindSlot(parent, name, hash);
  }
  const auto id = static_cast<NodeId>(nodes_.size());
  Node node;
  node.name_at = StoreName(name);
  node.name_size = static_cast<std::uint32_t>(name.size());
  node.folder = folder ? 1 : 0;
  node.parent = parent;
  nodes_.push_back(node);
  slots_[slot] = {id + 1, hash};
  return id;
}

std::uint64_t UnpackTree::StoreName(std::string_view name) {
  if (name_blocks_.empty() || block_used_ + name.size() > kBlockSize) {
    const std::uint64_t size = std::max<std::uint64_t>(kBlockSize, name.size());
    name_blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    block_bytes_ += size;
    block_used_ = 0;
  }
  const std::uint64_t at = ((name_blocks_.size() - 1) << kBlockBits) | block_used_;
  std::memcpy(name_blocks_.back().get() + block_used_, name.data(), name.size());
  block_used_ += name.size();
  return at;
}

// The slot that holds (parent, name), or the empty one where it would go.
std::size_t UnpackTree::FindSlot(NodeId parent, std::string_view name, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const Slot& held = slots_[slot];
    if (held.node_plus_one == 0) return slot;
    if (held.hash != hash) continue;
    const NodeId node = held.node_plus_one - 1;
    if (nodes_[node].parent == parent && Name(node) == name) return slot;
  }
}

void UnpackTree::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& held : old) {
    if (held.node_plus_one == 0) continue;
    std::size_t slot = held.hash & mask;
    while (slots_[slot].node_plus_one != 0) slot = (slot + 1) & mask;
    slots_[slot] = held;
  }
}

void UnpackTree::LinkChildren() {
  // A counting sort by parent: each folder's children in one run of children_, its folders
  // first, each kind in the order the nodes were made.
  for (Node& node : nodes_)
    if (node.folder) node.b = 0;
  for (NodeId id = 1; id < nodes_.size(); ++id) ++nodes_[nodes_[id].parent].b;
  std::uint32_t start = 0;
  for (Node& node : nodes_) {
    if (!node.folder) continue;
    node.a = start;
    start += node.b;
    node.b = 0;
  }
  children_.resize(nodes_.size() - 1);
  for (bool folders : {true, false}) {
    for (NodeId id = 1; id < nodes_.size(); ++id) {
      if ((nodes_[id].folder != 0) != folders) continue;
      Node& parent = nodes_[nodes_[id].parent];
      children_[parent.a + parent.b++] = id;
    }
  }
}

std::string_view UnpackTree::Name(NodeId node) const {
  const Node& n = nodes_[node];
  if (n.name_size == 0) return {};  // the folder itself
  return {name_blocks_[n.name_at >> kBlockBits].get() + (n.name_at & kBlockMask), n.name_size};
}

std::size_t UnpackTree::MemoryBytes() const {
  std::size_t bytes = nodes_.capacity() * sizeof(Node) + slots_.capacity() * sizeof(Slot) +
                      children_.capacity() * sizeof(NodeId) + name_blocks_.capacity() * sizeof(name_blocks_[0]);
  return bytes + block_bytes_;
}

std::span<const UnpackTree::NodeId> UnpackTree::Children(NodeId folder) const {
  return std::span<const NodeId>(children_).subspan(nodes_[folder].a, nodes_[folder].b);
}

std::uint32_t UnpackTree::FolderCount(NodeId folder) const {
  const std::span<const NodeId> children = Children(folder);
  const auto files = std::partition_point(children.begin(), children.end(),
                                          [this](NodeId child) { return nodes_[child].folder != 0; });
  return static_cast<std::uint32_t>(files - children.begin());
}

std::optional<UnpackTree::NodeId> UnpackTree::Find(NodeId folder, std::string_view name) const {
  // The hash of the folder's path, from the top down.
  std::vector<NodeId> above;
  for (NodeId node = folder; node != kRoot; node = nodes_[node].parent) above.push_back(node);
  std::uint64_t hash = kHashStart;
  for (auto node = above.rbegin(); node != above.rend(); ++node) {
    if (node != above.rbegin()) hash = HashBetween(hash);
    hash = HashOn(hash, Name(*node));
  }
  if (!above.empty()) hash = HashBetween(hash);
  const std::uint32_t slot_hash = SlotHash(HashOn(hash, name));
  const NodeId held = slots_[FindSlot(folder, name, slot_hash)].node_plus_one;
  if (held == 0) return std::nullopt;
  return held - 1;
}

}  // namespace mv
