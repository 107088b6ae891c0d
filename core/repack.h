// repack.h: an archive rebuilt from an unpacked folder: changed files replace their entries, the
// table stays; and an archive made from a folder (mvdat create).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/file_system.h"
#include "core/name_base.h"
#include "core/name_encoding.h"

namespace mv {

// What a long repack or create tells as it goes: the entries compared with their files (repack),
// then the bytes of the new archive written. Called often: a view draws what it has time for.
struct RepackProgress {
  std::function<void(std::uint64_t entries, std::uint64_t count)> compared;
  std::function<void(std::uint64_t bytes, std::uint64_t total)> written;
};

struct RepackRequest {
  std::string original_path;
  // The folder that the archive was unpacked into: a file at an entry's target path
  // (the unpack's rule, with this folder as the output folder) gives that entry's bytes.
  std::string folder;
  // May be the original itself: it is replaced only once the new archive is complete.
  std::string new_path;
  // Files of the folder that no entry names become new entries behind the old ones.
  bool add_unnamed = false;
  // The code page of the Names when the files are named in the user's encoding (--name-encoding;
  // the Names of the list are converted already): the files added are named in it.
  const NameEncoding* encoding = nullptr;
  RepackProgress progress = {};
};

// An archive made from a folder: every plain file below it under its path with "\" between
// folders ("__Unknown\XXXXXXXX" under the hash XXXXXXXX), the table in hash order and the data
// in the order of the Names, as a packer writes them.
struct CreateRequest {
  std::string folder;
  std::string new_path;
  const NameEncoding* encoding = nullptr;  // as RepackRequest's
  RepackProgress progress = {};
};

struct RepackSummary {
  std::uint64_t kept = 0;      // the original bytes, or a file that holds exactly them
  std::uint64_t replaced = 0;  // a file whose bytes differ
  std::uint64_t added = 0;
  std::uint64_t bytes_written = 0;  // the size of the new archive
};

// A file of the folder that no entry names, by its path below the folder with "\" between
// folders: the Name it would be added under.
struct UnnamedFile {
  std::string name;
  std::uint32_t hash = 0;
  // Set when an entry already has the file's hash: an added entry would never be found
  // by that hash, so the file is not added.
  bool hash_taken = false;
};

// What the new archive holds, worked out and checked before anything is written.
struct RepackPlan {
  std::uint32_t alignment = 1;
  std::vector<ArchiveEntry> entries;  // the new table: the old order and hashes, then the added files

  // A run of bytes of the new archive's data, in the order they are written.
  struct Piece {
    std::uint64_t offset = 0;  // in the new archive
    std::uint64_t size = 0;
    std::uint64_t original_offset = 0;  // where the bytes lie in the original, when file is kFromOriginal
    std::size_t file = 0;               // index into files
  };
  static constexpr std::size_t kFromOriginal = static_cast<std::size_t>(-1);
  std::vector<Piece> pieces;
  std::vector<std::string> files;  // full paths of the files read from the folder

  std::vector<UnnamedFile> unnamed;  // files of the folder that are not in the new archive
  // The Names of the added entries in the order of their data, as the table's hashes were made
  // from them (in the code page with an encoding): the lines a name list needs to find them. An
  // entry added under "__Unknown\XXXXXXXX" has none, as its Name is not known.
  std::vector<std::string> added_names;
  // Links and special files (pipes, devices, sockets) below the folder, by their path below
  // it with "\" between folders: never read, neither for an entry nor to be added.
  struct NotRead {
    std::string name;
    bool link = false;
  };
  std::vector<NotRead> not_read;
  // Entries whose Name has no file name in the user's encoding: no file can stand at their place,
  // so they keep their bytes.
  struct NotConverted {
    std::uint64_t index = 0;  // 1 for the first entry of the table
    std::string name;
    std::string why;
  };
  std::vector<NotConverted> not_converted;
  // Below the folder, by their path with "\" between folders: folders that hold nothing (an
  // archive holds files only), and files whose own name holds "\", which a Name reads between
  // folders: neither is stored.
  std::vector<std::string> empty_folders;
  std::vector<std::string> backslashed;
  RepackSummary summary;
  // The folder, held from the plan on for as long as the plan is kept: its files are listed,
  // compared and read from the held folder, never through a link.
  std::shared_ptr<const HeldFolder> folder;
};

// The largest power of two up to 64 KiB that divides the offset of every non-empty entry;
// 1 when there is none.
std::uint32_t ArchiveAlignment(std::span<const ArchiveEntry> entries);

// Reads the original's table, finds each entry's file in the folder and lays the new archive
// out: header, table, then the data in table order, each run starting at a multiple of the
// original's alignment. Entries that shared one range and keep their bytes still share one
// copy. Throws Error when the original is invalid or cut short, a kept range reaches past
// its end, or the new archive would break the format's limits.
RepackPlan PlanRepack(ReadableFile& original, const RepackRequest& request, const NameBase& names, FileSystem& fs);

// Writes the plan under a temporary name beside new_path, releases the original, and only
// then puts the new archive in place. On any failure new_path and the original are as they were.
// original may be none where no piece comes from it (create).
void WriteRepack(std::unique_ptr<ReadableFile> original, const RepackPlan& plan, FileSystem& fs,
                 const std::string& new_path, const RepackProgress& progress = {});

// Opens the original, plans and writes.
RepackPlan Repack(const RepackRequest& request, const NameBase& names, FileSystem& fs);

// The plan of an archive made from a folder, and the plan planned and written; the plan's
// "added" are the files stored. Throws as PlanRepack does, and for a file that has no Name in
// the code page.
RepackPlan PlanCreate(const CreateRequest& request, FileSystem& fs);
RepackPlan Create(const CreateRequest& request, FileSystem& fs);

}  // namespace mv
