// system.h: the platform's services for the programs: its file system and the program's place.
#pragma once

#include <memory>
#include <string>

#include "file_system.h"

namespace mv {

// The file system of the system the program runs on.
std::unique_ptr<FileSystem> NewSystemFileSystem();

// The folder of the running program file, ending in the system's separator.
std::string ProgramFolder();

}  // namespace mv
