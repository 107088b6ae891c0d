// unpack.h: the unpack command, one loop over an archive that both the window and mvdat drive.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/archive.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/name_base.h"
#include "core/unpack_view.h"

namespace mv {

// The last line of an unpack under policy: what it wrote, replaced and skipped, or in a dry
// run would, and into which folder once the archive could be read.
std::string UnpackSummaryLine(const UnpackSummary& summary, const WritePolicy& policy);

struct UnpackRequest;

// The hints that follow an unpack: where the system refused its output folder beside the archive
// (no permission, a read-only file system) before a file was written there, that another may be
// named; and of the entries that an earlier entry's Name kept from being written.
std::optional<std::string> OutputFolderHint(const Error& error, const UnpackRequest& request,
                                            const UnpackSummary& summary, const PathStyle& style);
std::optional<std::string> SharedNameHint(const UnpackSummary& summary, std::string_view archive);

struct UnpackRequest {
  std::string archive_path;
  // The folder to unpack into; empty for the one named after the archive, beside it.
  std::string output_root;
  // When set, only entries whose Name it accepts are listed and written.
  std::function<bool(std::string_view name)> include;
  // How many entries are written at once; 0 for what the file system suits. The results
  // are those of writing them one after another, whatever the number.
  unsigned writers = 0;
  WritePolicy policy = {};
};

// Lists every entry of the archive and writes it under OutputRoot unless a file already
// stands there. An invalid or cut-short archive is reported through the view and writes
// nothing; any other failure leaves as Error after the failing entry's row is shown.
ArchiveStatus RunUnpack(const UnpackRequest& request, const NameBase& names, FileSystem& fs, UnpackView& view,
                        UnpackSummary& summary);

}  // namespace mv
