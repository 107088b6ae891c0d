// file_system.h: what the core needs of a file system; platform/ implements it for POSIX and Win32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "core/paths.h"

namespace mv {

// A file opened for reading: an archive, or a plain file of a folder being repacked. Reads
// name their offset, so no position is shared between the entry table and the data ranges.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  virtual std::uint64_t Size() = 0;
  // Reads up to buffer.size() bytes at offset and returns how many were read: fewer only
  // at the end of the file. Throws StreamReadError (messages.h) when the system fails the read.
  virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> buffer) = 0;
};

// Ranges from this size on are worth copying by the system (NewFile::CopyFrom); below it one
// read and one write cost less.
inline constexpr std::uint64_t kDirectCopyMin = 64 * 1024;

// A file being written that has no name yet: it appears under its target name only when
// Commit places it there, so an interrupted or failed write never stands under a real name.
// Destroying it uncommitted leaves nothing behind.
class NewFile {
 public:
  virtual ~NewFile() = default;
  // Throws StreamWriteError unless every byte was written.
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

// What stands at a path. Probe tells only kMissing, kFile (anything but a folder) and kFolder;
// a folder listing also tells links and special files (devices, pipes, sockets) apart.
enum class PathKind { kMissing, kFile, kFolder, kLink, kSpecial };

// One thing that stands in a folder.
struct FolderItem {
  std::string name;
  PathKind kind = PathKind::kFile;
};

// What CreateFolder did: made the folder, found one there, or failed for the system's reason.
struct FolderOutcome {
  enum Kind { kMade, kFound, kFailed } kind = kFailed;
  std::error_code error;  // kFailed: why
};

// A file's device and its number there (inode, or file ID on Windows).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What a write or a replacement of a file changes: its identity, its size and the time it was
// last written (in the system's own units).
struct FileStamp {
  FileIdentity identity;
  std::uint64_t size = 0;
  std::int64_t written = 0;
  bool operator==(const FileStamp&) const = default;
};

// The lock of a folder that runs take turns on before they change a file in it, held until it
// is destroyed.
class FolderLock {
 public:
  virtual ~FolderLock() = default;
};

// The output folder of a run, held from HoldOutputFolder until it is destroyed; or a folder
// held for reading by HoldFolderToRead.
class HeldFolder {
 public:
  virtual ~HeldFolder() = default;
  // True when HoldOutputFolder made the folder: nothing stands in it but what the run puts there.
  virtual bool Made() const = 0;
  // The system's reason why the folder could not be made or opened; none (false) when it is held.
  virtual std::error_code Failure() const = 0;
  // True when the hold gave up waiting for another run: nothing is held, nothing failed.
  virtual bool GaveUp() const = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual const PathStyle& Style() const = 0;

  // Opens an existing archive for reading, with no other opener where the system allows
  // that; throws the open error.
  virtual std::unique_ptr<ReadableFile> OpenArchive(const std::string& path) = 0;

  // The bytes of an existing file or pipe up to its first zero byte, or all of them when it
  // holds none, read while others may read but not write it; throws the open error. A text
  // ends at its first zero byte, so nothing after it is read: an endless source of zero bytes
  // such as /dev/zero is an empty text.
  virtual std::string ReadTextFile(const std::string& path) = 0;

  // Makes the output folder root (and the folders above it) where it is missing, resolves it
  // once (it may be a link) and holds it for the run: runs of any process that write into one
  // folder take turns, and one that has to wait calls waiting first, then waits until the
  // other lets go or give_up (asked again and again while it waits, none: never) gives true,
  // which holds nothing. A folder that refuses what the turns need (a read-only folder where
  // the system keeps them in a file) is held without them: its writes fail there all the same.
  // While it is held, every path below root given to Probe, CreateFolder, the CreateNewFile
  // calls and the Remove calls is walked from the held folder, level by level, and never
  // through a link: a link where a folder goes is that call's failure. When root cannot be
  // made or opened, nothing is held and the holder tells why.
  virtual std::unique_ptr<HeldFolder> HoldOutputFolder(const std::string& root, const std::function<void()>& waiting,
                                                       const std::function<bool()>& give_up) = 0;

  // Resolves the existing folder root once (it may be a link) and holds it for reading: while
  // it is held, every path below root given to ListFolder and OpenFile is walked from the
  // held folder, level by level, and never through a link (a link where a folder goes is that
  // call's open error), so nothing outside root is read, whatever is swapped in meanwhile.
  // When root is no folder or cannot be opened, nothing is held and the holder tells why.
  virtual std::unique_ptr<HeldFolder> HoldFolderToRead(const std::string& root) = 0;

  // What stands at path, without following a final symbolic link.
  virtual PathKind Probe(const std::string& path) = 0;

  // Creates the one folder path (its parent exists). kMade only when this call made it.
  virtual FolderOutcome CreateFolder(const std::string& path) = 0;

  // The system's code for a path, or one of its components, longer than Style() allows.
  virtual std::error_code TooLongError() const = 0;

  // Starts a new file that Commit will place at target; throws the create error.
  virtual std::unique_ptr<NewFile> CreateNewFile(const std::string& target) = 0;

  // CreateNewFile whose target is checked only by Commit: a folder that stands at target
  // gives the create error there, which saves a look-up on every file.
  virtual std::unique_ptr<NewFile> CreateNewFileCheckedAtCommit(const std::string& target) { return CreateNewFile(target); }

  // Places an empty file at target, complete from its creation, without replacing anything:
  // false when a file already stands there, as Commit; a folder there, or any other failure,
  // throws the create error. As a new file that is committed at once by default; a system
  // that creates a file only where nothing stands does it in one step.
  virtual bool CreateEmptyFile(const std::string& target) { return CreateNewFileCheckedAtCommit(target)->Commit(); }

  // Ends a run of new files, once each of them is committed or dropped: what the file system
  // kept for them (a place for their temporaries) goes.
  virtual void EndNewFiles() {}

  // How many entries are best written at once. Above 1, Probe, the CreateNewFile calls,
  // NewFile and ReadableFile::ReadAt are called from that many threads together.
  virtual unsigned EntryWriters() const { return 1; }

  // Remove what a run placed, to undo the entries written ahead of an earlier entry's
  // failure: the file at path, and the folder at path only when it is empty. Failures are
  // ignored: what cannot be removed stays.
  virtual void RemoveFile(const std::string& path) = 0;
  virtual void RemoveEmptyFolder(const std::string& path) = 0;

  // What stands directly in folder, in no set order; a link is a kLink whatever it leads to.
  // This tool's own temporaries (of a run that writes there now, or one that was killed) are
  // left out: they are never a user's file. Throws the open error.
  virtual std::vector<FolderItem> ListFolder(const std::string& folder) = 0;

  // Opens an existing plain file for reading while others may read but not write it;
  // throws the open error.

  // What tells the file at path from every other, however the path is spelled (a link
  // followed); none when nothing stands there.
  virtual std::optional<FileIdentity> Identity(const std::string& path) = 0;
  // Its identity, size and time of the last write (a link followed); none when nothing stands there.
  virtual std::optional<FileStamp> Stamp(const std::string& path) = 0;

  // Locks the folder of the file at path (of the file a link there leads to, on POSIX) for the
  // runs of any process that change a file of it: flock on the folder's handle on POSIX, on
  // Windows a lock file in it opened without sharing and deleted with its handle, the lock of a
  // held output folder too. One that has to wait calls waiting first, and stops waiting, with
  // nothing held (nullptr), when give_up says so. Throws the open error of the folder.
  virtual std::unique_ptr<FolderLock> LockFolderOf(const std::string& path, const std::function<void()>& waiting,
                                                   const std::function<bool()>& give_up) = 0;
  virtual std::unique_ptr<ReadableFile> OpenFile(const std::string& path) = 0;

  // Starts a file that Commit will put at target in one step, replacing any file that
  // stands there; until then target is untouched. A target that is a link is replaced through
  // it: its final target gets the new file, the link stays. The new file keeps the permission
  // bits of the file it replaces. Throws the create error; and before anything is made, the
  // open error "Not a regular file" when a pipe, a device or a socket stands there.
  virtual std::unique_ptr<NewFile> CreateReplacement(const std::string& target) = 0;

  // CreateReplacement for a target below a held output folder, walked as CreateNewFile's is: a
  // link at target is itself replaced, never followed, so nothing is written outside the folder.
  virtual std::unique_ptr<NewFile> CreateOverwrite(const std::string& target) = 0;
};

// Ends a file system's run of new files when the scope that makes them is left, however it is
// left; End ends it sooner.
class NewFilesRun {
 public:
  explicit NewFilesRun(FileSystem& fs) : fs_(fs) {}
  ~NewFilesRun() { fs_.EndNewFiles(); }
  NewFilesRun(const NewFilesRun&) = delete;
  NewFilesRun& operator=(const NewFilesRun&) = delete;
  void End() { fs_.EndNewFiles(); }

 private:
  FileSystem& fs_;
};

}  // namespace mv
