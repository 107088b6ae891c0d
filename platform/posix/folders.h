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

// Whether this process resolves a path beneath a folder in one call (openat2 with
// RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS): asked of the system at the first walk. A kernel
// before 5.6 has no such call, and a container's seccomp filter may refuse it (ENOSYS, EPERM).
bool OpensBeneath();

// The walk's part of POSIX: a folder path opened by openat2 where the system has it, else a
// level opened with O_NOFOLLOW from its parent's descriptor; the bytes of a path as its key.
struct PosixLevels {
  using Handle = FileDescriptor;
  using Code = int;
  static constexpr Code kInvalidName = EINVAL;
  static Code Open(const FileDescriptor& parent, std::string_view name, FileDescriptor& opened);
  static bool OpenBeneath(const FileDescriptor& root, std::string_view folder, FileDescriptor& opened, Code& error);
  static std::string_view Key(std::string_view folder, const PathStyle&) { return folder; }
};

using PosixFolderWalker = FolderWalker<PosixLevels>;
using SharedFolder = PosixFolderWalker::Shared;
using Place = PosixFolderWalker::Place;

// How many folder handles a walk keeps: half of what this process may open now, so that the
// rest stays for its files and for its host (the Python module runs inside another program).
// mvdat raises its limit at start (RaiseOpenFileLimit), so that every folder of a run is kept.
std::size_t KeptFoldersBound();

}  // namespace mv
