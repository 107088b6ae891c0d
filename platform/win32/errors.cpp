// errors.cpp: the category of Windows' error codes.
#include "platform/win32/errors.h"

#include <windows.h>

#include <string>

#include "core/messages.h"

namespace mv {
namespace {

class Win32ErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "win32"; }
  std::string message(int error) const override {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    if (length == 0) return UnknownSystemErrorText(static_cast<unsigned long>(error));
    std::string raw(text, length);
    ::LocalFree(text);
    return raw;
  }
  // The codes that core asks about by their portable name (a refusal, a read-only medium).
  std::error_condition default_error_condition(int error) const noexcept override {
    switch (error) {
      case ERROR_ACCESS_DENIED: return std::errc::permission_denied;
      case ERROR_WRITE_PROTECT: return std::errc::read_only_file_system;
      default: return {error, *this};
    }
  }
};

}  // namespace

const std::error_category& Win32Category() {
  static const Win32ErrorCategory category;
  return category;
}

std::error_code LastErrorCode() { return Win32Code(::GetLastError()); }

}  // namespace mv
