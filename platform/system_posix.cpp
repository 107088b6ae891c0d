// system_posix.cpp: the program's folder and file system on POSIX systems.
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "paths.h"
#include "posix_file_system.h"
#include "system.h"

namespace mv {

std::unique_ptr<FileSystem> NewSystemFileSystem() { return std::make_unique<PosixFileSystem>(); }

std::string ProgramFolder() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "./";
  // readlink writes no terminating zero, so the text takes its length from n.
  std::string text(path, static_cast<std::size_t>(n));
  return std::string(SplitPath(text, PathStyle::Posix()).folder);
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

std::string FullPath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code error;
  // Puts the current folder in front but resolves no links or "..": in /srv, "a/../b" becomes
  // "/srv/a/../b". With the error argument, a failed look-up of that folder is reported, not
  // thrown.
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

}  // namespace mv
