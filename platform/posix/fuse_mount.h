// fuse_mount.h: the tree of an unpack as a read-only folder through FUSE 3 (Linux only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/file_system.h"
#include "core/unpack_tree.h"

namespace mv {

struct MountSource {
  const UnpackTree& tree;
  ReadableFile& archive;      // every read of a file is a read of it
  std::string archive_path;  // its owner and times are every node's; it names the mount
  std::uint64_t cache_ahead;  // the most bytes put into the kernel's cache before they are read
};

// The bytes of small files that a mount puts into the kernel's cache ahead of their reads when
// no other budget is asked for: 1 GiB, or an eighth of the memory where that is less.
std::uint64_t DefaultCacheAhead();

// The folder that a mount at mountpoint goes on: mountpoint resolved once (it may be a link),
// which the mount's messages name, as its unmount takes it. Throws the error that would stop
// the mount before anything is mounted: no folder there, a folder that is not empty (what
// stands in it would be hidden), no /dev/fuse.
std::string CheckMountPoint(const std::string& mountpoint);

// Mounts source at mountpoint, says so on stderr, and serves it until it is unmounted
// (fusermount3 -u, or SIGINT, SIGTERM or SIGHUP), then returns 0 (1 when serving failed). In
// the background the calling process instead exits 0 as soon as the mount stands, and a
// detached child serves it. Throws the mount error with nothing mounted.
int ServeMount(const MountSource& source, const std::string& mountpoint, bool foreground);

}  // namespace mv
