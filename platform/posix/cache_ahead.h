// cache_ahead.h: the files' bytes of a mounted tree, read from the archive, and put into the
// kernel's cache before a program asks for them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/file_system.h"
#include "core/unpack_tree.h"
#include "core/worker_pool.h"

struct fuse_session;

namespace mv {

// The bytes of the files of a mounted tree, read from the archive.
class MountedBytes {
 public:
  MountedBytes(const UnpackTree& tree, ReadableFile& archive, std::uint64_t archive_size)
      : tree_(tree), archive_(archive), archive_size_(archive_size) {}

  // Reads count bytes of file from at into buffer: 0 when every one was read, else the error
  // number to answer the read with. A range that runs past the end of the archive as it was
  // when mounted, or a read that comes back short, is EIO, so that no short or stale bytes
  // pass for the file's; so is one that the system fails (the reader's file is what cannot be
  // read, whatever the system's reason for the archive).
  int Read(UnpackTree::NodeId file, std::uint64_t at, std::uint64_t count, std::vector<std::byte>& buffer) const;
  // The same for the archive's range [position, position + count).
  int ReadRange(std::uint64_t position, std::uint64_t count, std::vector<std::byte>& buffer) const;

 private:
  const UnpackTree& tree_;
  ReadableFile& archive_;
  std::uint64_t archive_size_;
};

// Puts small files' bytes into the kernel's cache ahead of their reads (FUSE's notify_store),
// so that a program reading the tree finds them there instead of asking this process for each
// file: a round trip between the two that costs many times the copy. The kernel keeps bytes
// only for a file it knows (one it has been told of by a lookup or a listing), and may let them
// go again as it lets go of any cached page; a read then asks for them as usual.
//
// What is put in counts against a budget over the mount's life; once spent, nothing more is.
class CacheAhead {
 public:
  // A file of up to this many bytes is put in whole: a reader asks for it in one round trip.
  // A larger one is read as the kernel reads ahead, several reads under way at once.
  static constexpr std::uint64_t kSmallFile = 128 * 1024;
  // The small files of a listing whose bytes lie together (as a folder's do in an archive
  // packed from a tree) are read from the archive in one read of up to this many bytes.
  static constexpr std::uint64_t kMostReadAtOnce = 4 * 1024 * 1024;

  CacheAhead(const UnpackTree& tree, const MountedBytes& bytes, std::uint64_t budget);

  // The session to notify, once this process serves it (its threads start here: a fork to
  // the background keeps none); nothing is put in before.
  void Start(fuse_session* session);

  // Puts in the small files among nodes, which the kernel knows: each once at most, several
  // at once, and returns when they are in.
  void SmallFiles(std::span<const UnpackTree::NodeId> nodes);

 private:
  // Takes count bytes of the budget; false when fewer are left.
  bool Spend(std::uint64_t count);
  // Puts file into the cache, its bytes at bytes (read from the archive when null); gives
  // back to the budget what was not put in.
  void Store(UnpackTree::NodeId file, const std::byte* bytes);

  const UnpackTree& tree_;
  const MountedBytes& bytes_;
  fuse_session* session_ = nullptr;
  std::atomic<std::uint64_t> left_;
  // A bit for each node: its bytes have been put in, or are being.
  std::unique_ptr<std::atomic<std::uint64_t>[]> claimed_;
  std::unique_ptr<WorkerPool> pool_;
};

}  // namespace mv
