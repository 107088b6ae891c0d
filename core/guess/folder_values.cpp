// folder_values.cpp: the words, extensions and number widths of each folder, and the groups
// that the tiers of a search take them in.
#include "core/guess/folder_values.h"

#include <unordered_set>

namespace mv {

std::string_view ParentFolder(std::string_view folder, const PathStyle& style) {
  if (folder.empty()) return folder;
  // A folder ends in its separator; without that byte its last part reads as a file name, so
  // SplitName's folder is the parent: "a\b\c\" is cut to "a\b\c", whose folder is "a\b\".
  return SplitName(folder.substr(0, folder.size() - 1), style).folder;
}

FolderValues::FolderValues(const NameList& names, const std::vector<std::string>& extra_words,
                           const std::vector<std::string>& content_exts, const PathStyle& style)
    : style_(style), extra_words_(extra_words), content_exts_(content_exts) {
  whole_ = DeriveSlotValues(names, extra_words, content_exts, style);
  // Both run beside folders_, a set for each folder at the same index. They hold folded text, so a
  // word met in two letter cases is kept once, as first spelled.
  std::vector<std::unordered_set<std::string>> seen_words, seen_exts;
  for (std::string_view name : ListedNames(names)) {
    const NameParts parts = SplitName(name, style);
    // folders_.size() is the index that the push_back below gives a new folder; for a known one
    // emplace changes nothing and at holds its old index.
    auto [at, added] = by_key_.emplace(FoldedText(parts.folder), folders_.size());
    if (added) {
      folders_.push_back({std::string(parts.folder), {}, {}, 0, 0, 0});
      seen_words.emplace_back();
      seen_exts.emplace_back();
    }
    Folder& folder = folders_[at->second];
    ++folder.listed;
    for (const std::string& word : StemWords(parts.stem, style))
      if (seen_words[at->second].insert(FoldedText(word)).second) folder.words.push_back(word);
    if (seen_exts[at->second].insert(FoldedText(parts.ext)).second) folder.exts.emplace_back(parts.ext);
    folder.number_widths |= NumberWidthBit(parts.stem);
  }
  std::unordered_map<std::string, std::size_t> by_parent;
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    // Families are keyed by the folded parent, listed or not: "a\b\" and "a\c\" meet under "a\",
    // while "a\" and "" both fall under the empty parent.
    auto [at, added] = by_parent.emplace(FoldedText(ParentFolder(folders_[i].name, style_)), families_.size());
    if (added) families_.emplace_back();
    families_[at->second].folders.push_back(i);
    folders_[i].family = at->second;
  }
  for (auto& [parent, index] : by_parent) {
    Family& family = families_[index];
    // folders_ no longer grows, so pointers into it stay valid.
    std::vector<const Folder*> sources;
    std::vector<std::string> dirs;
    for (std::size_t i : family.folders) {
      sources.push_back(&folders_[i]);
      dirs.push_back(folders_[i].name);
    }
    // The top folder is a child of itself: its values are in its family already.
    auto own = by_key_.find(parent);
    // A listed parent lends its values but stays out of dirs, as it belongs to its own parent's
    // family. Adding the top folder again would count its listed names twice.
    if (own != by_key_.end() && !parent.empty()) sources.push_back(&folders_[own->second]);
    family.values = GroupOf(sources, std::move(dirs));
  }
}

SlotValues FolderValues::GroupOf(const std::vector<const Folder*>& sources, std::vector<std::string> dirs) const {
  SlotValues group;
  group.dirs = std::move(dirs);
  // Cleared so that only the sources' widths are set.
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

std::optional<std::size_t> FolderValues::FindFolder(std::string_view folder) const {
  auto found = by_key_.find(FoldedText(folder));
  if (found == by_key_.end()) return std::nullopt;
  return found->second;
}

// The index isn't checked: it must be below Folders().
SlotValues FolderValues::FolderGroup(std::size_t folder) const {
  return GroupOf({&folders_[folder]}, {folders_[folder].name});
}

}  // namespace mv
