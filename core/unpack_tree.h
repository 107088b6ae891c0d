// unpack_tree.h: the tree that an unpack into an empty folder would write, held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive.h"
#include "file_system.h"
#include "name_base.h"
#include "paths.h"

namespace mv {

// Why an entry that an unpack would stop at has no place in the tree.
enum class LeftOutReason {
  kNoFilePart,       // its path is the output folder itself or a folder ("..", "a\")
  kFileInTheWay,     // an earlier entry's file stands where one of its folders goes
  kFolderInTheWay,   // its path is a folder that earlier entries' files go into
};

struct LeftOutEntry {
  std::uint32_t index;    // 1 for the first entry of the table
  std::string name;       // the Name as listed
  std::string path;       // the confined path below the folder ("" for the folder itself)
  LeftOutReason reason;
};

// Every file and folder that unpacking the archive into an empty folder makes: the entries'
// confined paths, the first entry in table order for a path that several entries share, and
// none of the entries at which the unpack would stop with the create error (each is reported
// and the rest of the table goes on). Nodes are numbered from 0, the folder itself; a node's
// number never changes and the tree never changes once built. Compact: about 40 bytes a node
// plus the bytes of its name, whatever the entries' Names.
class UnpackTree {
 public:
  using NodeId = std::uint32_t;
  static constexpr NodeId kRoot = 0;

  // Reads the table of archive and builds its tree. include, when set, is what the entries'
  // Names must match (as unpack's). left_out is told of every entry left out, in table order.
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

 private:
  struct Node {
    std::uint64_t name_at = 0;  // in names_
    std::uint32_t name_size : 31 = 0;
    std::uint32_t folder : 1 = 0;
    std::uint32_t parent = 0;
    // A file: its offset and size. A folder: where its children start in children_ and how many.
    std::uint32_t a = 0;
    std::uint32_t b = 0;
  };

  void Add(std::uint32_t index, const ArchiveEntry& entry, const std::string& name, const PathStyle& style,
           const std::function<void(const LeftOutEntry&)>& left_out);
  NodeId AddNode(NodeId parent, std::string_view name, bool folder);
  std::size_t Slot(NodeId parent, std::string_view name) const;
  void Grow();
  void LinkChildren();

  std::vector<Node> nodes_;
  std::string names_;
  // Open addressing by (parent, name): node + 1, 0 for an empty slot.
  std::vector<NodeId> slots_;
  std::vector<NodeId> children_;
};

}  // namespace mv
