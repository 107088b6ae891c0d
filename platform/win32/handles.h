// win32_handles.h: owners of the file handles that the Win32 file system opens.
#pragma once

#include <windows.h>

#include <utility>

namespace mv {

// Owns a file HANDLE; INVALID_HANDLE_VALUE means none.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  FileHandle(FileHandle&& other) noexcept : handle_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.release();
    }
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Close(); }

  HANDLE get() const { return handle_; }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // True when the handle was closed without error (or there was none).
  bool Close() {
    if (!valid()) return true;
    return ::CloseHandle(release()) != 0;
  }

 private:
  HANDLE handle_;
};

}  // namespace mv
