// posix_file_system.h: the core's file system on Linux and other POSIX systems.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_set>

#include "file_system.h"

namespace mv {

// Names are written as their bytes stand, with "/" between folders. A new file is made
// unnamed (O_TMPFILE) in its folder, or under a hidden temporary name where the file
// system lacks that, and linked into place only when complete and only where nothing stands.
class PosixFileSystem final : public FileSystem {
 public:
  const PathStyle& Style() const override { return style_; }
  std::unique_ptr<ReadableFile> OpenArchive(const std::string& path) override;
  std::string ReadWholeFile(const std::string& path) override;
  PathKind Probe(const std::string& path) override;
  bool CreateFolder(const std::string& path) override;
  std::unique_ptr<NewFile> CreateNewFile(const std::string& target) override;
  std::unique_ptr<NewFile> CreateNewFileCheckedAtCommit(const std::string& target) override;
  unsigned EntryWriters() const override;
  void RemoveFile(const std::string& path) override;
  void RemoveEmptyFolder(const std::string& path) override;
  std::vector<FolderItem> ListFolder(const std::string& folder) override;
  std::unique_ptr<ReadableFile> OpenFile(const std::string& path) override;
  std::unique_ptr<NewFile> CreateReplacement(const std::string& target) override;

 private:
  PathStyle style_ = PathStyle::Posix();
  // Whether this process may link an unnamed file by its descriptor alone.
  std::atomic<bool> link_by_handle_ = true;
  // Folders whose stale temporaries this run has removed (only where it writes named ones).
  std::mutex swept_mutex_;
  std::unordered_set<std::string> swept_folders_;
};

}  // namespace mv
