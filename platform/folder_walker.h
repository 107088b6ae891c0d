// folder_walker.h: a held output folder, walked level by level from its handle, never through
// a link; the walk is the same on every system, over the system's call that opens one level.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/paths.h"
#include "platform/kept_folders.h"

namespace mv {

// Where a path leads: the open folder it lies in and its last component there (empty for
// the folder itself); top when that folder is the held output folder itself.
template <typename Handle>
struct PlaceOf {
  std::shared_ptr<const Handle> folder;
  std::string name;
  bool top = false;
};

// The output folder of a run, opened once, and the folders below it that the run made or
// entered, each opened once and kept for the run (up to a bound). A folder not kept yet is
// opened in one call from the root where the system resolves a path beneath a folder without
// any link (Levels::OpenBeneath), or else level by level from the deepest one kept, each from
// its parent's handle by Levels::Open, which refuses a link. Either way a link anywhere below
// the root (made before the run or swapped in during it) stops the walk: what is opened
// through a handle stays inside, wherever its name is moved. A folder already kept is found
// without a lock; no system call runs under one.
//
// Levels is the system's part:
//   Handle            an owned open folder
//   Code              the system's error code, 0 for none
//   kInvalidName      the code for a level that names none of its own ("", ".", "..")
//   Open(parent, name, opened)  opens the one folder name in parent, never through a link
//   OpenBeneath(root, folder, opened, error)  opens the folder path below root in one call,
//                     never through a link; false when the system cannot, and the walk goes
//                     level by level
//   Key(folder, style)          the key of a folder below the root (a view of it, or a string):
//                     paths naming one file, one key
template <typename Levels>
class FolderWalker {
 public:
  using Handle = typename Levels::Handle;
  using Code = typename Levels::Code;
  using Shared = std::shared_ptr<const Handle>;
  using Place = PlaceOf<Handle>;

  // root_path ends in a separator; root is the open folder it named; bound: how many handles
  // of the folders below it are kept.
  FolderWalker(std::string root_path, Handle root, const PathStyle& style, std::size_t bound)
      : root_path_(std::move(root_path)),
        root_key_(std::string(Levels::Key(root_path_, style))),
        root_(std::make_shared<const Handle>(std::move(root))),
        style_(style),
        kept_(bound) {}

  const std::string& RootPath() const { return root_path_; }
  // RootPath as Levels::Key gives it, which the keys of paths below it begin with.
  const std::string& RootKey() const { return root_key_; }
  const Handle& Root() const { return *root_; }
  static auto Key(std::string_view path, const PathStyle& style) { return Levels::Key(path, style); }

  // The place of below (a path under the root; a separator at its end names the folder
  // itself), its folders opened but none made. False with the system's code when a level
  // cannot be opened.
  bool Locate(std::string_view below, Place& place, Code& error) {
    const std::string_view folder = FolderOf(below, place.name);
    place.top = folder.empty();
    if (!place.name.empty() && IsStep(place.name)) {
      error = Levels::kInvalidName;
      return false;
    }
    place.folder = Walk(folder, error);
    return place.folder != nullptr;
  }

  // Closes the handles of the root and of every folder kept, as the hold ends; no walk may
  // run then or after.
  void LetGo() {
    root_.reset();
    kept_.Clear();
  }

  // Keeps the handle of the folder below, just made, for the walks below it.
  void Remember(std::string_view below, Shared folder) {
    kept_.Keep(Levels::Key(WithoutSeparators(below), style_), std::move(folder));
  }

  // Drops the kept handle of the folder below, which is about to be removed: on some systems
  // a folder goes only once its last handle closes.
  void Forget(std::string_view below) { kept_.Forget(Levels::Key(WithoutSeparators(below), style_)); }

 private:
  // A component that names no level of its own: it could lead up and out of the root.
  static bool IsStep(std::string_view name) { return name.empty() || name == "." || name == ".."; }

  std::string_view WithoutSeparators(std::string_view path) const {
    while (EndsWithSeparator(path, style_)) path.remove_suffix(1);
    return path;
  }

  // The folder part of below, without its separators at the end; name takes the last component.
  std::string_view FolderOf(std::string_view below, std::string& name) const {
    const PathParts parts = SplitPath(WithoutSeparators(below), style_);
    name = std::string(parts.file);
    return WithoutSeparators(parts.folder);
  }

  Shared Walk(std::string_view folder, Code& error) {
    if (folder.empty()) return root_;
    if (Shared kept = kept_.Find(Levels::Key(folder, style_))) return kept;
    // Where each level ends, outermost first.
    std::vector<Component> levels;
    ComponentIterator components(folder, style_, Separators::kFolder);
    while (std::optional<Component> c = components.Next()) {
      if (IsStep(c->text)) {
        error = Levels::kInvalidName;
        return nullptr;
      }
      levels.push_back(*c);
    }
    Handle opened;
    if (Levels::OpenBeneath(*root_, folder, opened, error)) {
      if (error != 0) return nullptr;
      return kept_.Keep(Levels::Key(folder, style_), std::make_shared<const Handle>(std::move(opened)));
    }
    return WalkLevels(folder, levels, error);
  }

  // From the deepest level that is kept, then each level below it from its parent's handle.
  Shared WalkLevels(std::string_view folder, const std::vector<Component>& levels, Code& error) {
    auto path_of = [&](const Component& level) { return folder.substr(0, level.start + level.text.size()); };
    std::size_t start = levels.size() - 1;  // the folder itself is not kept
    Shared at = root_;
    while (start > 0) {
      if (Shared kept = kept_.Find(Levels::Key(path_of(levels[start - 1]), style_))) {
        at = std::move(kept);
        break;
      }
      --start;
    }
    for (std::size_t k = start; k < levels.size(); ++k) {
      Handle next;
      error = Levels::Open(*at, levels[k].text, next);
      if (error != 0) return nullptr;
      at = kept_.Keep(Levels::Key(path_of(levels[k]), style_), std::make_shared<const Handle>(std::move(next)));
    }
    return at;
  }

  const std::string root_path_;
  const std::string root_key_;
  Shared root_;  // none once let go
  const PathStyle& style_;
  KeptFolders<Handle> kept_;  // folder below the root, by its key -> its handle
};

}  // namespace mv
