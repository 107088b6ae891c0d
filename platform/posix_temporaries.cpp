// posix_temporaries.cpp: the temporaries' mark (an extended attribute), the sweep and the
// list of temporaries being written.
#include "posix_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <random>

#include "posix_handles.h"
#include "temporary_name.h"

namespace mv {

namespace {

constexpr const char* kMarkName = "user.mvdat.run";

// When the process started, in clock ticks since boot; none when no such process runs.
std::optional<unsigned long long> ProcessStart(long pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  FileDescriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  char text[1024];
  const ssize_t got = ::read(fd.get(), text, sizeof text - 1);
  if (got <= 0) return std::nullopt;
  text[got] = '\0';
  // The command name in parentheses may hold blanks; the fields after it are plain. The
  // start time is the 22nd field, the 20th after the name.
  const char* at = std::strrchr(text, ')');
  if (at == nullptr) return std::nullopt;
  unsigned long long start = 0;
  if (std::sscanf(at + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu", &start) != 1)
    return std::nullopt;
  return start;
}

// "PID START RANDOM": the run, told apart from a later process of the same id.
const std::string& RunMark() {
  static const std::string mark = [] {
    const long pid = static_cast<long>(::getpid());
    std::random_device random;
    char text[96];
    std::snprintf(text, sizeof text, "%ld %llu %08x%08x", pid, ProcessStart(pid).value_or(0),
                  static_cast<unsigned>(random()), static_cast<unsigned>(random()));
    return std::string(text);
  }();
  return mark;
}

// True when mark was made for the temporary called name by a run that is known to be gone.
bool IsStale(const char* mark, const char* name) {
  long pid = 0;
  unsigned long long start = 0;
  char id[17];
  int used = 0;
  if (std::sscanf(mark, "%ld %llu %16s %n", &pid, &start, id, &used) != 3 || pid <= 0) return false;
  if (std::strcmp(mark + used, name) != 0) return false;
  if (pid == static_cast<long>(::getpid())) return false;
  const std::optional<unsigned long long> now = ProcessStart(pid);
  return !now || *now != start;
}

std::mutex registry_mutex;
std::map<std::uint64_t, std::pair<int, std::string>> registry;  // number -> folder, name
std::uint64_t registry_next = 0;

// Marks the temporary name open at fd as this run's; where the file system holds no such
// mark, the temporary stays unmarked and no sweep takes it.
void MarkTemporary(int fd, const std::string& name) {
  const std::string mark = RunMark() + " " + name;
  ::fsetxattr(fd, kMarkName, mark.data(), mark.size(), 0);
}

}  // namespace


void UnmarkTemporary(int fd) { ::fremovexattr(fd, kMarkName); }

void SweepStaleTemporaries(int folder_fd) {
  FileDescriptor listed(::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listed.valid()) return;
  FolderListing dir(::fdopendir(listed.get()));
  if (dir.get() == nullptr) return;
  listed.release();  // the listing owns it now
  while (const dirent* item = ::readdir(dir.get())) {
    if (!TemporaryFileWriter(item->d_name)) continue;
    // Opened without following a link and without waiting on a pipe: only a plain file counts.
    FileDescriptor file(::openat(folder_fd, item->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    char mark[192];
    const ssize_t size = ::fgetxattr(file.get(), kMarkName, mark, sizeof mark - 1);
    if (size <= 0) continue;
    mark[size] = '\0';
    if (IsStale(mark, item->d_name)) ::unlinkat(folder_fd, item->d_name, 0);
  }
}

int CreateTemporary(int folder_fd, const std::string& name, unsigned mode, std::uint64_t& number) {
  // Made and noted in one step: an interrupt finds it noted as soon as it exists.
  std::lock_guard lock(registry_mutex);
  const int fd = ::openat(folder_fd, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  MarkTemporary(fd, name);
  number = registry_next++;
  registry.emplace(number, std::make_pair(folder_fd, name));
  return fd;
}

void UnregisterTemporary(std::uint64_t number) {
  std::lock_guard lock(registry_mutex);
  registry.erase(number);
}

void RemoveRegisteredTemporaries() {
  // Held to the end: the process exits right after, and no temporary is started meanwhile.
  registry_mutex.lock();
  for (const auto& [number, place] : registry) ::unlinkat(place.first, place.second.c_str(), 0);
}

}  // namespace mv
