// posix_file_system.h: the core's file system on Linux and other POSIX systems.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/file_system.h"
#include "platform/held_folders.h"
#include "platform/posix/folders.h"

namespace mv {

// Names are written as their bytes stand, with "/" between folders. A new file is made
// unnamed (O_TMPFILE) in its folder, or under a hidden temporary name where the file
// system lacks that, and linked into place only when complete and only where nothing stands.
// Below a held output folder every call works from the handles of the folders, never
// through a link. A test derives from it to change a few calls; it calls none of its own
// virtual calls but by its own name, so an override sees only what the caller asks.
class PosixFileSystem : public FileSystem {
 public:
  const PathStyle& Style() const override { return style_; }
  std::unique_ptr<ReadableFile> OpenArchive(const std::string& path) override;
  std::string ReadTextFile(const std::string& path) override;
  std::unique_ptr<HeldFolder> HoldOutputFolder(const std::string& root, const std::function<void()>& waiting,
                                               const std::function<bool()>& give_up) override;
  std::unique_ptr<HeldFolder> HoldFolderToRead(const std::string& root) override;
  PathKind Probe(const std::string& path) override;
  FolderOutcome CreateFolder(const std::string& path) override;
  std::error_code TooLongError() const override;
  std::unique_ptr<NewFile> CreateNewFile(const std::string& target) override;
  std::unique_ptr<NewFile> CreateNewFileCheckedAtCommit(const std::string& target) override;
  bool CreateEmptyFile(const std::string& target) override;
  unsigned EntryWriters() const override;
  void RemoveFile(const std::string& path) override;
  void RemoveEmptyFolder(const std::string& path) override;
  std::vector<FolderItem> ListFolder(const std::string& folder) override;
  std::unique_ptr<ReadableFile> OpenFile(const std::string& path) override;
  std::optional<FileIdentity> Identity(const std::string& path) override;
  std::optional<FileStamp> Stamp(const std::string& path) override;
  std::unique_ptr<FolderLock> LockFolderOf(const std::string& path, const std::function<void()>& waiting,
                                           const std::function<bool()>& give_up) override;
  std::unique_ptr<NewFile> CreateReplacement(const std::string& target) override;
  std::unique_ptr<NewFile> CreateOverwrite(const std::string& target) override;

 private:
  // The place of path: below a held output folder by a walk from its handle, elsewhere by
  // the path itself. False with the system's error number when its folder cannot be opened.
  bool Locate(const std::string& path, Place& place, int& error);
  // The folder to list, opened to be read: below a folder held for reading by a walk from its
  // handle, elsewhere by the path itself. Invalid, with errno, when it cannot be opened.
  FileDescriptor OpenFolderToList(const std::string& folder);
  // Removes the stale temporaries of place's folder, once a run.
  void SweepOnce(const Place& place);
  // A replacement that Commit moves to resolved, in place of the file or link there; errors
  // name target.
  std::unique_ptr<NewFile> StartReplacement(const std::string& target, const std::string& resolved);

  PathStyle style_ = PathStyle::Posix();
  HeldFolders<PosixFolderWalker> held_;
  HeldFolders<PosixFolderWalker> reading_;  // the folders held for reading
  std::mutex swept_mutex_;
  std::unordered_set<std::string> swept_folders_;  // as device:inode
};

}  // namespace mv
