// unpack.cpp: the unpack command, one loop over the table that hands each entry to the writers.
#include "core/unpack.h"

#include <exception>
#include <memory>
#include <optional>

#include "core/entry_writer.h"
#include "core/messages.h"
#include "core/paths.h"

namespace mv {

namespace {

std::string CountsText(const UnpackSummary& s, const WritePolicy& policy) {
  if (policy.dry_run)
    return UnpackDryRunSummaryText(s.listed, s.written, s.replaced, s.skipped, s.shared_name, s.bytes_written,
                                   policy.replace_existing);
  if (policy.replace_existing)
    return UnpackReplacingSummaryText(s.listed, s.written, s.replaced, s.shared_name, s.bytes_written);
  return UnpackSummaryText(s.listed, s.written, s.skipped, s.shared_name, s.bytes_written);
}

}  // namespace

// The counts, and where the files went once the archive could be read.
std::string UnpackSummaryLine(const UnpackSummary& s, const WritePolicy& policy) {
  std::string line = CountsText(s, policy);
  if (!s.output_root.empty()) line += IntoOutputFolderText(s.output_root);
  return line;
}

std::optional<std::string> OutputFolderHint(const Error& error, const UnpackRequest& request,
                                            const UnpackSummary& summary, const PathStyle& style) {
  const std::error_code& code = error.code();
  const bool refused = code == std::errc::permission_denied || code == std::errc::read_only_file_system ||
                       code == std::errc::operation_not_permitted;
  // A folder that took a file of the run is no folder the system refused.
  const bool took_files = summary.written + summary.replaced > 0;
  if (!request.output_root.empty() || error.kind() != ErrorKind::kCreate || !refused || took_files) return std::nullopt;
  return OutputFolderHintText(OutputRootFor(request.archive_path, style));
}

std::optional<std::string> SharedNameHint(const UnpackSummary& summary, std::string_view archive) {
  if (summary.shared_name == 0) return std::nullopt;
  return SharedNameHintText(summary.shared_name, archive);
}

ArchiveStatus RunUnpack(const UnpackRequest& request, const NameBase& names, FileSystem& fs, UnpackView& view,
                        UnpackSummary& summary) {
  const PathStyle& style = fs.Style();
  view.ClearRows();
  view.SetCurrentName("");
  const std::string base_caption = ArchiveCaptionText(SplitPath(request.archive_path, style).file);
  view.SetCaption(base_caption);

  std::unique_ptr<ReadableFile> archive = fs.OpenArchive(request.archive_path);
  ArchiveReader reader(*archive);
  std::optional<ArchiveHeader> header = reader.ReadHeader();
  if (!header) {
    archive.reset();
    view.SetCaption(std::string(kProgramTitle));
    view.ShowMessage(kInvalidArchive, kErrorTitle, MessageIcon::kError);
    return ArchiveStatus::kInvalid;
  }

  const std::string output_root = request.output_root.empty()
                                      ? OutputRootFor(request.archive_path, style)
                                      : WithTrailingSeparator(request.output_root, style);
  summary.output_root = output_root;
  unsigned writers = request.writers == 0 ? fs.EntryWriters() : std::min(request.writers, fs.EntryWriters());
  // A replacement cannot be taken back when a later entry fails, so they go one at a time.
  if (request.policy.replace_existing || request.policy.dry_run) writers = 1;
  // Declared before the writer, so that the run ends after the writer's files are gone.
  NewFilesRun run(fs);
  const std::uint32_t count = header->entry_count;
  EntryWriter writer(fs, *archive, view, summary, writers, count, output_root, request.policy);

  bool stopped = false;
  try {
    for (std::uint32_t i = 1; i <= count && !(stopped = view.StopRequested() || writer.GaveUp()); ++i) {
      const bool refresh = view.ShouldRefresh() || i == count;
      if (refresh) {
        view.SetCaption(ProgressCaptionText(base_caption, i, count));
        view.ShowProgress(i, count, summary);
      }
      std::string name;
      try {
        const ArchiveEntry entry = reader.NextEntry();
        name = names.Lookup(entry.name_hash);
        if (!request.include || request.include(name)) {
          if (refresh) view.SetCurrentName(name);
          Target target = ConfinedTarget(output_root, name, style);
          // A Name that has no file name in the user's encoding has no place to be written.
          if (const std::string* why = names.NotConverted(entry.name_hash))
            writer.FailHere(i, entry, std::move(name), std::make_exception_ptr(NotConvertedError(target.path, *why)));
          writer.Add(i, entry, std::move(name), std::move(target));
        }
      } catch (const EntryFailure&) {
        throw;
      } catch (...) {
        // The record could not be read: the entries before it are done first, and an
        // error of theirs comes first.
        std::exception_ptr error = std::current_exception();
        writer.Finish();
        throw EntryFailure{i, name, error};
      }
      if (refresh) view.ProcessEvents();
    }
    writer.Finish();
    stopped = stopped || writer.GaveUp();
  } catch (const EntryFailure& failure) {
    view.SetCaption(ProgressCaptionText(base_caption, failure.index, count));
    view.SetCurrentName(failure.name);
    std::rethrow_exception(failure.error);
  }

  // Nothing of the run is left in the output when the message says it is done, nor does the
  // run hold the folder any more (on Windows its lock file goes with the hold).
  run.End();
  writer.Release();
  view.SetCurrentName("");
  archive.reset();
  if (stopped) return ArchiveStatus::kStopped;
  view.ShowMessage(kUnpacked, kInformationTitle, MessageIcon::kInformation);
  return ArchiveStatus::kValid;
}

}  // namespace mv
