// system_win32.cpp: the program's folder and file system on Windows.
#include <windows.h>

#include <string>

#include "paths.h"
#include "system.h"
#include "win32_file_system.h"

namespace mv {

std::unique_ptr<FileSystem> NewSystemFileSystem() { return std::make_unique<Win32FileSystem>(); }

std::string ProgramFolder() {
  // The path may be longer than MAX_PATH; the buffer grows until the whole path fits.
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return ".\\";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return std::string(SplitPath(path, Win32PathStyle(CP_ACP)).folder);
}

}  // namespace mv
