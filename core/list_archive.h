// list_archive.h: the entries of an archive with their Names, in table order, without writing anything.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "core/archive.h"
#include "core/file_system.h"
#include "core/name_base.h"

namespace mv {

// Calls each(entry, name) for every entry in table order without writing anything; an
// invalid or cut-short archive gives kInvalid before the first call.
ArchiveStatus ListArchive(const std::string& archive_path, const NameBase& names, FileSystem& fs,
                          const std::function<void(const ArchiveEntry&, const std::string&)>& each);
// The same over an archive that is open already.
ArchiveStatus ListArchive(ReadableFile& archive, const NameBase& names,
                          const std::function<void(const ArchiveEntry&, const std::string&)>& each);

// The records are listed in blocks of this many, and a block's lookups run on several threads
// while the calls for the block before are made.
inline constexpr std::size_t kListBlock = 16384;
// A slot for what is made of each entry of the two blocks under way: entries k and k + kListSlots
// of the table share one.
inline constexpr std::size_t kListSlots = 2 * kListBlock;

// The listing for a caller with more to do for each entry than the lookup of its Name, done in
// two steps: prepare(slot, entry, name) on the lookup threads, for every entry of a block at
// once, then each(slot, entry) on this thread in table order. Slots
// are the caller's: what prepare leaves in one stays there until each has been called for it.
// Before each is called for the first entry of a block, prepare has been called for them all.
ArchiveStatus ListArchive(ReadableFile& archive, const NameBase& names,
                          const std::function<void(std::size_t slot, const ArchiveEntry&, const std::string& name)>& prepare,
                          const std::function<void(std::size_t slot, const ArchiveEntry&)>& each);

}  // namespace mv
