// system_posix.cpp: the program's folder and file system on POSIX systems.
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "core/paths.h"
#include "platform/posix/file_system.h"
#include "platform/posix/temporaries.h"
#include "platform/system.h"

namespace mv {

namespace {

// Set by StopOnInterrupt; then the first signal's number, once it came.
std::atomic<bool> stop_first{false};
std::atomic<int> stop_signal{0};

}  // namespace

void RemoveTemporariesOnInterrupt() {
  // The signals wait, blocked in every thread, for one thread of their own: there the
  // removal may take locks and make calls that a signal handler could not.
  static sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
  std::thread([] {
    for (;;) {
      int signal = 0;
      while (::sigwait(&signals, &signal) != 0) {
      }
      // A run that stops between entries is only asked to, the first time.
      if (stop_first.load() && stop_signal.exchange(signal) == 0) continue;
      RemoveRegisteredTemporaries();
      ::_exit(128 + signal);
    }
  }).detach();
}

void StopOnInterrupt() { stop_first.store(true); }

int StopSignal() { return stop_signal.load(); }

std::unique_ptr<FileSystem> NewSystemFileSystem() { return std::make_unique<PosixFileSystem>(); }

void RaiseOpenFileLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  // Refused (a hard limit past what the kernel takes): the limit stays, and so does correctness.
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

std::string ProgramFolder() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "./";
  std::string text(path, static_cast<std::size_t>(n));
  return std::string(SplitPath(text, PathStyle::Posix()).folder);
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

void StandardOutputTakesBytes() {}

std::optional<unsigned> StandardErrorColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return size.ws_col;
}

std::string FullPath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

std::optional<std::string> EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace mv
