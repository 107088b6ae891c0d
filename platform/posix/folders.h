// posix/folders.h: opening one level of a held output folder with openat, never through a link.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/paths.h"
#include "platform/folder_walker.h"
#include "platform/posix/handles.h"

namespace mv {

// Opens the one folder name in parent without following a link; -1 with errno when it is
// not a folder (ELOOP for a link) or cannot be opened.
int OpenFolderLevel(int parent, const char* name);

// The walk's part of POSIX: a level opened with O_NOFOLLOW from its parent's descriptor, the
// bytes of a path as its key.
struct PosixLevels {
  using Handle = FileDescriptor;
  using Code = int;
  static constexpr Code kInvalidName = EINVAL;
  static Code Open(const FileDescriptor& parent, std::string_view name, FileDescriptor& opened);
  static std::string Key(std::string_view folder, const PathStyle&) { return std::string(folder); }
};

using PosixFolderWalker = FolderWalker<PosixLevels>;
using SharedFolder = PosixFolderWalker::Shared;
using Place = PosixFolderWalker::Place;

// Folder handles kept open at most: far below the usual limit of 1,024 open files, and
// enough for the folders that the entries of an archive go to in turn.
inline constexpr std::size_t kCachedFolders = 64;

}  // namespace mv
