// posix_temporaries.h: named temporaries, marked as this tool's, swept once their run is gone,
// and removed when the run is interrupted.
#pragma once

#include <cstdint>
#include <string>

namespace mv {

// Marks the temporary open at fd as one of this run's: an extended attribute that holds the
// run's process, its start and a random id. False where the file system holds no such mark;
// such a temporary is never swept.
bool MarkTemporary(int fd);

// Takes the mark off a complete file just before it gets its real name: a file that stands
// under a real name, whatever that name, carries no mark and is never swept.
void UnmarkTemporary(int fd);

// Removes from the folder open at folder_fd the files of the temporaries' name form that
// carry the mark of a run that is gone. An unmarked file is left alone, whatever its name.
void SweepStaleTemporaries(int folder_fd);

// Creates a new temporary called name in the folder open at folder_fd, marks it and notes
// it among the temporaries this process is writing, so that an interrupted run removes it
// before it exits; number is what UnregisterTemporary takes. -1 with errno on failure.
int CreateTemporary(int folder_fd, const std::string& name, unsigned mode, std::uint64_t& number);
void UnregisterTemporary(std::uint64_t number);

// Removes every registered temporary; called once, as the process ends on a signal.
void RemoveRegisteredTemporaries();

}  // namespace mv
