// system.h: the platform's services for the programs: its file system, the program's place,
// full paths, and whether a person watches the standard error stream.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/file_system.h"
#include "core/name_encoding.h"

namespace mv {

// The file system of the system the program runs on.
std::unique_ptr<FileSystem> NewSystemFileSystem();

// The code page named (cp1252, cp932; on Windows also its number) beside the user's encoding:
// UTF-8, through iconv; on Windows the system's code page. Throws an Error when the system knows
// no such code page, or in it "\" or "/" is no character of its own.
std::unique_ptr<NameEncoding> OpenNameEncoding(const std::string& code_page);

// From here on, SIGINT and SIGTERM end the process with 130 and 143 once the named
// temporaries it is writing are removed. Call it before any thread starts. On Windows there is
// nothing to do: the system deletes a temporary with its handle, however the process ends.
void RemoveTemporariesOnInterrupt();

// Raises this process's limit on open files to the most it may have, so that a walk keeps
// the handle of every folder of a run (a folder opened once). For a program of its own
// (mvdat), never for a library inside another's process. Nothing to do on Windows.
void RaiseOpenFileLimit();

// The folder of the running program file, ending in the system's separator.
std::string ProgramFolder();

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> EnvironmentValue(const char* name);

// path made absolute against the current folder, in the same bytes (the system's code page
// on Windows) as the file system's calls take; path itself when the system cannot say.
std::string FullPath(const std::string& path);

// True when standard error is a terminal, where a progress line is worth drawing.
bool StandardErrorIsTerminal();

// From here on standard output takes bytes as they are (mvdat cat): on Windows no LF becomes
// CR LF, as it does in text mode.
void StandardOutputTakesBytes();

// How many columns the terminal of standard error shows now; nothing when it is none or does
// not say.
std::optional<unsigned> StandardErrorColumns();

// From here on, the first Ctrl-C or SIGTERM (on Windows Ctrl-C or Ctrl-Break) asks the program
// to stop instead of ending it: StopSignal() then gives the signal's number (SIGINT 2, SIGTERM
// 15), 0 before one came. A second one ends the program at once, with 128 + its number (on
// POSIX as RemoveTemporariesOnInterrupt does, which must have been called first).
void StopOnInterrupt();
int StopSignal();

}  // namespace mv
