// system_file_system.h: the file system of the system the tests run on, as a class to derive from.
#pragma once

#ifdef _WIN32
#include "platform/win32/file_system.h"
#else
#include "platform/posix/file_system.h"
#endif

namespace mv::test {

// A test's file system derives from this and overrides only the calls it makes fail, wait or
// report; every other call is the system's own, with nothing to forward by hand.
#ifdef _WIN32
using SystemFileSystem = Win32FileSystem;
#else
using SystemFileSystem = PosixFileSystem;
#endif

}  // namespace mv::test
