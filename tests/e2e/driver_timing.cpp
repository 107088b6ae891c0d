// driver_timing.cpp: one timed unpack through the window.
#include "tests/e2e/driver_timing.h"

#include <cstdio>

#include "app/control_ids.h"
#include "tests/e2e/driver_scenarios.h"

namespace e2e {

void TimeUnpack(const Environment& env, const std::string& archive, const std::string& list) {
  Expect(IsFile(archive), "no archive at " + archive);
  // An existing output folder would make the run end at its first entry instead.
  Expect(!IsFolder(OutputFolderOf(archive)), "the output folder " + OutputFolderOf(archive) + " exists already");
  // nullopt stands in place of the names, since the caller's own list file is copied in below,
  // before the program starts.
  const std::string exe = MakeRelease(env, "time-unpack", std::nullopt);
  const std::string folder = exe.substr(0, exe.rfind('\\'));
  // CopyFileA makes no folders, so this one must exist first.
  MakeFolder(folder + "\\Projects");
  Expect(CopyFileA(list.c_str(), (folder + "\\Projects\\FileNames.list").c_str(), FALSE) != 0,
         "cannot copy the name list " + list);

  App app = StartApp(env, exe);
  // OpenArchive returns the moment Open was pressed, so filling in the dialog is not timed.
  const auto pressed = app.OpenArchive(archive);
  const Box box = app.WaitBox("Information", kTimedUnpackTimeout);
  // Read before the checks and the printing, so that they add nothing to the time.
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - pressed;
  ExpectEq("the box after the unpack", box.text, std::string(kUnpackedText));
  std::printf("window-unpack-seconds: %.3f\n", seconds.count());
  // Output to a pipe is buffered; flushing hands the result over even if a later step fails.
  std::fflush(stdout);

  app.Dismiss(box);
  app.Command(MV_CMD_EXIT);
  const auto code = app.WaitExit(kStepTimeout);
  Expect(code.has_value(), "the program did not exit within " + std::to_string(kStepTimeout.count()) + " ms of File > Exit");
}

}  // namespace e2e
