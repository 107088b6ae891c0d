// name_order.h: the orders a packer may write an archive's data in, and which of them the
// known names of an archive, or of one folder of it, follow.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "core/paths.h"

namespace mv {

// An order of Names. Letters: byte by byte, with a to z read as A to Z (as the hash reads
// them), or with A to Z read as a to z (so "_" sorts before the letters). Folders: the whole
// text at once, component by component (a separator before any other byte), or component by
// component with the files of a folder before its subfolders.
struct NameOrder {
  enum class Letters { kUpper, kBytes, kLower } letters = Letters::kUpper;
  enum class Folders { kWholeText, kComponents, kFilesFirst } folders = Folders::kWholeText;
  bool operator==(const NameOrder&) const = default;
};

// The orders tried, the likeliest first.
const std::vector<NameOrder>& KnownNameOrders();

// a sorts before b in order.
bool NameLess(std::string_view a, std::string_view b, const NameOrder& order, const PathStyle& style);

// The first of KnownNameOrders that names (taken by offset) follow: all but a tenth of the pairs
// that follow one another ascend in it, and there are two pairs at least.
std::optional<NameOrder> OrderOf(const std::vector<std::string_view>& names, const PathStyle& style);

// The same for the names of one folder, which may lie among others: their file parts ascend
// in a letters' order (pairs as OrderOf counts them, one at least), and they lie together, in
// runs of two names or more on average among all the known names by offset. runs: how many
// runs of the folder's names there are.
std::optional<NameOrder::Letters> FolderLettersOf(const std::vector<std::string_view>& files, std::size_t runs);

}  // namespace mv
