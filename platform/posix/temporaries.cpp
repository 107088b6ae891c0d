// posix_temporaries.cpp: the temporaries' mark (an extended attribute), the sweep and the
// list of temporaries being written.
#include "platform/posix/temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <random>

#include "platform/posix/handles.h"
#include "core/temporary_name.h"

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

// The run that wrote mark for the temporary called name: its process and that process's
// start. None for a mark made for another name or not of this form.
std::optional<std::pair<long, unsigned long long>> MarkingRun(const char* mark, const char* name) {
  long pid = 0;
  unsigned long long start = 0;
  char id[17];
  int used = 0;
  if (std::sscanf(mark, "%ld %llu %16s %n", &pid, &start, id, &used) != 3 || pid <= 0) return std::nullopt;
  if (std::strcmp(mark + used, name) != 0) return std::nullopt;
  return std::make_pair(pid, start);
}

// A temporary of this tool as a sweep finds it: open, and the run whose mark it carries.
struct FoundTemporary {
  FileDescriptor file;
  std::pair<long, unsigned long long> writer;  // its process and that process's start
};

// The plain file called name in the folder open at folder_fd, when a run marked it as its
// temporary of that name; none for any other file, whatever its name.
std::optional<FoundTemporary> FindTemporary(int folder_fd, const char* name) {
  if (!TemporaryFileWriter(name)) return std::nullopt;
  // Opened without following a link and without waiting on a pipe: only a plain file counts.
  FileDescriptor file(::openat(folder_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  char mark[192];
  const ssize_t size = ::fgetxattr(file.get(), kMarkName, mark, sizeof mark - 1);
  if (size <= 0) return std::nullopt;
  mark[size] = '\0';
  const auto writer = MarkingRun(mark, name);
  if (!writer) return std::nullopt;
  return FoundTemporary{std::move(file), *writer};
}

// Whether the run that wrote a temporary still holds it: the writer holds its lock for as long
// as it lives, so this holds in any PID namespace (where a process id tells nothing of the
// run). Where the file system keeps no such locks, the run's process decides alone.
bool HeldByItsRun(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return false;
  return errno == EWOULDBLOCK;
}

std::mutex registry_mutex;
std::map<std::uint64_t, std::pair<int, std::string>> registry;  // number -> folder, name
std::uint64_t registry_next = 0;

// Takes the lock by which the run holds its temporary until it closes it, before the mark: a
// marked temporary is never without its lock while its run lives.
void HoldAsItsRun(int fd) { ::flock(fd, LOCK_EX | LOCK_NB); }

// Marks the temporary name open at fd as this run's; where the file system holds no such
// mark, the temporary stays unmarked and no sweep takes it.
void MarkTemporary(int fd, const std::string& name) {
  const std::string mark = RunMark() + " " + name;
  ::fsetxattr(fd, kMarkName, mark.data(), mark.size(), 0);
}

}  // namespace


void UnmarkTemporary(int fd) { ::fremovexattr(fd, kMarkName); }

bool IsMarkedTemporary(int folder_fd, const char* name) { return FindTemporary(folder_fd, name).has_value(); }

void SweepStaleTemporaries(int folder_fd) {
  FileDescriptor listed(::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listed.valid()) return;
  FolderListing dir(::fdopendir(listed.get()));
  if (dir.get() == nullptr) return;
  listed.release();  // the listing owns it now
  while (const dirent* item = ::readdir(dir.get())) {
    const std::optional<FoundTemporary> found = FindTemporary(folder_fd, item->d_name);
    if (!found || found->writer.first == static_cast<long>(::getpid()) || HeldByItsRun(found->file.get())) continue;
    // Gone, or its process id taken since by a process that started at another time. Removed
    // while this sweep holds its lock, which no run takes again.
    const std::optional<unsigned long long> start = ProcessStart(found->writer.first);
    if (!start || *start != found->writer.second) ::unlinkat(folder_fd, item->d_name, 0);
  }
}

int LinkUnnamedFile(int fd, int folder_fd, const char* name) {
  // By its descriptor alone; where the system refuses that to this process, through its /proc
  // name, which costs a longer look-up and so is not tried first once it was needed.
  static std::atomic<bool> by_descriptor = true;
  if (by_descriptor) {
    if (::linkat(fd, "", folder_fd, name, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return -1;
  }
  char proc_path[64];
  std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
  const int result = ::linkat(AT_FDCWD, proc_path, folder_fd, name, AT_SYMLINK_FOLLOW);
  if (result == 0) by_descriptor = false;
  return result;
}

bool RefusesUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

int CreateTemporary(int folder_fd, const std::string& name, unsigned mode, bool unnamed_first, std::uint64_t& number) {
  // Made and noted in one step: an interrupt finds it noted as soon as it exists.
  std::lock_guard lock(registry_mutex);
  FileDescriptor fd(unnamed_first ? ::openat(folder_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode) : -1);
  if (fd.valid()) {
    HoldAsItsRun(fd.get());
    MarkTemporary(fd.get(), name);
    if (LinkUnnamedFile(fd.get(), folder_fd, name.c_str()) != 0) return -1;
  } else {
    if (unnamed_first && !RefusesUnnamedFiles(errno)) return -1;
    fd = FileDescriptor(::openat(folder_fd, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.valid()) return -1;
    HoldAsItsRun(fd.get());
    MarkTemporary(fd.get(), name);
  }
  number = registry_next++;
  registry.emplace(number, std::make_pair(folder_fd, name));
  return fd.release();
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
