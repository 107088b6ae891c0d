// posix_temporaries.h: named temporaries, marked as this tool's, swept once their run is gone,
// and removed when the run is interrupted.
#pragma once

#include <cstdint>
#include <string>

namespace mv {

// Takes the mark off a file once it stands under its real name. The mark names the temporary
// it was made for, so the file is never swept even while it still carries one.
void UnmarkTemporary(int fd);

// Removes from the folder open at folder_fd the files of the temporaries' name form that
// carry the mark of a run that is gone, made for that very name, and that no run holds: a
// run holds the lock of its temporary (flock) while it lives, which shows across PID
// namespaces, where the process that the mark names may be another or none. An unmarked file
// is left alone, whatever its name: also a temporary whose run was killed between its
// creation and its mark.
void SweepStaleTemporaries(int folder_fd);

// Whether the plain file called name in the folder open at folder_fd is a temporary of this
// tool: named as one and carrying the mark of the run that made it under that name, gone or not.
bool IsMarkedTemporary(int folder_fd, const char* name);

// Creates a new temporary called name in the folder open at folder_fd, holds its lock, marks it
// as this run's (an extended attribute that holds the run's process, its start, a random id
// and name; none where the file system holds no such mark) and notes it among the temporaries this process
// is writing, so that an interrupted run removes it before it exits; number is what
// UnregisterTemporary takes. With unnamed_first, and where the file system makes unnamed files,
// the file is made unnamed and marked before it takes its name, so a kill at any point leaves
// either nothing or a marked temporary; otherwise a kill between its creation and its mark
// leaves it unmarked. -1 with errno on failure.
int CreateTemporary(int folder_fd, const std::string& name, unsigned mode, bool unnamed_first, std::uint64_t& number);
void UnregisterTemporary(std::uint64_t number);

// Whether error, of an open with O_TMPFILE, says that the file system makes no unnamed files.
bool RefusesUnnamedFiles(int error);

// Gives the unnamed file (O_TMPFILE) open at fd the name in the folder open at folder_fd,
// only where nothing stands there. 0, or -1 with errno.
int LinkUnnamedFile(int fd, int folder_fd, const char* name);

// Removes every registered temporary; called once, as the process ends on a signal.
void RemoveRegisteredTemporaries();

}  // namespace mv
