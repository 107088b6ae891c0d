// posix/folders.cpp: one level of a held output folder, opened with openat from its parent.
#include "platform/posix/folders.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace mv {

int OpenFolderLevel(int parent, const char* name) {
  // O_PATH needs no read permission, as a walk by name does not; with O_NOFOLLOW and
  // O_DIRECTORY a link gives ENOTDIR, which is told apart from a file below.
  int fd = ::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0 || errno != ENOTDIR) return fd;
  struct stat st {};
  if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) errno = ELOOP;
  else errno = ENOTDIR;
  return -1;
}

int PosixLevels::Open(const FileDescriptor& parent, std::string_view name, FileDescriptor& opened) {
  const int fd = OpenFolderLevel(parent.get(), std::string(name).c_str());
  const int error = errno;
  opened = FileDescriptor(fd);
  return fd >= 0 ? 0 : error;
}

namespace {

// Whether openat2 may be asked: until it was refused as unknown or forbidden.
std::atomic<bool> beneath_available{true};
std::atomic<bool> beneath_asked{false};

int OpenBeneathCall(int root, const char* folder) {
  // Without O_NOFOLLOW: RESOLVE_NO_SYMLINKS refuses a link at the end too, with ELOOP, as
  // the level-by-level walk does.
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(::syscall(SYS_openat2, root, folder, &how, sizeof how));
}

// ENOSYS: no such call; EPERM: a filter forbids it; E2BIG and EINVAL: flags it does not know.
bool RefusesCall(int error) { return error == ENOSYS || error == EPERM || error == E2BIG || error == EINVAL; }

}  // namespace

bool OpensBeneath() {
  if (!beneath_asked.load(std::memory_order_acquire)) {
    // "." beneath itself: a call that succeeds wherever the system has it.
    const int fd = OpenBeneathCall(AT_FDCWD, ".");
    if (fd >= 0) ::close(fd);
    else if (RefusesCall(errno)) beneath_available.store(false, std::memory_order_release);
    beneath_asked.store(true, std::memory_order_release);
  }
  return beneath_available.load(std::memory_order_acquire);
}

bool PosixLevels::OpenBeneath(const FileDescriptor& root, std::string_view folder, FileDescriptor& opened,
                              int& error) {
  if (!OpensBeneath()) return false;
  const int fd = OpenBeneathCall(root.get(), std::string(folder).c_str());
  if (fd >= 0) {
    opened = FileDescriptor(fd);
    error = 0;
    return true;
  }
  error = errno;
  // EAGAIN: a rename below the root raced the call, which then refuses to judge; EXDEV: the
  // path would leave the root, which the level-by-level walk refuses with its own reason.
  if (error == EAGAIN || error == EXDEV) return false;
  if (RefusesCall(error)) {
    beneath_available.store(false, std::memory_order_release);
    return false;
  }
  return true;
}

std::size_t KeptFoldersBound() {
  constexpr std::size_t kFewest = 16;
  constexpr std::size_t kMost = std::size_t{1} << 20;  // what no run's folders come near
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return kFewest;
  if (limit.rlim_cur == RLIM_INFINITY) return kMost;
  return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 2, kFewest, kMost);
}

}  // namespace mv
