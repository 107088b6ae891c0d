// list_archive.h: the entries of an archive with their Names, in table order, without writing anything.
#pragma once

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

}  // namespace mv
