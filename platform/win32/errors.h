// errors.h: Windows' error codes (GetLastError's, and NTSTATUS values turned into them) as the
// codes that errors and the file system's answers carry (Error::code, FolderOutcome::error);
// their text is Windows' own.
#pragma once

#include <system_error>

namespace mv {

// Messages of this category are FormatMessage's, in the system's code page.
const std::error_category& Win32Category();

inline std::error_code Win32Code(unsigned long error) { return {static_cast<int>(error), Win32Category()}; }

// The code of the calling thread's last error.
std::error_code LastErrorCode();

}  // namespace mv
