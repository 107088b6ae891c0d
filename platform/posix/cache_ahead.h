// cache_ahead.h: the files' bytes of a mounted tree, read from the archive, and put into the
// kernel's cache before a program asks for them.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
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
// so that a program reading a folder's files finds them there instead of asking this process
// for each: a round trip between the two that costs many times the copy. The kernel keeps
// bytes only for a file it knows, and it knows a file for sure once a listing with attributes
// has told it of the file and the reader has gone on (the reader's own call made the entries).
// The first read of a file of a folder is when the folder's other small files that the kernel
// knows go in, before that read is answered: a program that lists and reads (tar, cp -r, grep
// -r) reads the rest from the cache, one that only lists (find, ls) costs nothing. A process
// that has read so has its next folders' files put in as its listing of each ends, before it
// asks for any. The kernel may let the bytes go again as it lets go of any cached page; a read
// then asks for them.
//
// What is put in counts against a budget over the mount's life; once spent, nothing more is.
class CacheAhead {
 public:
  // A file of up to this many bytes is put in whole: a reader asks for it in one round trip.
  // A larger one is read as the kernel reads ahead, several reads under way at once.
  static constexpr std::uint64_t kSmallFile = 128 * 1024;
  // The small files of a folder whose bytes lie together (as a folder's do in an archive
  // packed from a tree) are read from the archive in one read of up to this many bytes.
  static constexpr std::uint64_t kMostReadAtOnce = 4 * 1024 * 1024;

  CacheAhead(const UnpackTree& tree, const MountedBytes& bytes, std::uint64_t budget);

  // The session to notify, once this process serves it (its threads start here: a fork to
  // the background keeps none); nothing is put in before.
  void Start(fuse_session* session);

  // A page of folder's listing with attributes told the kernel of children.
  void Listed(UnpackTree::NodeId folder, std::span<const UnpackTree::NodeId> children);

  // Before process's read of file is answered: the small files of its folder that the kernel
  // knows and that are not in yet go in, several at once, each once at most.
  void BeforeRead(UnpackTree::NodeId file, std::int64_t process);

  // Before process is told that its listing of folder has ended: for a process that has read
  // files, the small files of folder go in as for a read.
  void ListingEnds(UnpackTree::NodeId folder, std::int64_t process);

 private:
  // What a folder's listings have told the kernel of, and how much of it was put in.
  struct Folder {
    std::uint64_t listed = 0;  // children told of with attributes
    std::uint64_t looked = 0;  // listed when its children were last looked through
  };

  // Puts in the small files of folder that the kernel knows and that are not in yet, when
  // listings have told it of more of them since the last time.
  void FilesOf(UnpackTree::NodeId folder);
  // Puts in the small files among nodes that the kernel knows and that are not in yet.
  void SmallFiles(std::span<const UnpackTree::NodeId> nodes);
  // Takes count bytes of the budget; false when fewer are left.
  bool Spend(std::uint64_t count);
  // Puts file into the cache, its bytes at bytes (read from the archive when null); gives
  // back to the budget, and to a later try, what was not put in.
  void Store(UnpackTree::NodeId file, const std::byte* bytes);

  const UnpackTree& tree_;
  const MountedBytes& bytes_;
  fuse_session* session_ = nullptr;
  std::atomic<std::uint64_t> left_;
  // A bit for each node: told of with attributes; its bytes are in, or are being put in.
  std::unique_ptr<std::atomic<std::uint64_t>[]> known_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> claimed_;
  std::mutex mutex_;  // of folders_ and readers_
  std::unordered_map<UnpackTree::NodeId, Folder> folders_;
  // The processes that have read files lately, the latest few; -1 in a slot not used yet.
  std::array<std::int64_t, 16> readers_;
  std::size_t next_reader_ = 0;
  std::unique_ptr<WorkerPool> pool_;
};

}  // namespace mv
