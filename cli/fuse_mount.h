// fuse_mount.h: the tree of an unpack as a read-only FUSE file system (Linux only).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "file_system.h"
#include "unpack_tree.h"

namespace mv::cli {

struct MountSource {
  const UnpackTree& tree;
  ReadableFile& archive;
  struct stat archive_stat;  // its size bounds every read; its times and owner are every node's
  std::string archive_path;  // for the mount table
};

// Mounts source at mountpoint (an empty folder), says so on stderr, and serves it until it is
// unmounted (fusermount3 -u, or SIGINT, SIGTERM or SIGHUP), then returns 0. In the background
// the calling process instead exits 0 as soon as the mount stands, and a detached child serves
// it. Throws the mount error with nothing mounted.
int ServeMount(const MountSource& source, const std::string& mountpoint, bool foreground);

}  // namespace mv::cli
