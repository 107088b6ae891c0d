// name_list_append.h: names appended to a name list by runs that may append to it at once, and
// while a person edits it, without a line lost.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/file_system.h"

namespace mv {

// Throws Error naming path when the list there could not take names: it holds a zero byte (the
// list ends at it, so no line appended after it would ever be read), or nothing can be made in
// its folder (the create error of an unnamed file made there and dropped: a read-only folder
// fails now, not after a search). A missing list is an empty one.
void CheckAppendable(FileSystem& fs, const std::string& path);

// The bytes that append names to a list: one CR LF line each, after a CR LF of its own when the
// list's last line has no break (so that it stays a line of its own).
std::string AppendedLines(const std::vector<std::string>& names, bool list_ends_in_break);

struct AppendOutcome {
  std::vector<std::string> written;  // in the order given
  // Names left out, each with the listed line that has its hash already: the name itself, or
  // another name that collides with it.
  std::vector<std::pair<std::string, std::string>> refused;
};

// Appends to the list at path each name whose hash no line of it has (nor an earlier name of
// names), in one step, so a failure leaves the list as it was. The lock of the list's folder
// (FileSystem::LockFolderOf) is taken before the list is read: runs of any process that append
// take turns. A change by a program that takes no lock (an editor) is found before the
// replacement, by the list's size, time and file number against those read: the list is then
// read again and the names appended to what is there. waiting and give_up as LockFolderOf;
// none when given up, with nothing written. Throws as CheckAppendable does, and the write
// error naming the list when it cannot be written whole (a full disk).
std::optional<AppendOutcome> AppendNames(FileSystem& fs, const std::string& path, const std::vector<std::string>& names,
                                         const std::function<void()>& waiting, const std::function<bool()>& give_up);

}  // namespace mv
