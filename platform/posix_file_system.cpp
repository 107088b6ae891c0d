// posix_file_system.cpp: files, folders and atomic placement of new files with POSIX calls.
#include "posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "error.h"
#include "messages.h"
#include "posix_handles.h"
#include "temporary_name.h"

namespace mv {

namespace {

std::string SystemText(int error) { return TrimSystemText(std::strerror(error)); }

class PosixReadableFile final : public ReadableFile {
 public:
  explicit PosixReadableFile(int fd) : fd_(fd) {}
  int fd() const { return fd_.get(); }

  std::uint64_t Size() override {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) throw Error(std::string(kStreamReadError));
    return static_cast<std::uint64_t>(st.st_size);
  }

  std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> buffer) override {
    std::size_t done = 0;
    while (done < buffer.size()) {
      ssize_t got = ::pread(fd_.get(), buffer.data() + done, buffer.size() - done,
                            static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw Error(std::string(kStreamReadError));
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

 private:
  FileDescriptor fd_;
};

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Ranges from this size on are copied by the kernel from the archive to the new file;
// below it one read and one write cost less.
constexpr std::uint64_t kDirectCopyMin = 64 * 1024;

enum class Placement { kBesideExisting, kReplacing };

// A file written unnamed, or under a temporary name when temp_path is set, and placed at its
// target by Commit: beside what exists (only where nothing stands), or for a replacement
// renamed over the file there, so that the target holds its old content or the whole new one.
class PosixNewFile final : public NewFile {
 public:
  PosixNewFile(int fd, std::string target, std::string temp_path, Placement placement,
               std::atomic<bool>& link_by_handle)
      : fd_(fd), target_(std::move(target)), temp_path_(std::move(temp_path)), placement_(placement),
        link_by_handle_(link_by_handle) {}
  ~PosixNewFile() override {
    if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  }

  void Write(std::span<const std::byte> bytes) override {
    while (!bytes.empty()) {
      ssize_t put = ::write(fd_.get(), bytes.data(), bytes.size());
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) throw Error(std::string(kStreamWriteError));
      bytes = bytes.subspan(static_cast<std::size_t>(put));
    }
  }

  std::uint64_t CopyFrom(ReadableFile& source, std::uint64_t offset, std::uint64_t size) override {
    auto* archive = dynamic_cast<PosixReadableFile*>(&source);
    if (archive == nullptr || size < kDirectCopyMin) return 0;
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

  bool Commit() override {
    if (placement_ == Placement::kReplacing) {
      // On the disk before the name: a crash after the rename never finds the target empty.
      if (::fsync(fd_.get()) != 0) throw Error(std::string(kStreamWriteError));
      if (::rename(temp_path_.c_str(), target_.c_str()) != 0)
        throw Error(CreateErrorText(target_, SystemText(errno)));
      temp_path_.clear();
      return true;
    }
    int result = temp_path_.empty() ? LinkUnnamed() : PlaceTemporary();
    if (result == 0) return true;
    int error = errno;
    if (error == EEXIST && !IsFolder(target_)) return false;
    throw Error(CreateErrorText(target_, SystemText(error == EEXIST ? EISDIR : error)));
  }

 private:
  // Links the unnamed file by its descriptor; where the system refuses that to this process,
  // through its /proc name, which costs a longer look-up.
  int LinkUnnamed() {
    if (link_by_handle_) {
      if (::linkat(fd_.get(), "", AT_FDCWD, target_.c_str(), AT_EMPTY_PATH) == 0) return 0;
      if (errno != ENOENT && errno != EPERM) return -1;
    }
    char proc_path[64];
    std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd_.get());
    int result = ::linkat(AT_FDCWD, proc_path, AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW);
    if (result == 0) link_by_handle_ = false;
    return result;
  }

  // Moves the temporary to the target where nothing stands there; a file system without
  // that move gets a link and the temporary's removal.
  int PlaceTemporary() {
    int result = ::renameat2(AT_FDCWD, temp_path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
    if (result == 0) {
      temp_path_.clear();
      return 0;
    }
    return errno == EINVAL ? ::link(temp_path_.c_str(), target_.c_str()) : -1;
  }

  FileDescriptor fd_;
  std::string target_;
  std::string temp_path_;
  Placement placement_;
  std::atomic<bool>& link_by_handle_;
};

std::string TemporaryPath(const std::string& folder) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return folder + TemporaryFileName(static_cast<unsigned long>(::getpid()), random());
}

// Removes from folder the temporaries whose writing process no longer runs.
void RemoveStaleTemporaries(const std::string& folder) {
  FolderListing dir(::opendir(folder.c_str()));
  if (dir.get() == nullptr) return;
  while (const dirent* item = ::readdir(dir.get())) {
    const std::optional<unsigned long> pid = TemporaryFileWriter(item->d_name);
    if (!pid || *pid == static_cast<unsigned long>(::getpid())) continue;
    if (::kill(static_cast<pid_t>(*pid), 0) != 0 && errno == ESRCH) ::unlink((folder + item->d_name).c_str());
  }
}

}  // namespace

std::unique_ptr<ReadableFile> PosixFileSystem::OpenArchive(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error(OpenErrorText(path, SystemText(errno)));
  if (IsFolder(path)) {
    ::close(fd);
    throw Error(OpenErrorText(path, SystemText(EISDIR)));
  }
  return std::make_unique<PosixReadableFile>(fd);
}

std::string PosixFileSystem::ReadWholeFile(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw Error(OpenErrorText(path, SystemText(errno)));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw Error(OpenErrorText(path, SystemText(errno)));
  if (S_ISDIR(st.st_mode)) throw Error(OpenErrorText(path, SystemText(EISDIR)));
  // One spare byte: the name list terminates its last line in place without a new block.
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size) + 1);
  char chunk[65536];
  for (;;) {
    ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw Error(std::string(kStreamReadError));
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  return text;
}

PathKind PosixFileSystem::Probe(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return PathKind::kMissing;
  return S_ISDIR(st.st_mode) ? PathKind::kFolder : PathKind::kFile;
}

bool PosixFileSystem::CreateFolder(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && IsFolder(path));
}

std::unique_ptr<NewFile> PosixFileSystem::CreateNewFile(const std::string& target) {
  if (IsFolder(target)) throw Error(CreateErrorText(target, SystemText(EISDIR)));
  return CreateNewFileCheckedAtCommit(target);
}

std::unique_ptr<NewFile> PosixFileSystem::CreateNewFileCheckedAtCommit(const std::string& target) {
  if (target.empty() || target.back() == '/') throw Error(CreateErrorText(target, SystemText(EISDIR)));
  const std::string folder = FolderOf(target);
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) return std::make_unique<PosixNewFile>(fd, target, std::string(), Placement::kBesideExisting, link_by_handle_);
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
    throw Error(CreateErrorText(target, SystemText(errno)));
  // The file system cannot make unnamed files: a hidden temporary name in the same folder,
  // where a run that was killed may have left one.
  {
    std::lock_guard<std::mutex> lock(swept_mutex_);
    if (swept_folders_.insert(folder).second) RemoveStaleTemporaries(folder);
  }
  std::string temp = TemporaryPath(folder);
  fd = ::open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) throw Error(CreateErrorText(target, SystemText(errno)));
  return std::make_unique<PosixNewFile>(fd, target, temp, Placement::kBesideExisting, link_by_handle_);
}

unsigned PosixFileSystem::EntryWriters() const {
  // Creating files is mostly the kernel's work, which spreads over the cores this process
  // may run on. Each writer past four gains less (100,000 small files on tmpfs: 2.2 s with
  // one, 0.8 s with four, 0.57 s with six) and takes a core from everything else.
  constexpr unsigned kMostWriters = 4;
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int available = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  return std::clamp(static_cast<unsigned>(available), 1u, kMostWriters);
}

void PosixFileSystem::RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

void PosixFileSystem::RemoveEmptyFolder(const std::string& path) { ::rmdir(path.c_str()); }

std::vector<FolderItem> PosixFileSystem::ListFolder(const std::string& folder) {
  FolderListing dir(::opendir(folder.c_str()));
  if (dir.get() == nullptr) throw Error(OpenErrorText(folder, SystemText(errno)));
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + '/';
  std::vector<FolderItem> items;
  for (;;) {
    errno = 0;
    const dirent* item = ::readdir(dir.get());
    if (item == nullptr) {
      if (errno != 0) throw Error(OpenErrorText(folder, SystemText(errno)));
      break;
    }
    std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    PathKind kind = item->d_type == DT_DIR ? PathKind::kFolder : item->d_type == DT_REG ? PathKind::kFile : PathKind::kMissing;
    if (item->d_type == DT_UNKNOWN || item->d_type == DT_LNK) {
      // The folder does not say, or the item is a link: what it is, or leads to, decides.
      const std::string path = prefix + name;
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        kind = PathKind::kFolder;
      } else if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        kind = PathKind::kFile;
      }
    }
    if (kind != PathKind::kMissing) items.push_back({std::move(name), kind});
  }
  return items;
}

// POSIX has no share modes: a plain file opens as an archive does.
std::unique_ptr<ReadableFile> PosixFileSystem::OpenFile(const std::string& path) { return OpenArchive(path); }

std::unique_ptr<NewFile> PosixFileSystem::CreateReplacement(const std::string& target) {
  if (target.empty() || target.back() == '/' || IsFolder(target))
    throw Error(CreateErrorText(target, SystemText(EISDIR)));
  std::string temp = TemporaryPath(FolderOf(target));
  int fd = ::open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) throw Error(CreateErrorText(target, SystemText(errno)));
  return std::make_unique<PosixNewFile>(fd, target, std::move(temp), Placement::kReplacing, link_by_handle_);
}

}  // namespace mv
