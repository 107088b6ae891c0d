// cache_ahead.cpp: reading files' bytes from the archive, and putting them into the kernel's cache.
#define FUSE_USE_VERSION 312
#include "platform/posix/cache_ahead.h"

#include <fuse_lowlevel.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "core/error.h"

namespace mv {

namespace {

// The pool's threads beside the one that answers the listing: a quarter of the cores, for the
// reader and the other requests keep theirs, and no more than this many.
constexpr unsigned kMostThreads = 3;

using Bits = std::unique_ptr<std::atomic<std::uint64_t>[]>;

Bits NewBits(std::size_t count) { return Bits(new std::atomic<std::uint64_t>[count / 64 + 1]()); }

std::uint64_t BitOf(UnpackTree::NodeId node) { return std::uint64_t{1} << (node % 64); }

bool Has(const Bits& bits, UnpackTree::NodeId node) {
  return (bits[node / 64].load(std::memory_order_relaxed) & BitOf(node)) != 0;
}

// Sets node's bit; true when this call set it.
bool Take(const Bits& bits, UnpackTree::NodeId node) {
  return (bits[node / 64].fetch_or(BitOf(node), std::memory_order_relaxed) & BitOf(node)) == 0;
}

}  // namespace

int MountedBytes::Read(UnpackTree::NodeId file, std::uint64_t at, std::uint64_t count,
                       std::vector<std::byte>& buffer) const {
  return ReadRange(std::uint64_t{tree_.Offset(file)} + at, count, buffer);
}

int MountedBytes::ReadRange(std::uint64_t position, std::uint64_t count, std::vector<std::byte>& buffer) const {
  if (position + count > archive_size_) return EIO;
  buffer.resize(count);
  try {
    return archive_.ReadAt(position, buffer) == count ? 0 : EIO;
  } catch (const Error& e) {
    return e.kind() == ErrorKind::kRead ? EIO : EPROTO;
  }
}

CacheAhead::CacheAhead(const UnpackTree& tree, const MountedBytes& bytes, std::uint64_t budget)
    : tree_(tree), bytes_(bytes), left_(budget), known_(NewBits(tree.size())), claimed_(NewBits(tree.size())) {
  readers_.fill(-1);
}

void CacheAhead::Start(fuse_session* session) {
  session_ = session;
  // The pool's threads take no signal: the one that ends the mount has to land on a thread of
  // FUSE's own, which it wakes from its wait for the next request.
  sigset_t all;
  sigset_t before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  pool_ = std::make_unique<WorkerPool>(std::min(std::thread::hardware_concurrency() / 4, kMostThreads));
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void CacheAhead::Listed(UnpackTree::NodeId folder, std::span<const UnpackTree::NodeId> children) {
  if (children.empty()) return;
  for (const UnpackTree::NodeId child : children) Take(known_, child);
  std::lock_guard lock(mutex_);
  folders_[folder].listed += children.size();
}

void CacheAhead::BeforeRead(UnpackTree::NodeId file, std::int64_t process) {
  if (session_ == nullptr || left_.load(std::memory_order_relaxed) == 0) return;
  // The bytes of file itself come with this read.
  Take(claimed_, file);
  {
    std::lock_guard lock(mutex_);
    if (std::find(readers_.begin(), readers_.end(), process) == readers_.end()) {
      readers_[next_reader_] = process;
      next_reader_ = (next_reader_ + 1) % readers_.size();
    }
  }
  FilesOf(tree_.Parent(file));
}

void CacheAhead::ListingEnds(UnpackTree::NodeId folder, std::int64_t process) {
  if (session_ == nullptr || left_.load(std::memory_order_relaxed) == 0) return;
  {
    std::lock_guard lock(mutex_);
    if (std::find(readers_.begin(), readers_.end(), process) == readers_.end()) return;
  }
  FilesOf(folder);
}

void CacheAhead::FilesOf(UnpackTree::NodeId folder) {
  {
    // The folder's children are looked through again only when listings have told the kernel
    // of more of them since the last time.
    std::lock_guard lock(mutex_);
    const auto it = folders_.find(folder);
    if (it == folders_.end() || it->second.looked == it->second.listed) return;
    it->second.looked = it->second.listed;
  }
  SmallFiles(tree_.Children(folder));
}

bool CacheAhead::Spend(std::uint64_t count) {
  std::uint64_t left = left_.load(std::memory_order_relaxed);
  do {
    if (left < count) return false;
  } while (!left_.compare_exchange_weak(left, left - count, std::memory_order_relaxed));
  return true;
}

void CacheAhead::Store(UnpackTree::NodeId file, const std::byte* bytes) {
  const std::uint64_t size = tree_.Size(file);
  bool stored = Spend(size);
  if (!stored) return;
  thread_local std::vector<std::byte> buffer;
  stored = bytes != nullptr || bytes_.Read(file, 0, size, buffer) == 0;
  if (stored) {
    fuse_bufvec vector = FUSE_BUFVEC_INIT(size);
    vector.buf[0].mem = const_cast<std::byte*>(bytes != nullptr ? bytes : buffer.data());
    // The kernel refuses a file it no longer knows (it let it go since).
    stored = fuse_lowlevel_notify_store(session_, file + 1, 0, &vector, FUSE_BUF_NO_SPLICE) == 0;
  }
  if (stored) return;
  left_.fetch_add(size, std::memory_order_relaxed);
  claimed_[file / 64].fetch_and(~BitOf(file), std::memory_order_relaxed);
}

void CacheAhead::SmallFiles(std::span<const UnpackTree::NodeId> nodes) {
  thread_local std::vector<UnpackTree::NodeId> files;
  files.clear();
  std::uint64_t first = ~std::uint64_t{0};
  std::uint64_t end = 0;
  std::uint64_t total = 0;
  for (const UnpackTree::NodeId node : nodes) {
    if (tree_.IsFolder(node) || !Has(known_, node)) continue;
    const std::uint64_t size = tree_.Size(node);
    if (size == 0 || size > kSmallFile || !Take(claimed_, node)) continue;
    files.push_back(node);
    first = std::min<std::uint64_t>(first, tree_.Offset(node));
    end = std::max(end, std::uint64_t{tree_.Offset(node)} + size);
    total += size;
  }
  if (files.empty()) return;
  // Files that lie together are read at once; else (or when that read fails: some may lie
  // past the end of the archive) each is read on its own.
  thread_local std::vector<std::byte> together;
  const bool read_together = end - first <= std::min(2 * total, kMostReadAtOnce) &&
                             bytes_.ReadRange(first, end - first, together) == 0;
  // One part a file, so that a thread that falls behind holds up one file and not a share.
  // files and together are this thread's: the parts that run on others see them through these.
  const std::vector<UnpackTree::NodeId>& mine = files;
  const std::byte* const read = read_together ? together.data() : nullptr;
  pool_->Run(mine.size(), [this, &mine, read, first](std::size_t part) {
    Store(mine[part], read != nullptr ? read + (tree_.Offset(mine[part]) - first) : nullptr);
  });
}

}  // namespace mv
