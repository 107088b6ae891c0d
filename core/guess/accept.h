// accept.h: accepted names appended to a name list, through the file system, whole or not at all.
#pragma once

#include <string>
#include <vector>

#include "core/guess/evidence.h"
#include "core/file_system.h"

namespace mv {

// Throws Error naming path when the list there holds a zero byte: the list ends at it, so no
// line appended after it would ever be read. A missing list is an empty one.
void CheckAppendable(FileSystem& fs, const std::string& path);

// The list at path with the accepted names appended (AcceptedLines), put in its place in one
// step: a failure leaves it as it was. Throws Error as CheckAppendable does, and the file
// system's errors.
void AppendToNameList(FileSystem& fs, const std::string& path, const std::vector<RankedHit>& accepted);

}  // namespace mv
