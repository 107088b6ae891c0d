// posix_file_system.cpp: files, folders and atomic placement of new files with POSIX calls.
#include "platform/posix/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <variant>

#include "core/error.h"
#include "core/messages.h"
#include "core/name_list.h"
#include "platform/posix/errors.h"
#include "platform/posix/handles.h"
#include "platform/posix/temporaries.h"
#include "core/temporary_name.h"

namespace mv {

namespace {

class PosixReadableFile final : public ReadableFile {
 public:
  explicit PosixReadableFile(int fd) : fd_(fd) {}
  int fd() const { return fd_.get(); }

  std::uint64_t Size() override {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) throw StreamReadError(ErrnoCode(errno));
    return static_cast<std::uint64_t>(st.st_size);
  }

  std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> buffer) override {
    std::size_t done = 0;
    while (done < buffer.size()) {
      ssize_t got = ::pread(fd_.get(), buffer.data() + done, buffer.size() - done,
                            static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw StreamReadError(ErrnoCode(errno));
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

 private:
  FileDescriptor fd_;
};

// A path without the "/" at its end ("/" itself stays).
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The folder of path to open ("." for none) and its last component.
std::pair<std::string, std::string> FolderAndName(const std::string& path) {
  const PathParts parts = SplitPath(path, PathStyle::Posix());
  return {parts.folder.empty() ? std::string(".") : std::string(parts.folder), std::string(parts.file)};
}

// What stands at place, not following a link there.
std::optional<struct stat> StatAt(const Place& place) {
  struct stat st {};
  if (::fstatat(place.folder->get(), place.name.empty() ? "" : place.name.c_str(), &st,
                place.name.empty() ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW) != 0)
    return std::nullopt;
  return st;
}

bool IsFolderAt(const Place& place) {
  const std::optional<struct stat> st = StatAt(place);
  return st && S_ISDIR(st->st_mode);
}

enum class Placement { kBesideExisting, kReplacing };

// A file written unnamed, or under a marked temporary name when temp_name is set, in the
// folder of its place, and given its name there by Commit: beside what exists (only where
// nothing stands), or for a replacement renamed over the file there, so that the target
// holds its old content or the whole new one. target names it in messages.
class PosixNewFile final : public NewFile {
 public:
  // registered: the number of the temporary temp_name, when there is one.
  PosixNewFile(FileDescriptor fd, Place place, std::string temp_name, std::uint64_t registered, Placement placement,
               std::string target)
      : fd_(std::move(fd)), place_(std::move(place)), temp_name_(std::move(temp_name)), placement_(placement),
        target_(std::move(target)), registered_(registered) {}
  ~PosixNewFile() override {
    if (!temp_name_.empty()) DropTemporary(true);
  }

  void Write(std::span<const std::byte> bytes) override {
    while (!bytes.empty()) {
      ssize_t put = ::write(fd_.get(), bytes.data(), bytes.size());
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) throw StreamWriteError(put < 0 ? ErrnoCode(errno) : std::error_code());
      bytes = bytes.subspan(static_cast<std::size_t>(put));
    }
  }

  std::uint64_t CopyFrom(ReadableFile& source, std::uint64_t offset, std::uint64_t size) override {
    if (size < kDirectCopyMin) return 0;
    auto* archive = dynamic_cast<PosixReadableFile*>(&source);
    if (archive == nullptr) return 0;
    constexpr std::uint64_t kMaxCall = 1 << 30;
    std::uint64_t done = 0;
    bool same_file_system = true;
    while (done < size) {
      const auto chunk = static_cast<std::size_t>(std::min(size - done, kMaxCall));
      off_t in = static_cast<off_t>(offset + done);
      // copy_file_range stays within one file system; sendfile goes across.
      ssize_t got = same_file_system ? ::copy_file_range(archive->fd(), &in, fd_.get(), nullptr, chunk, 0)
                                     : ::sendfile(fd_.get(), archive->fd(), &in, chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && same_file_system && done == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        same_file_system = false;
        continue;
      }
      if (got <= 0) break;
      done += static_cast<std::uint64_t>(got);
    }
    return done;
  }

  // Gives the file these permission bits before it takes its name.
  void KeepMode(mode_t mode) { ::fchmod(fd_.get(), mode); }

  bool Commit() override {
    const int folder = place_.folder->get();
    if (placement_ == Placement::kReplacing) {
      // On the disk before the name: a crash after the rename never finds the target empty.
      if (::fsync(fd_.get()) != 0) throw StreamWriteError(ErrnoCode(errno));
      if (::renameat(folder, temp_name_.c_str(), folder, place_.name.c_str()) != 0)
        throw CreateError(target_, ErrnoCode(errno));
      DropTemporary(false);
      return true;
    }
    int result = temp_name_.empty() ? LinkUnnamedFile(fd_.get(), folder, place_.name.c_str()) : PlaceTemporary();
    if (result == 0) return true;
    int error = errno;
    if (error == EEXIST && !IsFolderAt(place_)) return false;
    throw CreateError(target_, ErrnoCode(error == EEXIST ? EISDIR : error));
  }

 private:
  // Moves the temporary to its name where nothing stands there; a file system without that
  // move gets a link, and the temporary goes with this object.
  int PlaceTemporary() {
    const int folder = place_.folder->get();
    if (::renameat2(folder, temp_name_.c_str(), folder, place_.name.c_str(), RENAME_NOREPLACE) == 0) {
      DropTemporary(false);
      return 0;
    }
    if (errno != EINVAL || ::linkat(folder, temp_name_.c_str(), folder, place_.name.c_str(), 0) != 0) return -1;
    UnmarkTemporary(fd_.get());
    return 0;
  }

  // The temporary no longer needs removing on an interrupt: it took its name (and loses its
  // mark, which names the temporary and so never marks the file as one), or goes now.
  void DropTemporary(bool remove) {
    if (remove) ::unlinkat(place_.folder->get(), temp_name_.c_str(), 0);
    else UnmarkTemporary(fd_.get());
    UnregisterTemporary(registered_);
    temp_name_.clear();
  }

  FileDescriptor fd_;
  Place place_;
  std::string temp_name_;
  Placement placement_;
  std::string target_;
  std::uint64_t registered_;
};

std::string NewTemporaryName() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return TemporaryFileName(static_cast<unsigned long>(::getpid()), random());
}

// A new temporary in place's folder under a name of its own, marked as this run's; throws
// the create error of target. unnamed_first: as CreateTemporary takes it.
std::unique_ptr<PosixNewFile> StartTemporary(Place place, Placement placement, const std::string& target,
                                             bool unnamed_first) {
  std::string name = NewTemporaryName();
  std::uint64_t number = 0;
  FileDescriptor fd(CreateTemporary(place.folder->get(), name, 0666, unnamed_first, number));
  if (!fd.valid()) throw CreateError(target, ErrnoCode(errno));
  return std::make_unique<PosixNewFile>(std::move(fd), std::move(place), std::move(name), number, placement, target);
}

// How often a run that waits for another run's output folder asks again.
constexpr std::chrono::milliseconds kWaitStep{50};

// The holder of an output folder: the flock of the walker's own handle holds it.
using PosixHeldFolder = HolderOf<PosixFolderWalker, std::monostate>;

std::unique_ptr<HeldFolder> NothingHeld(int error) { return std::make_unique<PosixHeldFolder>(ErrnoCode(error)); }

// What LockWaiting did.
enum class Locked { kHeld, kGivenUp, kFailed };

// Takes the flock of fd, telling waiting once when another process holds it; tried again every
// kWaitStep rather than waited for, so that the wait ends as soon as the caller gives up.
// kFailed leaves the system's error in errno.
Locked LockWaiting(int fd, const std::function<void()>& waiting, const std::function<bool()>& give_up) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Locked::kHeld;
  if (errno != EWOULDBLOCK) return Locked::kFailed;
  waiting();
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return Locked::kFailed;
    if (give_up && give_up()) return Locked::kGivenUp;
    std::this_thread::sleep_for(kWaitStep);
  }
  return Locked::kHeld;
}

// A folder's lock: the flock of its handle.
class PosixFolderLock final : public FolderLock {
 public:
  explicit PosixFolderLock(FileDescriptor fd) : fd_(std::move(fd)) {}

 private:
  FileDescriptor fd_;
};

// Where a chain of links at target leads (target itself when it is none), as a replacement
// follows them; throws the create error of target for a loop or a link that cannot be read.
std::string FollowLinks(const std::string& target) {
  std::string resolved = target;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return resolved;
    if (links == 40) throw CreateError(target, ErrnoCode(ELOOP));
    std::string leads_to(PATH_MAX, '\0');
    const ssize_t size = ::readlink(resolved.c_str(), leads_to.data(), leads_to.size());
    if (size <= 0) throw CreateError(target, ErrnoCode(errno));
    leads_to.resize(static_cast<std::size_t>(size));
    resolved = leads_to.front() == '/' ? leads_to : FolderAndName(resolved).first + "/" + leads_to;
  }
}

// Makes folder and the missing folders above it (the user's own path, links followed);
// true when this call made folder itself, -1 with errno on failure.
int MakeFolderChain(const std::string& folder) {
  std::vector<std::string> missing;  // innermost first
  for (std::string at = folder;;) {
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0) break;
    missing.push_back(at);
    const std::string parent = WithoutTrailingSlash(std::string(SplitPath(at, PathStyle::Posix()).folder));
    if (parent.empty() || parent == at || parent == "/") break;
    at = parent;
  }
  bool made = false;
  for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
    made = ::mkdir(level->c_str(), 0777) == 0;
    if (!made && errno != EEXIST) return -1;
  }
  return made ? 1 : 0;
}

}  // namespace

std::unique_ptr<ReadableFile> PosixFileSystem::OpenArchive(const std::string& path) {
  // Without waiting: a FIFO would hold the open until a writer came. Only a regular file is
  // read, by offset; anything else is refused before a byte is read.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) throw OpenError(path, ErrnoCode(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw OpenError(path, ErrnoCode(errno));
  if (S_ISDIR(st.st_mode)) throw OpenError(path, ErrnoCode(EISDIR));
  if (!S_ISREG(st.st_mode)) throw OpenError(path, kNotRegularFile);
  if (::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0)
    throw OpenError(path, ErrnoCode(errno));
  return std::make_unique<PosixReadableFile>(fd.release());
}

std::string PosixFileSystem::ReadTextFile(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw OpenError(path, ErrnoCode(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw OpenError(path, ErrnoCode(errno));
  if (S_ISDIR(st.st_mode)) throw OpenError(path, ErrnoCode(EISDIR));
  std::string text;
  char chunk[65536];
  for (bool first = true;; first = false) {
    ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw StreamReadError(ErrnoCode(errno));
    if (got == 0) break;
    // Room for the whole size once the first chunk held no zero byte (a sparse file of zeros needs
    // no room); one spare byte lets the name list end its last line in place.
    if (!AppendTextChunk(text, std::string_view(chunk, static_cast<std::size_t>(got)))) break;
    if (first && S_ISREG(st.st_mode)) text.reserve(static_cast<std::size_t>(st.st_size) + 1);
  }
  return text;
}

std::unique_ptr<HeldFolder> PosixFileSystem::HoldOutputFolder(const std::string& root,
                                                              const std::function<void()>& waiting,
                                                              const std::function<bool()>& give_up) {
  const std::string path = WithoutTrailingSlash(root.empty() ? std::string(".") : root);
  const int made = MakeFolderChain(path);
  if (made < 0) return NothingHeld(errno);
  // Resolved once: the folder itself may be a link, what lies below it is walked by handle.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return NothingHeld(errno);
  switch (LockWaiting(fd.get(), waiting, give_up)) {
    case Locked::kHeld:
      break;
    case Locked::kGivenUp:
      return std::make_unique<PosixHeldFolder>(PosixHeldFolder::GivenUp());
    case Locked::kFailed:
      return NothingHeld(errno);
  }
  auto walker = std::make_shared<PosixFolderWalker>(path == "/" ? path : path + "/", std::move(fd), style_,
                                                    KeptFoldersBound());
  auto holder = std::make_unique<PosixHeldFolder>(held_, std::move(walker), std::monostate(), made == 1);
  if (!holder->Added()) return NothingHeld(EMFILE);
  return holder;
}

std::unique_ptr<HeldFolder> PosixFileSystem::HoldFolderToRead(const std::string& root) {
  const std::string path = WithoutTrailingSlash(root.empty() ? std::string(".") : root);
  // Resolved once: the folder itself may be a link, what lies below it is walked by handle.
  FileDescriptor fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return NothingHeld(errno);
  auto walker = std::make_shared<PosixFolderWalker>(path == "/" ? path : path + "/", std::move(fd), style_,
                                                    KeptFoldersBound());
  auto holder = std::make_unique<PosixHeldFolder>(reading_, std::move(walker), std::monostate(), false);
  if (!holder->Added()) return NothingHeld(EMFILE);
  return holder;
}

bool PosixFileSystem::Locate(const std::string& path, Place& place, int& error) {
  std::string_view below;
  if (auto walker = held_.Above(path, style_, below)) return walker->Locate(below, place, error);
  // Not below a held folder: the path as the user gave it.
  auto [folder, name] = FolderAndName(WithoutTrailingSlash(path));
  FileDescriptor fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    error = errno;
    return false;
  }
  place.folder = std::make_shared<const FileDescriptor>(std::move(fd));
  place.name = std::move(name);
  return true;
}

PathKind PosixFileSystem::Probe(const std::string& path) {
  Place place;
  int error = 0;
  if (!Locate(path, place, error)) return PathKind::kMissing;
  const std::optional<struct stat> st = StatAt(place);
  if (!st) return PathKind::kMissing;
  return S_ISDIR(st->st_mode) ? PathKind::kFolder : PathKind::kFile;
}

FolderOutcome PosixFileSystem::CreateFolder(const std::string& path) {
  Place place;
  int error = 0;
  if (!Locate(path, place, error)) return {FolderOutcome::kFailed, ErrnoCode(error)};
  if (place.name.empty()) return {FolderOutcome::kFound, {}};
  if (::mkdirat(place.folder->get(), place.name.c_str(), 0777) == 0) return {FolderOutcome::kMade, {}};
  if (errno != EEXIST) return {FolderOutcome::kFailed, ErrnoCode(errno)};
  const std::optional<struct stat> st = StatAt(place);
  if (st && S_ISDIR(st->st_mode)) return {FolderOutcome::kFound, {}};
  // A link is never followed, whatever it leads to.
  return {FolderOutcome::kFailed, ErrnoCode(st && S_ISLNK(st->st_mode) ? ELOOP : ENOTDIR)};
}

std::error_code PosixFileSystem::TooLongError() const { return ErrnoCode(ENAMETOOLONG); }

std::unique_ptr<NewFile> PosixFileSystem::CreateNewFile(const std::string& target) {
  if (target.empty() || target.back() == '/') throw CreateError(target, ErrnoCode(EISDIR));
  Place place;
  int error = 0;
  if (!Locate(target, place, error)) throw CreateError(target, ErrnoCode(error));
  if (IsFolderAt(place)) throw CreateError(target, ErrnoCode(EISDIR));
  return PosixFileSystem::CreateNewFileCheckedAtCommit(target);
}

std::unique_ptr<NewFile> PosixFileSystem::CreateNewFileCheckedAtCommit(const std::string& target) {
  if (target.empty() || target.back() == '/') throw CreateError(target, ErrnoCode(EISDIR));
  Place place;
  int error = 0;
  if (!Locate(target, place, error)) throw CreateError(target, ErrnoCode(error));
  FileDescriptor fd(::openat(place.folder->get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (fd.valid())
    return std::make_unique<PosixNewFile>(std::move(fd), std::move(place), std::string(), 0,
                                          Placement::kBesideExisting, target);
  if (!RefusesUnnamedFiles(errno)) throw CreateError(target, ErrnoCode(errno));
  // The file system cannot make unnamed files: a hidden temporary name in the same folder,
  // where a run that was killed may have left one.
  SweepOnce(place);
  return StartTemporary(std::move(place), Placement::kBesideExisting, target, false);
}

bool PosixFileSystem::CreateEmptyFile(const std::string& target) {
  if (target.empty() || target.back() == '/') throw CreateError(target, ErrnoCode(EISDIR));
  Place place;
  int error = 0;
  if (!Locate(target, place, error)) throw CreateError(target, ErrnoCode(error));
  // O_EXCL: made only where nothing stands, never through a link there; with no bytes to
  // write, the file is complete as it is made, and nothing is left to name or remove.
  FileDescriptor fd(::openat(place.folder->get(), place.name.c_str(),
                             O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.valid()) return true;
  error = errno;
  if (error == EEXIST && !IsFolderAt(place)) return false;
  throw CreateError(target, ErrnoCode(error == EEXIST ? EISDIR : error));
}

void PosixFileSystem::SweepOnce(const Place& place) {
  struct stat st {};
  if (::fstat(place.folder->get(), &st) != 0) return;
  const std::string key = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  std::lock_guard<std::mutex> lock(swept_mutex_);
  if (swept_folders_.insert(key).second) SweepStaleTemporaries(place.folder->get());
}

unsigned PosixFileSystem::EntryWriters() const {
  // Creating files is mostly the kernel's work, which spreads over the cores this process may
  // run on: a writer for each of them.
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int available = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  return static_cast<unsigned>(std::max(available, 1));
}

void PosixFileSystem::RemoveFile(const std::string& path) {
  Place place;
  int error = 0;
  if (Locate(path, place, error) && !place.name.empty()) ::unlinkat(place.folder->get(), place.name.c_str(), 0);
}

void PosixFileSystem::RemoveEmptyFolder(const std::string& path) {
  Place place;
  int error = 0;
  if (Locate(path, place, error) && !place.name.empty())
    ::unlinkat(place.folder->get(), place.name.c_str(), AT_REMOVEDIR);
}

FileDescriptor PosixFileSystem::OpenFolderToList(const std::string& folder) {
  std::string_view below;
  auto walker = reading_.Above(folder, style_, below);
  if (!walker) return FileDescriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  Place place;
  int error = 0;
  if (!walker->Locate(below, place, error)) {
    errno = error;
    return FileDescriptor();
  }
  if (place.name.empty()) return FileDescriptor(::openat(place.folder->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The level itself, from its parent's handle and never through a link, then opened to be read.
  const FileDescriptor level(OpenFolderLevel(place.folder->get(), place.name.c_str()));
  if (!level.valid()) return FileDescriptor();
  return FileDescriptor(::openat(level.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::vector<FolderItem> PosixFileSystem::ListFolder(const std::string& folder) {
  FileDescriptor listed = OpenFolderToList(folder);
  if (!listed.valid()) throw OpenError(folder, ErrnoCode(errno));
  FolderListing dir(::fdopendir(listed.get()));
  if (dir.get() == nullptr) throw OpenError(folder, ErrnoCode(errno));
  listed.release();  // the listing owns it now
  std::vector<FolderItem> items;
  for (;;) {
    errno = 0;
    const dirent* item = ::readdir(dir.get());
    if (item == nullptr) {
      if (errno != 0) throw OpenError(folder, ErrnoCode(errno));
      break;
    }
    std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = item->d_type;
    if (type == DT_UNKNOWN) {
      // The folder does not say: what the item itself is decides.
      struct stat st {};
      if (::fstatat(::dirfd(dir.get()), item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_FIFO;
    }
    const PathKind kind = type == DT_DIR   ? PathKind::kFolder
                          : type == DT_REG ? PathKind::kFile
                          : type == DT_LNK ? PathKind::kLink
                                           : PathKind::kSpecial;
    if (kind == PathKind::kFile && IsMarkedTemporary(::dirfd(dir.get()), item->d_name)) continue;
    items.push_back({std::move(name), kind});
  }
  return items;
}

// POSIX has no share modes: a plain file opens as an archive does, but never through a link
// at its end and never a pipe or a device, which could block or never end. Below a folder held
// for reading, relative to its folder's handle from the walk, never through a link above it.
std::unique_ptr<ReadableFile> PosixFileSystem::OpenFile(const std::string& path) {
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  FileDescriptor fd;
  std::string_view below;
  if (auto walker = reading_.Above(path, style_, below)) {
    Place place;
    int error = 0;
    if (!walker->Locate(below, place, error)) throw OpenError(path, ErrnoCode(error));
    fd = FileDescriptor(::openat(place.folder->get(), place.name.empty() ? "." : place.name.c_str(), kFlags));
  } else {
    fd = FileDescriptor(::open(path.c_str(), kFlags));
  }
  if (!fd.valid()) throw OpenError(path, ErrnoCode(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw OpenError(path, ErrnoCode(errno));
  if (!S_ISREG(st.st_mode)) throw OpenError(path, ErrnoCode(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  return std::make_unique<PosixReadableFile>(fd.release());
}

std::optional<FileIdentity> PosixFileSystem::Identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<FileStamp> PosixFileSystem::Stamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
                   static_cast<std::uint64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::unique_ptr<FolderLock> PosixFileSystem::LockFolderOf(const std::string& path, const std::function<void()>& waiting,
                                                          const std::function<bool()>& give_up) {
  const std::string resolved = FollowLinks(path);
  const std::string_view folder = SplitPath(resolved, style_).folder;
  std::string opened = WithoutTrailingSlash(std::string(folder));
  if (opened.empty()) opened = folder.empty() ? "." : "/";
  FileDescriptor fd(::open(opened.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) throw OpenError(opened, ErrnoCode(errno));
  switch (LockWaiting(fd.get(), waiting, give_up)) {
    case Locked::kHeld:
      return std::make_unique<PosixFolderLock>(std::move(fd));
    case Locked::kGivenUp:
      return nullptr;
    case Locked::kFailed:
      break;
  }
  throw OpenError(opened, ErrnoCode(errno));
}

std::unique_ptr<NewFile> PosixFileSystem::CreateReplacement(const std::string& target) {
  if (target.empty() || target.back() == '/') throw CreateError(target, ErrnoCode(EISDIR));
  // Through a link to where it leads, however many links that takes: the links stay.
  const std::string resolved = FollowLinks(target);
  // Only a file is replaced: a pipe, a device or a socket is no place for one, and taking its
  // place would take it from whoever uses it.
  struct stat st {};
  if (::lstat(resolved.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    throw OpenError(target, kNotRegularFile);
  return StartReplacement(target, resolved);
}

std::unique_ptr<NewFile> PosixFileSystem::CreateOverwrite(const std::string& target) {
  if (target.empty() || target.back() == '/') throw CreateError(target, ErrnoCode(EISDIR));
  return StartReplacement(target, target);
}

std::unique_ptr<NewFile> PosixFileSystem::StartReplacement(const std::string& target, const std::string& resolved) {
  Place place;
  int error = 0;
  if (!Locate(resolved, place, error)) throw CreateError(target, ErrnoCode(error));
  const std::optional<struct stat> existing = StatAt(place);
  if (existing && S_ISDIR(existing->st_mode)) throw CreateError(target, ErrnoCode(EISDIR));
  SweepOnce(place);
  // Unnamed until marked where the file system allows, so that a kill leaves no temporary that
  // the sweep could not tell from a user's file.
  std::unique_ptr<PosixNewFile> file = StartTemporary(std::move(place), Placement::kReplacing, target, true);
  // The new file takes the place of the old one with its permission bits.
  if (existing && S_ISREG(existing->st_mode)) file->KeepMode(existing->st_mode & 07777);
  return file;
}

}  // namespace mv
