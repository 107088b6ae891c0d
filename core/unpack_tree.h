// unpack_tree.h: the tree that an unpack into an empty folder would write, held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/archive.h"
#include "core/file_system.h"
#include "core/name_base.h"
#include "core/paths.h"

namespace mv {

// Why an entry that an unpack would stop at has no place in the tree.
enum class LeftOutReason {
  kNoFilePart,       // its path is the output folder itself or a folder ("..", "a\")
  kFileInTheWay,     // an earlier entry's file stands where one of its folders goes
  kFolderInTheWay,   // its path is a folder that earlier entries' files go into
  kTooLong,          // its path, or a name in it, is longer than the file system takes
  kNotConverted,     // its Name has no file name in the user's encoding (--name-encoding)
};

struct LeftOutEntry {
  std::uint32_t index;    // 1 for the first entry of the table
  std::string name;       // the Name as listed
  std::string path;       // the confined path below the folder ("" for the folder itself)
  LeftOutReason reason;
  std::string why = {};   // kNotConverted: why the Name does not convert
};

// The warning about an entry left out, with the limits of style for one too long.
std::string LeftOutWarning(const LeftOutEntry& entry, const PathStyle& style);

// Every file and folder that unpacking the archive into an empty folder makes, on a file system
// that tells names apart byte for byte (as Linux's do; mvdat mount shows it): the entries'
// confined paths, the first entry in table order for a path that several entries share, and
// none of the entries at which the unpack would stop with the create error (each is reported
// and the rest of the table goes on). Nodes are numbered from 0, the folder itself; a node's
// number never changes and the tree never changes once built. Compact: 24 bytes a node, 12 to
// 23 in the table of children, 4 in the lists of children and the bytes of its name.
class UnpackTree {
 public:
  using NodeId = std::uint32_t;
  static constexpr NodeId kRoot = 0;

  // Reads the table of archive and builds its tree. include, when set, is what the entries'
  // Names must match (as unpack's); style gives the paths' form and their length limits.
  // left_out is told of every entry left out, in table order.
  // Gives nothing when the archive is invalid; a table that cannot be read throws its error.
  static std::optional<UnpackTree> Build(ReadableFile& archive, const NameBase& names,
                                         const std::function<bool(std::string_view name)>& include,
                                         const PathStyle& style,
                                         const std::function<void(const LeftOutEntry&)>& left_out);

  std::size_t size() const { return nodes_.size(); }
  bool IsFolder(NodeId node) const { return nodes_[node].folder; }
  std::string_view Name(NodeId node) const;
  NodeId Parent(NodeId node) const { return nodes_[node].parent; }  // the folder itself for itself
  // A file's range in the archive, as its entry gives it.
  std::uint32_t Offset(NodeId file) const { return nodes_[file].a; }
  std::uint32_t Size(NodeId file) const { return nodes_[file].b; }
  // A folder's files and folders, in the table order of the entries that first named them.
  std::span<const NodeId> Children(NodeId folder) const;
  std::uint32_t FolderCount(NodeId folder) const;  // how many of its children are folders
  std::optional<NodeId> Find(NodeId folder, std::string_view name) const;
  // The bytes the tree holds: its nodes, names, table of children and lists of children.
  std::size_t MemoryBytes() const;

 private:
  struct Node {
    std::uint64_t name_at = 0;  // see name_blocks_
    std::uint32_t name_size : 31 = 0;
    std::uint32_t folder : 1 = 0;
    std::uint32_t parent = 0;
    // A file: its offset and size. A folder: where its children start in children_ and how many.
    std::uint32_t a = 0;
    std::uint32_t b = 0;
  };

  // A slot of the table of children by (parent, name): the node + 1 (0 for an empty slot)
  // and the low bits of the hash of its path, which place it in the table and let most
  // mismatches cost no look at a node.
  struct Slot {
    NodeId node_plus_one = 0;
    std::uint32_t hash = 0;
  };

  // A level of an entry's confined path, with the hash of the path up to its end.
  struct Level {
    std::uint32_t start;
    std::uint32_t size;
    std::uint32_t hash;
  };
  // What the lookup threads make of an entry for Add, so that Add, which alone takes the
  // entries in table order, does little more than find and make nodes.
  struct Prepared {
    bool too_long = false;
    std::uint32_t last_hash = 0;  // that of the last level, read well before the levels
    std::string name;
    Target target;  // its path; the strings keep their room from one entry to the next
    std::vector<Level> levels;
  };
  static void Prepare(const std::string& name, const PathStyle& style, Prepared& out);

  void Reserve(std::uint32_t entries);
  void Add(std::uint32_t index, const ArchiveEntry& entry, const Prepared& prepared,
           const std::function<void(const LeftOutEntry&)>& left_out);
  // Makes the node that the empty slot, found for (parent, name), is to hold.
  NodeId AddNode(std::size_t slot, NodeId parent, std::string_view name, std::uint32_t hash, bool folder);
  std::size_t FindSlot(NodeId parent, std::string_view name, std::uint32_t hash) const;
  // Readies the path and levels of an entry still to come, and then the slot it will look for.
  static void PrefetchHeld(const Prepared& prepared);
  void Prefetch(const Prepared& prepared) const;
  void Grow();
  void LinkChildren();
  std::uint64_t StoreName(std::string_view name);

  std::vector<Node> nodes_;
  // Names in blocks that never move, so that growing never copies what is stored: a name
  // starts at block (name_at >> kBlockBits), byte (name_at & kBlockMask) of it. A name longer
  // than a block has a block of its own.
  static constexpr unsigned kBlockBits = 20;
  static constexpr std::uint64_t kBlockSize = std::uint64_t{1} << kBlockBits;
  static constexpr std::uint64_t kBlockMask = kBlockSize - 1;
  std::vector<std::unique_ptr<char[]>> name_blocks_;
  std::uint64_t block_used_ = 0;  // of the last block
  std::uint64_t block_bytes_ = 0;  // of all the blocks
  std::vector<Slot> slots_;
  std::vector<NodeId> children_;
};

}  // namespace mv
