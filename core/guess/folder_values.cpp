// folder_values.cpp: the words, extensions and number widths of each folder, and the groups
// that the tiers of a search take them in.
#include "core/guess/folder_values.h"

#include <unordered_set>

namespace mv {

std::string_view ParentFolder(std::string_view folder, const PathStyle& style) {
  if (folder.empty()) return folder;
  return SplitName(folder.substr(0, folder.size() - 1), style).folder;
}

FolderValues::FolderValues(const NameList& names, const std::vector<std::string>& extra_words,
                           const std::vector<std::string>& content_exts, const PathStyle& style)
    : style_(style), extra_words_(extra_words), content_exts_(content_exts) {
  whole_ = DeriveSlotValues(names, extra_words, content_exts, style);
  std::vector<std::unordered_set<std::string>> seen_words, seen_exts;
  for (std::string_view name : ListedNames(names)) {
    const NameParts parts = SplitName(name, style);
    auto [at, added] = by_key_.emplace(FoldedText(parts.folder), folders_.size());
    if (added) {
      folders_.push_back({std::string(parts.folder), {}, {}, 0, 0});
      seen_words.emplace_back();
      seen_exts.emplace_back();
    }
    Folder& folder = folders_[at->second];
    ++folder.listed;
    for (const std::string& word : StemWords(parts.stem, style))
      if (seen_words[at->second].insert(FoldedText(word)).second) folder.words.push_back(word);
    if (seen_exts[at->second].insert(FoldedText(parts.ext)).second) folder.exts.emplace_back(parts.ext);
    const std::size_t width = TrailingNumberWidth(parts.stem);
    if (width >= 1 && width <= static_cast<std::size_t>(kMaxNumWidth)) folder.number_widths |= 1u << width;
  }
}

SlotValues FolderValues::GroupOf(const std::vector<const Folder*>& sources, std::vector<std::string> dirs) const {
  SlotValues group;
  group.dirs = std::move(dirs);
  group.number_widths = 0;
  UniqueList words(group.words), exts(group.exts);
  for (const Folder* folder : sources) {
    for (const std::string& word : folder->words) words.Add(word);
    for (const std::string& ext : folder->exts) exts.Add(ext);
    group.number_widths |= folder->number_widths;
    group.listed += folder->listed;
  }
  for (const std::string& word : extra_words_)
    if (!word.empty()) words.Add(word);
  for (const std::string& ext : content_exts_) exts.Add(ext);
  return group;
}

std::vector<SlotValues> FolderValues::FolderGroups() const {
  std::vector<SlotValues> groups;
  groups.reserve(folders_.size());
  for (const Folder& folder : folders_) groups.push_back(GroupOf({&folder}, {folder.name}));
  return groups;
}

bool FolderValues::FolderGroup(std::string_view folder, SlotValues& group) const {
  auto found = by_key_.find(FoldedText(folder));
  if (found == by_key_.end()) return false;
  const Folder& f = folders_[found->second];
  group = GroupOf({&f}, {f.name});
  return true;
}

bool FolderValues::NearbyGroup(std::string_view folder, SlotValues& group) const {
  auto found = by_key_.find(FoldedText(folder));
  if (found == by_key_.end()) return false;
  const std::string parent = FoldedText(ParentFolder(folders_[found->second].name, style_));
  std::vector<const Folder*> sources;
  for (const Folder& f : folders_)
    if (FoldedText(ParentFolder(f.name, style_)) == parent) sources.push_back(&f);
  auto own = by_key_.find(parent);
  if (own != by_key_.end() && !parent.empty()) sources.push_back(&folders_[own->second]);
  group = GroupOf(sources, {folders_[found->second].name});
  return true;
}

std::vector<SlotValues> FolderValues::NearbyGroups() const {
  struct Family {
    std::vector<const Folder*> sources;
    std::vector<std::string> dirs;
  };
  std::vector<Family> families;
  std::unordered_map<std::string, std::size_t> by_parent;
  for (const Folder& folder : folders_) {
    auto [at, added] = by_parent.emplace(FoldedText(ParentFolder(folder.name, style_)), families.size());
    if (added) families.emplace_back();
    families[at->second].sources.push_back(&folder);
    families[at->second].dirs.push_back(folder.name);
  }
  std::vector<SlotValues> groups;
  groups.reserve(families.size());
  for (auto& [parent, index] : by_parent) {
    auto own = by_key_.find(parent);
    // The top folder is a child of itself: its values are in its family already.
    if (own != by_key_.end() && !parent.empty()) families[index].sources.push_back(&folders_[own->second]);
  }
  for (Family& family : families) groups.push_back(GroupOf(family.sources, std::move(family.dirs)));
  return groups;
}

}  // namespace mv
