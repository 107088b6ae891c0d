// folder_values.h: the slot values of each folder of a name list, of its neighbourhood and of
// the whole list: the names of a folder are built mostly from that folder's own words,
// numbering and extensions.
#pragma once

#include <cstdint>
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

  // The whole list: every folder, word, extension and number.
  const SlotValues& Whole() const { return whole_; }

  // One group a listed folder, in first-seen order: the folder as the only {dir}, with the
  // words, extensions and number widths of its own names.
  std::vector<SlotValues> FolderGroups() const;

  // FolderGroups' group of one folder (letter case aside); false when no listed name is in it.
  bool FolderGroup(std::string_view folder, SlotValues& group) const;

  // The group of NearbyGroups that holds a folder, with that folder as the only {dir}.
  bool NearbyGroup(std::string_view folder, SlotValues& group) const;

  // One group a parent folder: its listed subfolders as {dir}, with the values of the parent
  // and of all those subfolders, so that a folder takes its parent's and siblings' values.
  // The names straight in the top folder ("") count as a subfolder of it.
  std::vector<SlotValues> NearbyGroups() const;

 private:
  struct Folder {
    std::string name;
    std::vector<std::string> words;
    std::vector<std::string> exts;
    std::uint32_t number_widths = 0;
    std::size_t listed = 0;
  };

  SlotValues GroupOf(const std::vector<const Folder*>& sources, std::vector<std::string> dirs) const;

  std::vector<Folder> folders_;                           // first-seen order
  std::unordered_map<std::string, std::size_t> by_key_;  // folded name -> folders_ index
  PathStyle style_;
  std::vector<std::string> extra_words_;
  std::vector<std::string> content_exts_;
  SlotValues whole_;
};

}  // namespace mv
