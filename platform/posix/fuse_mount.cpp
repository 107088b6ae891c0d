// fuse_mount.cpp: FUSE's low-level calls answered from an unpack tree and reads of the archive.
#define FUSE_USE_VERSION 312
#include "platform/posix/fuse_mount.h"

#include <dirent.h>
#include <fuse_lowlevel.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/messages.h"
#include "platform/posix/cache_ahead.h"
#include "platform/posix/errors.h"

namespace mv {
namespace {

// Nothing in the tree ever changes, so the kernel may keep names and attributes as long as
// it likes.
constexpr double kCacheSeconds = 86400.0;
constexpr unsigned kMostThreads = 16;

using NodeId = UnpackTree::NodeId;

// What the calls are answered from: the tree, the archive, and the archive's state at mount time.
struct Served {
  Served(const MountSource& source, const struct stat& archive_stat)
      : source(source),
        archive_stat(archive_stat),
        bytes(source.tree, source.archive, static_cast<std::uint64_t>(archive_stat.st_size)),
        ahead(source.tree, bytes, source.cache_ahead) {}
  const MountSource& source;
  struct stat archive_stat;
  MountedBytes bytes;  // the archive's size at mount time bounds every read
  CacheAhead ahead;
};

Served& ServedOf(fuse_req_t req) { return *static_cast<Served*>(fuse_req_userdata(req)); }

// Node n is inode n + 1, so that the folder itself is FUSE's root inode 1.
bool NodeOf(const Served& served, fuse_ino_t ino, NodeId& node) {
  if (ino == 0 || ino > served.source.tree.size()) return false;
  node = static_cast<NodeId>(ino - 1);
  return true;
}

struct stat AttributesOf(const Served& served, NodeId node) {
  const UnpackTree& tree = served.source.tree;
  struct stat st {};
  const struct stat& archive = served.archive_stat;
  st.st_ino = node + 1;
  st.st_uid = archive.st_uid;
  st.st_gid = archive.st_gid;
  st.st_atim = archive.st_atim;
  st.st_mtim = archive.st_mtim;
  st.st_ctim = archive.st_ctim;
  st.st_blksize = 65536;
  if (tree.IsFolder(node)) {
    st.st_mode = S_IFDIR | 0555;
    st.st_nlink = 2 + tree.FolderCount(node);
  } else {
    st.st_mode = S_IFREG | 0444;
    st.st_nlink = 1;
    st.st_size = tree.Size(node);
    st.st_blocks = (st.st_size + 511) / 512;
  }
  return st;
}

fuse_entry_param EntryOf(const Served& served, NodeId node) {
  fuse_entry_param e {};
  e.ino = node + 1;
  e.attr = AttributesOf(served, node);
  e.attr_timeout = kCacheSeconds;
  e.entry_timeout = kCacheSeconds;
  return e;
}

void Lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
  const Served& served = ServedOf(req);
  const UnpackTree& tree = served.source.tree;
  NodeId folder = 0;
  if (!NodeOf(served, parent, folder) || !tree.IsFolder(folder)) {
    fuse_reply_err(req, ENOTDIR);
    return;
  }
  const std::optional<NodeId> found = tree.Find(folder, name);
  if (!found) {
    fuse_entry_param none {};  // inode 0: the kernel remembers that nothing is there
    none.entry_timeout = kCacheSeconds;
    fuse_reply_entry(req, &none);
    return;
  }
  const fuse_entry_param e = EntryOf(served, *found);
  fuse_reply_entry(req, &e);
}

void GetAttributes(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
  const Served& served = ServedOf(req);
  NodeId node = 0;
  if (!NodeOf(served, ino, node)) {
    fuse_reply_err(req, ENOENT);
    return;
  }
  const struct stat st = AttributesOf(served, node);
  fuse_reply_attr(req, &st, kCacheSeconds);
}

// One page of a folder's listing: "." at offset 0, ".." at 1, then child k at 2 + k; each
// entry carries the offset of the one after it.
void ReadFolder(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, bool plus) {
  Served& served = ServedOf(req);
  const UnpackTree& tree = served.source.tree;
  NodeId folder = 0;
  if (!NodeOf(served, ino, folder) || !tree.IsFolder(folder)) {
    fuse_reply_err(req, ENOTDIR);
    return;
  }
  const std::span<const NodeId> children = tree.Children(folder);
  std::vector<char> page(size);
  std::size_t used = 0;
  std::string name;
  const auto start = static_cast<std::size_t>(std::max<off_t>(offset, 0));
  std::size_t k = start;
  for (; k < children.size() + 2; ++k) {
    NodeId node = folder;
    if (k == 0) {
      name = ".";
    } else if (k == 1) {
      name = "..";
      node = tree.Parent(folder);
    } else {
      node = children[k - 2];
      name.assign(tree.Name(node));
    }
    const fuse_entry_param e = EntryOf(served, node);
    const auto next = static_cast<off_t>(k + 1);
    const std::size_t need =
        plus ? fuse_add_direntry_plus(req, page.data() + used, size - used, name.c_str(), &e, next)
             : fuse_add_direntry(req, page.data() + used, size - used, name.c_str(), &e.attr, next);
    if (need > size - used) break;
    used += need;
  }
  // The end of the listing: every entry of it is in the kernel's hands already.
  if (start >= children.size() + 2) served.ahead.ListingEnds(folder, fuse_req_ctx(req)->pid);
  // Told before the reply: the reader's next request, which another thread may serve, may be
  // the listing's end, and it must find this page counted. A file's bytes put in before the
  // kernel has made its entry are refused by it, and that file is read when asked for.
  if (plus) {
    const std::size_t first_child = std::max<std::size_t>(start, 2) - 2;
    const std::size_t end_child = std::max<std::size_t>(k, 2) - 2;
    if (end_child > first_child) served.ahead.Listed(folder, children.subspan(first_child, end_child - first_child));
  }
  fuse_reply_buf(req, page.data(), used);
}

void ReadFolderNames(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*) {
  ReadFolder(req, ino, size, offset, false);
}

void ReadFolderPlus(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*) {
  ReadFolder(req, ino, size, offset, true);
}

// Opening a file or folder asks nothing of this process: the answer would always be the same,
// and without it the kernel neither asks again nor lets go of the pages and listings it holds
// (the cache kept across opens that an open may keep). Opening for writing is refused by the
// read-only mount, a folder or a file opened as the other kind by the kernel.
void OpenWithoutAsking(fuse_req_t req, fuse_ino_t, fuse_file_info*) { fuse_reply_err(req, ENOSYS); }

// The bytes of the file's range, read from the archive. A read that reaches past the end of
// the archive fails whole with EIO, as does one that the system fails or cuts short.
void Read(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*) {
  Served& served = ServedOf(req);
  const UnpackTree& tree = served.source.tree;
  NodeId node = 0;
  if (!NodeOf(served, ino, node) || tree.IsFolder(node) || offset < 0) {
    fuse_reply_err(req, EINVAL);
    return;
  }
  const std::uint64_t file_size = tree.Size(node);
  const auto at = static_cast<std::uint64_t>(offset);
  if (at >= file_size) {
    fuse_reply_buf(req, nullptr, 0);
    return;
  }
  const std::uint64_t count = std::min<std::uint64_t>(size, file_size - at);
  served.ahead.BeforeRead(node, fuse_req_ctx(req)->pid);
  thread_local std::vector<std::byte> buffer;
  if (const int error = served.bytes.Read(node, at, count, buffer); error != 0) {
    fuse_reply_err(req, error);
    return;
  }
  fuse_reply_buf(req, reinterpret_cast<const char*>(buffer.data()), count);
}

void StatFileSystem(fuse_req_t req, fuse_ino_t) {
  const Served& served = ServedOf(req);
  const UnpackTree& tree = served.source.tree;
  struct statvfs st {};
  st.f_bsize = 4096;
  st.f_frsize = 4096;
  st.f_blocks = (static_cast<std::uint64_t>(served.archive_stat.st_size) + 4095) / 4096;
  st.f_files = tree.size();
  st.f_namemax = PathStyle::Posix().longest_component;
  st.f_flag = ST_RDONLY;
  fuse_reply_statfs(req, &st);
}

// A mount option's value with the characters that the option parser reads itself escaped.
std::string OptionValue(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == ',' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

struct Session {
  fuse_session* se = nullptr;
  bool mounted = false;
  bool signals = false;
  ~Session() {
    if (signals) fuse_remove_signal_handlers(se);
    if (mounted) fuse_session_unmount(se);
    if (se != nullptr) fuse_session_destroy(se);
  }
};

}  // namespace

std::uint64_t DefaultCacheAhead() {
  constexpr std::uint64_t kMost = std::uint64_t{1} << 30;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return kMost;
  return std::min(kMost, static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) / 8);
}

std::string CheckMountPoint(const std::string& mountpoint) {
  std::unique_ptr<char, void (*)(void*)> resolved(::realpath(mountpoint.c_str(), nullptr), std::free);
  if (!resolved) throw MountPointError(mountpoint, ErrnoCode(errno));
  struct stat st {};
  if (::stat(resolved.get(), &st) != 0) throw MountPointError(mountpoint, ErrnoCode(errno));
  if (!S_ISDIR(st.st_mode)) throw MountPointError(mountpoint, ErrnoCode(ENOTDIR));
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(resolved.get()), ::closedir);
  if (!folder) throw MountPointError(mountpoint, ErrnoCode(errno));
  while (const dirent* item = ::readdir(folder.get())) {
    if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
      throw MountPointError(mountpoint, ErrnoCode(ENOTEMPTY));
  }
  // Without the device there is no FUSE; who may open it is fusermount3's business.
  const char* device = "/dev/fuse";
  if (::stat(device, &st) != 0) throw OpenError(device, ErrnoCode(errno));
  if (!S_ISCHR(st.st_mode)) throw OpenError(device, ErrnoCode(ENODEV));
  return resolved.get();
}

int ServeMount(const MountSource& source, const std::string& mountpoint, bool foreground) {
  struct stat archive_stat {};
  if (::stat(source.archive_path.c_str(), &archive_stat) != 0) throw OpenError(source.archive_path, ErrnoCode(errno));
  // The size of the file that is read, whatever stands at its path by now.
  archive_stat.st_size = static_cast<off_t>(source.archive.Size());
  Served served(source, archive_stat);
  // What building the tree used and let go (the list, what the lookup threads made of each
  // entry) goes back to the system rather than staying with this process while it serves.
  ::malloc_trim(0);

  fuse_lowlevel_ops ops {};
  ops.lookup = Lookup;
  ops.getattr = GetAttributes;
  ops.opendir = OpenWithoutAsking;
  ops.readdir = ReadFolderNames;
  ops.readdirplus = ReadFolderPlus;
  ops.open = OpenWithoutAsking;
  ops.read = Read;
  ops.statfs = StatFileSystem;

  const std::string options =
      "ro,default_permissions,subtype=mvdat,fsname=" + OptionValue(source.archive_path);
  std::vector<std::string> words = {"mvdat", "-o", options};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());

  const std::string refused = MountFailedText(source.archive_path, mountpoint);
  Session session;
  session.se = fuse_session_new(&args, &ops, sizeof ops, &served);
  fuse_opt_free_args(&args);  // the option parser may have copied them
  if (session.se == nullptr) throw Error(refused);
  if (fuse_set_signal_handlers(session.se) != 0) throw Error(refused);
  session.signals = true;
  if (fuse_session_mount(session.se, mountpoint.c_str()) != 0) throw Error(refused);
  session.mounted = true;

  std::fprintf(stderr, "%s\n", MountedText(source.archive_path, mountpoint, foreground).c_str());
  std::fflush(stderr);
  // In the background the caller's process ends in here with status 0.
  if (!foreground && fuse_daemonize(0) != 0) throw Error(refused);
  served.ahead.Start(session.se);

  fuse_loop_config* config = fuse_loop_cfg_create();
  fuse_loop_cfg_set_clone_fd(config, 0);
  fuse_loop_cfg_set_max_threads(config, std::clamp(std::thread::hardware_concurrency(), 2u, kMostThreads));
  const int served_until = fuse_session_loop_mt(session.se, config);
  fuse_loop_cfg_destroy(config);
  // A signal that ends the loop is how a foreground mount is meant to end; only a failure
  // of the loop itself is negative.
  return served_until < 0 ? 1 : 0;
}

}  // namespace mv
