// targets.h: the hashes that a search looks for: the entries of archives that no listed name resolves.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/guess/evidence.h"
#include "core/file_system.h"
#include "core/name_base.h"

namespace mv {

struct GuessTargets {
  std::vector<std::uint32_t> hashes;              // distinct, in the order first met
  std::map<std::uint32_t, ContentKind> contents;  // what the first entry of each hash holds
  std::vector<std::string> content_exts;          // the extensions that those contents call for
  std::uint64_t entries = 0;                      // entries read, resolved or not
  // For the targets whose neighbours by offset lie in a path order (OrderOf, FolderLettersOf):
  // the known entries beside each.
  std::map<std::uint32_t, Neighbours> neighbours;
};

// Reads every entry of every archive. Entries that the list resolves teach profile which
// content their extensions carry (a few per extension); the others are the targets, with their
// neighbours where the archive's data, or the neighbours' folder, is in a path order. Throws
// Error naming the archive when one is not a valid archive.
GuessTargets CollectTargets(FileSystem& fs, const std::vector<std::string>& archives, const NameBase& names,
                            ListProfile& profile);

}  // namespace mv
