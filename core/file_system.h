// file_system.h: what the core needs of a file system; platform/ implements it for POSIX and Win32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "paths.h"

namespace mv {

// A file opened for reading: an archive, or a plain file of a folder being repacked. Reads
// name their offset, so no position is shared between the entry table and the data ranges.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  virtual std::uint64_t Size() = 0;
  // Reads up to buffer.size() bytes at offset and returns how many were read: fewer only
  // at the end of the file. Throws Error(kStreamReadError) when the system fails the read.
  virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> buffer) = 0;
};

// A file being written that has no name yet: it appears under its target name only when
// Commit places it there, so an interrupted or failed write never stands under a real name.
// Destroying it uncommitted leaves nothing behind.
class NewFile {
 public:
  virtual ~NewFile() = default;
  // Throws Error(kStreamWriteError) unless every byte was written.
  virtual void Write(std::span<const std::byte> bytes) = 0;
  // Appends up to size bytes of source, from offset on, without passing them through this
  // process, where the system can, and returns how many it appended. It stops short, with no
  // error, wherever it cannot go on (the end of source included): the caller writes the rest
  // through its own buffer, and that path reports any error.
  virtual std::uint64_t CopyFrom(ReadableFile& /*source*/, std::uint64_t /*offset*/, std::uint64_t /*size*/) {
    return 0;
  }
  // Gives the file its target name without replacing anything. False when a file already
  // stands there (the new one is then dropped); a folder there, or any other failure,
  // throws the create error. A file from CreateReplacement replaces a file that stands
  // there instead, and so never gives false.
  virtual bool Commit() = 0;
};

enum class PathKind { kMissing, kFile, kFolder };

// One thing that stands in a folder: a plain file or a folder.
struct FolderItem {
  std::string name;
  PathKind kind = PathKind::kFile;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual const PathStyle& Style() const = 0;

  // Opens an existing archive for reading, with no other opener where the system allows
  // that; throws the open error.
  virtual std::unique_ptr<ReadableFile> OpenArchive(const std::string& path) = 0;

  // The whole content of an existing file, read while others may read but not write it;
  // throws the open error.
  virtual std::string ReadWholeFile(const std::string& path) = 0;

  // What stands at path, without following a final symbolic link.
  virtual PathKind Probe(const std::string& path) = 0;

  // Creates the one folder path (its parent exists); true when it now exists as a folder.
  virtual bool CreateFolder(const std::string& path) = 0;

  // Starts a new file that Commit will place at target; throws the create error.
  virtual std::unique_ptr<NewFile> CreateNewFile(const std::string& target) = 0;

  // CreateNewFile whose target is checked only by Commit: a folder that stands at target
  // gives the create error there, which saves a look-up on every file.
  virtual std::unique_ptr<NewFile> CreateNewFileCheckedAtCommit(const std::string& target) { return CreateNewFile(target); }

  // How many entries are best written at once. Above 1, Probe, the CreateNewFile calls,
  // NewFile and ReadableFile::ReadAt are called from that many threads together.
  virtual unsigned EntryWriters() const { return 1; }

  // Remove what a run placed, to undo the entries written ahead of an earlier entry's
  // failure: the file at path, and the folder at path only when it is empty. Failures are
  // ignored: what cannot be removed stays.
  virtual void RemoveFile(const std::string& path) = 0;
  virtual void RemoveEmptyFolder(const std::string& path) = 0;

  // The files and folders directly in folder, in no set order. A link counts as what it
  // leads to, but a link to a folder and anything that is neither a plain file nor a folder
  // is left out, so a walk down the tree always ends. Throws the open error.
  virtual std::vector<FolderItem> ListFolder(const std::string& folder) = 0;

  // Opens an existing plain file for reading while others may read but not write it;
  // throws the open error.
  virtual std::unique_ptr<ReadableFile> OpenFile(const std::string& path) = 0;

  // Starts a file that Commit will put at target in one step, replacing any file that
  // stands there; until then target is untouched. Throws the create error.
  virtual std::unique_ptr<NewFile> CreateReplacement(const std::string& target) = 0;
};

}  // namespace mv
