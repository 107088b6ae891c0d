// posix/folders.cpp: one level of a held output folder, opened with openat from its parent.
#include "platform/posix/folders.h"

#include <fcntl.h>
#include <sys/stat.h>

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

}  // namespace mv
