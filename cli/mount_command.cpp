// mount_command.cpp: "mvdat mount", an archive shown as the read-only folder its unpack would write.
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "cli/commands.h"
#include "core/error.h"
#include "core/hash_text.h"
#include "platform/posix/fuse_mount.h"
#include "core/messages.h"
#include "platform/system.h"
#include "core/unpack_tree.h"

namespace mv::cli {
namespace {

const Option kForegroundOption = {'f', "foreground", nullptr,
                                  "stay in the foreground until unmounted (Ctrl-C unmounts too)"};
const Option kCacheAheadOption = {'\0', "cache-ahead", "SIZE",
                                  "at most SIZE bytes (K, M, G: 1024) of files of up to 128K put into the "
                                  "system's cache before they are read (default: 1G, or an eighth of the "
                                  "memory if less; 0: none)"};

std::uint64_t CacheAhead(const ParsedArguments& args) {
  if (!args.Has(kCacheAheadOption)) return DefaultCacheAhead();
  const std::string text = args.Last(kCacheAheadOption);
  if (const std::optional<std::uint64_t> size = ParseSize(text)) return *size;
  throw UsageError("option --cache-ahead takes a number of bytes, K, M or G after it for units of 1024, not \"" +
                   text + "\"");
}

// Past this many, the entries left out are only counted.
constexpr std::uint64_t kMostWarnings = 100;

class LeftOutWarnings {
 public:
  LeftOutWarnings(const PathStyle& style, const std::string& archive) : style_(style), archive_(archive) {}
  void operator()(const LeftOutEntry& entry) {
    if (++count_ <= kMostWarnings) ShowDiagnostic(ArchivePrefixedText(archive_, LeftOutWarning(entry, style_)));
  }
  void Finish() const {
    if (count_ > kMostWarnings) ShowDiagnostic(ArchivePrefixedText(archive_, MoreLeftOutText(count_ - kMostWarnings)));
  }

 private:
  const PathStyle& style_;
  const std::string& archive_;
  std::uint64_t count_ = 0;
};

int Mount(FileSystem& fs, const ParsedArguments& args) {
  if (args.operands.size() != 2) throw UsageError("mount takes an ARCHIVE and a MOUNTPOINT");
  const std::unique_ptr<NameEncoding> encoding = NameEncodingOf(args);
  const std::uint64_t cache_ahead = CacheAhead(args);
  const std::string archive_path = FullPath(args.operands[0]);
  const std::string given_mountpoint = FullPath(args.operands[1]);
  // What goes wrong with the archive is named in an error line of the archive, as in list and unpack.
  auto archive_error = [&args](std::string_view message) {
    std::fprintf(stderr, "%s\n", ArchiveErrorLine(args.operands[0], message).c_str());
    return kExitError;
  };
  std::unique_ptr<ReadableFile> archive;
  try {
    archive = fs.OpenArchive(archive_path);
  } catch (const Error& e) {
    return archive_error(e.what());
  }
  const std::string mountpoint = CheckMountPoint(given_mountpoint);

  std::optional<UnpackTree> tree;
  {
    // The list is needed only to build the tree; the mount holds the tree alone.
    const NameBase names = LoadNames(fs, args, encoding.get());
    LeftOutWarnings warnings(fs.Style(), args.operands[0]);
    GlobSet globs = OnlyPatterns(args);
    try {
      tree = UnpackTree::Build(*archive, names, globs.Filter(), fs.Style(), std::ref(warnings));
    } catch (const Error& e) {
      return archive_error(e.what());
    }
    if (!tree) return archive_error(kInvalidArchive);
    warnings.Finish();
    // As for unpack, a pattern that matches nothing is an error, found before anything is mounted.
    if (ReportUnmatched(globs)) return kExitError;
  }
  // In the background this process exits inside ServeMount, once the mount stands, and the
  // server's stderr is gone: what would follow the run is said before mounting.
  ShowLaterWarnings(args);
  return ServeMount(MountSource{*tree, *archive, archive_path, cache_ahead}, mountpoint, args.Has(kForegroundOption));
}

}  // namespace

const Command kMountCommand = {
    "mount", "ARCHIVE MOUNTPOINT", "show the unpacked tree, unpacking nothing (Linux)",
    "Shows at MOUNTPOINT, an empty folder, the tree that unpack would write into an empty folder, "
    "read-only, every file read from the archive when it is read. Entries at which unpack would "
    "stop are left out with a warning. Returns once mounted; fusermount3 -u MOUNTPOINT unmounts.\n"
    "A program that lists folders and reads their files has a folder's small files put into the "
    "system's cache before it asks for them, so that reading them needs no round trip to mvdat "
    "(--cache-ahead); one that only lists costs nothing of the kind.\n",
    {kNamesOption, kOnlyOption, kCacheAheadOption, kForegroundOption, kNameEncodingOption},
    Mount};

}  // namespace mv::cli
