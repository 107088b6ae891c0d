// unpack_tree.cpp: building the tree of an unpack from the table, one entry at a time.
#include "core/unpack_tree.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/error.h"
#include "core/list_archive.h"
#include "core/messages.h"

namespace mv {

namespace {

constexpr std::size_t kFewestSlots = 1024;

// The table of children is grown when more than 7 slots in 10 would be taken.
bool TooFull(std::size_t nodes, std::size_t slots) { return nodes * 10 > slots * 7; }

std::uint64_t HashOf(std::uint32_t parent, std::string_view name) {
  // FNV-1a over the name, started from the parent's number.
  std::uint64_t h = 0xcbf29ce484222325ull ^ parent;
  for (char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h ^ (h >> 29);
}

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
  std::uint32_t index = 0;
  const ArchiveStatus status = ListArchive(archive, names, [&](const ArchiveEntry& entry, const std::string& name) {
    ++index;
    if (include && !include(name)) return;
    if (const std::string* why = names.NotConverted(entry.name_hash)) {
      left_out({index, name, "", LeftOutReason::kNotConverted, *why});
      return;
    }
    tree.Add(index, entry, name, style, left_out);
  });
  if (status == ArchiveStatus::kInvalid) return std::nullopt;
  tree.LinkChildren();
  tree.levels_ = {};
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

void UnpackTree::Add(std::uint32_t index, const ArchiveEntry& entry, const std::string& name,
                     const PathStyle& style,
                     const std::function<void(const LeftOutEntry&)>& left_out) {
  const Target target = ConfinedTarget("", name, style);
  const std::string& path = target.path;
  // A path too long for the file system is where unpack would stop before it makes anything.
  if (!WithinLengthLimits(path, style)) {
    left_out({index, name, path, LeftOutReason::kTooLong});
    return;
  }
  // An empty last level (a path that ends in a separator, or none at all) names a folder.
  levels_.clear();
  ComponentIterator components(path, style, Separators::kFolder);
  while (const std::optional<Component> level = components.Next()) levels_.push_back(*level);
  if (levels_.back().text.empty()) {
    left_out({index, name, path, LeftOutReason::kNoFilePart});
    return;
  }
  // Every level of the path that the tree lacks is made, as unpack makes the folders and the
  // file; a file where a folder goes, or a folder where the file goes, is where it would stop. Such a conflict is
  // always found before this entry has made a level of its own: a file in the way stands in a
  // folder that exists, and so do all the levels above it.
  NodeId folder = kRoot;
  for (const Component& level : levels_) {
    const bool last = &level == &levels_.back();
    const std::uint64_t hash = HashOf(folder, level.text);
    const std::size_t slot = FindSlot(folder, level.text, hash);
    const NodeId found = slots_[slot].node_plus_one;
    if (found == 0) {
      const NodeId made = AddNode(slot, folder, level.text, hash, !last);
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
      if (nodes_[node].folder) left_out({index, name, path, LeftOutReason::kFolderInTheWay});
      return;
    }
    if (!nodes_[node].folder) {
      left_out({index, name, path.substr(0, level.start + level.text.size()), LeftOutReason::kFileInTheWay});
      return;
    }
    folder = node;
  }
}

UnpackTree::NodeId UnpackTree::AddNode(std::size_t slot, NodeId parent, std::string_view name, std::uint64_t hash,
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
  slots_[slot] = {id + 1, static_cast<std::uint32_t>(hash >> 32)};
  return id;
}

std::uint64_t UnpackTree::StoreName(std::string_view name) {
  if (name_blocks_.empty() || block_used_ + name.size() > kBlockSize) {
    name_blocks_.push_back(std::make_unique_for_overwrite<char[]>(std::max<std::uint64_t>(kBlockSize, name.size())));
    block_used_ = 0;
  }
  const std::uint64_t at = ((name_blocks_.size() - 1) << kBlockBits) | block_used_;
  std::memcpy(name_blocks_.back().get() + block_used_, name.data(), name.size());
  block_used_ += name.size();
  return at;
}

// The slot that holds (parent, name), or the empty one where it would go.
std::size_t UnpackTree::FindSlot(NodeId parent, std::string_view name, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const auto top = static_cast<std::uint32_t>(hash >> 32);
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const Slot& held = slots_[slot];
    if (held.node_plus_one == 0) return slot;
    if (held.hash != top) continue;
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
    const NodeId node = held.node_plus_one - 1;
    const std::uint64_t hash = HashOf(nodes_[node].parent, Name(node));
    std::size_t slot = hash & mask;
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
  const NodeId held = slots_[FindSlot(folder, name, HashOf(folder, name))].node_plus_one;
  if (held == 0) return std::nullopt;
  return held - 1;
}

}  // namespace mv
