// errors.h: the system's error numbers as the codes that errors and the file system's answers
// carry (Error::code, FolderOutcome::error); their text is the C library's.
#pragma once

#include <system_error>

namespace mv {

inline std::error_code ErrnoCode(int error) { return {error, std::generic_category()}; }

}  // namespace mv
