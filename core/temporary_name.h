// temporary_name.h: the one name form of the files a run writes before they take their real name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mv {

// ".mvdat-PID-RANDOM.tmp": hidden, with the writing process's id in decimal and 16 hex digits
// of a random number, so that no two writers pick one name and a person can tell whose it is.
std::string TemporaryFileName(unsigned long pid, std::uint64_t random);

// The writer's process id when name has exactly that form. The form alone proves nothing (an
// entry may carry such a name): the file systems remove a temporary only by the mark they set.
std::optional<unsigned long> TemporaryFileWriter(std::string_view name);

// ".mvdat-PID.tmp": the folder of one process's temporaries, where a file system keeps them
// apart from the files beside it.
std::string TemporaryFolderName(unsigned long pid);

// The process id when name has exactly the folder's form.
std::optional<unsigned long> TemporaryFolderWriter(std::string_view name);

}  // namespace mv
