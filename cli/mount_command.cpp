// mount_command.cpp: "mvdat mount", an archive shown as the read-only folder its unpack would write.
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "commands.h"
#include "error.h"
#include "fuse_mount.h"
#include "messages.h"
#include "system.h"
#include "unpack_tree.h"

namespace mv::cli {
namespace {

// Past this many, the entries left out are only counted.
constexpr std::uint64_t kMostWarnings = 100;

std::string MountpointError(const std::string& mountpoint, int error) {
  return "Cannot mount on \"" + mountpoint + "\". " + TrimSystemText(std::strerror(error));
}

// The mount point must be an empty folder: what stands in it would be hidden while mounted.
void CheckMountpoint(const std::string& mountpoint) {
  struct stat st {};
  if (::stat(mountpoint.c_str(), &st) != 0) throw Error(MountpointError(mountpoint, errno));
  if (!S_ISDIR(st.st_mode)) throw Error(MountpointError(mountpoint, ENOTDIR));
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(mountpoint.c_str()), ::closedir);
  if (!folder) throw Error(MountpointError(mountpoint, errno));
  while (const dirent* item = ::readdir(folder.get())) {
    if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
      throw Error(MountpointError(mountpoint, ENOTEMPTY));
  }
}

// Without the device there is no FUSE; who may open it is fusermount3's business.
void CheckFuseDevice() {
  const char* device = "/dev/fuse";
  struct stat st {};
  if (::stat(device, &st) != 0) throw Error(OpenErrorText(device, TrimSystemText(std::strerror(errno))));
  if (!S_ISCHR(st.st_mode)) throw Error(OpenErrorText(device, TrimSystemText(std::strerror(ENODEV))));
}

std::string Reason(const LeftOutEntry& entry) {
  switch (entry.reason) {
    case LeftOutReason::kNoFilePart:
      return entry.path.empty() ? "it names the folder itself" : "it names the folder \"" + entry.path + "\", not a file";
    case LeftOutReason::kFileInTheWay: return "the file \"" + entry.path + "\" stands where its folder goes";
    case LeftOutReason::kFolderInTheWay: return "the folder \"" + entry.path + "\" stands where it goes";
    case LeftOutReason::kNameTooLong:
      return "the last name of \"" + entry.path + "\" is longer than " + std::to_string(NAME_MAX) + " bytes";
  }
  return "";
}

class LeftOutWarnings {
 public:
  void operator()(const LeftOutEntry& entry) {
    if (++count_ <= kMostWarnings)
      std::fprintf(stderr, "warning: entry %u \"%s\" left out: %s\n", entry.index, entry.name.c_str(),
                   Reason(entry).c_str());
  }
  void Finish() const {
    if (count_ > kMostWarnings)
      std::fprintf(stderr, "warning: %llu more entries left out\n",
                   static_cast<unsigned long long>(count_ - kMostWarnings));
  }

 private:
  std::uint64_t count_ = 0;
};

int Mount(FileSystem& fs, const ParsedArguments& args) {
  if (args.operands.size() != 2) throw UsageError("mount takes an ARCHIVE and a MOUNTPOINT");
  const std::string archive_path = FullPath(args.operands[0]);
  const std::string mountpoint = FullPath(args.operands[1]);
  std::unique_ptr<ReadableFile> archive = fs.OpenArchive(archive_path);
  struct stat archive_stat {};
  if (::stat(archive_path.c_str(), &archive_stat) != 0)
    throw Error(OpenErrorText(archive_path, TrimSystemText(std::strerror(errno))));
  archive_stat.st_size = static_cast<off_t>(archive->Size());
  CheckMountpoint(mountpoint);
  CheckFuseDevice();

  std::optional<UnpackTree> tree;
  {
    // The list is needed only to build the tree; the mount holds the tree alone.
    const NameBase names = LoadNames(fs, args);
    LeftOutWarnings warnings;
    GlobSet globs = OnlyPatterns(args);
    tree = UnpackTree::Build(*archive, names, OnlyFilter(globs), fs.Style(), NAME_MAX, std::ref(warnings));
    if (!tree) throw Error(std::string(kInvalidArchive));
    warnings.Finish();
    // As for unpack, a pattern that matches nothing is an error, found before anything is mounted.
    if (ReportUnmatched(globs)) return kExitError;
  }
  const MountSource source{*tree, *archive, archive_stat, archive_path};
  return ServeMount(source, mountpoint, args.Has("--foreground"));
}

}  // namespace

const Command kMountCommand = {
    "mount", "ARCHIVE MOUNTPOINT", "show the unpacked tree, unpacking nothing (Linux)",
    "Shows at MOUNTPOINT, an empty folder, the tree that unpack would write into an empty folder,\n"
    "read-only, every file read from the archive when it is read. Entries at which unpack would\n"
    "stop are left out with a warning. Returns once mounted; fusermount3 -u MOUNTPOINT unmounts.\n",
    {kNamesOption, kOnlyOption, {'f', "foreground", nullptr, "stay in the foreground until unmounted (Ctrl-C unmounts too)"}},
    Mount};

}  // namespace mv::cli
