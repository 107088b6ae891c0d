// system_win32.cpp: the program's folder, full paths and the file system on Windows.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/paths.h"
#include "platform/system.h"
#include "platform/win32/file_system.h"

namespace mv {

std::unique_ptr<FileSystem> NewSystemFileSystem() { return std::make_unique<Win32FileSystem>(); }

// Each temporary is deleted by the system when its handle closes (see Win32NewFile).
void RemoveTemporariesOnInterrupt() {}

void RaiseOpenFileLimit() {}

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

bool StandardErrorIsTerminal() { return ::_isatty(::_fileno(stderr)) != 0; }

void StandardOutputTakesBytes() {
  std::fflush(stdout);
  ::_setmode(::_fileno(stdout), _O_BINARY);
}

std::optional<unsigned> StandardErrorColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) return std::nullopt;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? std::optional<unsigned>(static_cast<unsigned>(columns)) : std::nullopt;
}

// std::filesystem would pass the bytes through another encoding than the code page of the
// byte (A) calls, so a folder with a non-ASCII name would no longer open.
std::string FullPath(const std::string& path) {
  if (path.empty()) return path;
  std::string full(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = ::GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return path;
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

std::optional<std::string> EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

namespace {

std::atomic<int> stop_signal{0};

// Runs on a thread of the system's own; TRUE keeps the process alive until the run stops.
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  constexpr int kSigInt = 2;
  if (stop_signal.exchange(kSigInt) != 0) ::ExitProcess(128 + kSigInt);
  return TRUE;
}

}  // namespace

void StopOnInterrupt() { ::SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

int StopSignal() { return stop_signal.load(); }

}  // namespace mv
