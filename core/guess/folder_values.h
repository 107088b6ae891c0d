// folder_values.h: the slot values of each folder of a name list, of its family and of the
// whole list: the names of a folder are built mostly from that folder's own words, numbering
// and extensions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/name_list.h"
#include "core/guess/slot_values.h"

namespace mv {

// The folder that holds a folder: "a\b\" for "a\b\c\", "" for "a\" and for "".
std::string_view ParentFolder(std::string_view folder, const PathStyle& style);

class FolderValues {
 public:
  // extra_words and content_exts join every group: they are the user's and the content's.
  FolderValues(const NameList& names, const std::vector<std::string>& extra_words,
               const std::vector<std::string>& content_exts, const PathStyle& style);

  const PathStyle& Style() const { return style_; }

  // The whole list: every folder, word and extension, and the number widths of every folder.
  const SlotValues& Whole() const { return whole_; }

  // The listed folders, in first-seen order.
  std::size_t Folders() const { return folders_.size(); }
  const std::string& FolderName(std::size_t folder) const { return folders_[folder].name; }
  std::size_t Listed(std::size_t folder) const { return folders_[folder].listed; }
  std::uint32_t NumberWidths(std::size_t folder) const { return folders_[folder].number_widths; }
  // A listed folder, letter case aside.
  std::optional<std::size_t> FindFolder(std::string_view folder) const;

  // A folder as the only {dir}, with the words, extensions and number widths of its own names.
  SlotValues FolderGroup(std::size_t folder) const;

  // A family: the listed subfolders of one parent as {dir} (the names straight in the top folder
  // count as a subfolder of it), with the values of the parent and of all of them, so that a
  // folder takes its parent's and siblings' values. In the order of their first folders.
  std::size_t Families() const { return families_.size(); }
  std::size_t FamilyOf(std::size_t folder) const { return folders_[folder].family; }
  const std::vector<std::size_t>& FamilyFolders(std::size_t family) const { return families_[family].folders; }
  const SlotValues& FamilyGroup(std::size_t family) const { return families_[family].values; }

 private:
  struct Folder {
    std::string name;
    std::vector<std::string> words;
    std::vector<std::string> exts;
    std::uint32_t number_widths = 0;
    std::size_t listed = 0;
    std::size_t family = 0;
  };
  struct Family {
    std::vector<std::size_t> folders;
    SlotValues values;
  };

  SlotValues GroupOf(const std::vector<const Folder*>& sources, std::vector<std::string> dirs) const;

  std::vector<Folder> folders_;                           // first-seen order
  std::unordered_map<std::string, std::size_t> by_key_;  // folded name -> folders_ index
  std::vector<Family> families_;
  PathStyle style_;
  std::vector<std::string> extra_words_;
  std::vector<std::string> content_exts_;
  SlotValues whole_;
};

}  // namespace mv
