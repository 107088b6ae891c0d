// posix_folders.cpp: walking a held output folder with openat, and the cache of its levels.
#include "platform/posix/folders.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace mv {

namespace {

// Folder handles kept open at most: far below the usual limit of 1,024 open files, and
// enough for the folders that the entries of an archive go to in turn.
constexpr std::size_t kCachedFolders = 64;

// A component that names no level of its own: it could lead up and out of the root.
bool IsStep(std::string_view name) { return name.empty() || name == "." || name == ".."; }

}  // namespace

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

FolderWalker::FolderWalker(std::string root_path, FileDescriptor root)
    : root_path_(std::move(root_path)), root_(std::make_shared<const FileDescriptor>(std::move(root))),
      cache_(kCachedFolders) {}

bool FolderWalker::Locate(std::string_view below, Place& place, int& error) {
  while (!below.empty() && below.back() == '/') below.remove_suffix(1);
  const std::size_t slash = below.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? std::string_view() : below.substr(0, slash);
  place.name = std::string(slash == std::string_view::npos ? below : below.substr(slash + 1));
  if (!place.name.empty() && IsStep(place.name)) {
    error = EINVAL;
    return false;
  }
  place.folder = Walk(folder, error);
  return place.folder != nullptr;
}

SharedFolder FolderWalker::Walk(std::string_view folder, int& error) {
  if (folder.empty()) return root_;
  std::unique_lock lock(mutex_);
  if (SharedFolder found = cache_.Find(std::string(folder))) return found;
  // The deepest level that is cached, then each level below it from its parent's handle.
  std::size_t start = 0;
  SharedFolder at = root_;
  for (std::size_t cut = folder.rfind('/'); cut != std::string_view::npos && cut > 0; cut = folder.rfind('/', cut - 1)) {
    if (SharedFolder cached = cache_.Find(std::string(folder.substr(0, cut)))) {
      at = std::move(cached);
      start = cut + 1;
      break;
    }
  }
  while (start <= folder.size()) {
    std::size_t end = folder.find('/', start);
    if (end == std::string_view::npos) end = folder.size();
    const std::string level(folder.substr(start, end - start));
    if (IsStep(level)) {
      error = EINVAL;
      return nullptr;
    }
    FileDescriptor next(OpenFolderLevel(at->get(), level.c_str()));
    if (!next.valid()) {
      error = errno;
      return nullptr;
    }
    at = std::make_shared<const FileDescriptor>(std::move(next));
    cache_.Insert(std::string(folder.substr(0, end)), at);
    start = end + 1;
  }
  return at;
}

}  // namespace mv
