// driver_wait_scenario.cpp: File > Open into an output folder that another run holds: the
// window says in its status bar that it waits, writes nothing and keeps answering, then
// unpacks everything once the other run lets go; or quits at once, when told to while it waits.
#include <windows.h>

#include "tests/e2e/driver_scenarios.h"
#include "tests/e2e/driver_screenshot.h"

namespace e2e {
namespace {

// The folder's paths other than the lock file.
std::vector<std::string> EntriesBesideTheLock(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& [path, node] : ReadTree(folder)) {
    if (path != kLockName) found.push_back(path);
  }
  return found;
}

// Holds the output folder out as another run holds it, until the handle goes.
UniqueHandle HoldAsAnotherRun(const std::string& out) {
  const std::string lock = out + "\\" + std::string(kLockName);
  UniqueHandle other_run(CreateFileA(lock.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  Expect(other_run.get() != INVALID_HANDLE_VALUE,
         "cannot hold " + lock + " as another run would (error " + std::to_string(GetLastError()) + ")");
  return other_run;
}

std::string WaitingNotice(const std::string& out) { return "Waiting for another run that writes into \"" + out + "\\\"..."; }

}  // namespace

void TestWaitForOtherRun(const Environment& env) {
  const App app = StartApp(env, MakeRelease(env, "wait", StandardNames()));
  const std::string map = PatternBytes(1000, 1);
  const std::string wav = PatternBytes(150000, 2);
  ArchiveBuilder archive;
  archive.Add(NameHash("Data\\Maps\\level1.map"), map);
  archive.Add(NameHash("Sound\\intro.wav"), wav);
  archive.Add(NameHash("readme.txt"), "read me");
  const std::string path = WriteArchive(env, "wait.dat", archive.Bytes());
  const std::string out = OutputFolderOf(path);
  MakeFolder(out);

  // Held as another run holds it, until other_run is let go.
  UniqueHandle other_run = HoldAsAnotherRun(out);

  app.OpenArchive(path);
  const std::string notice = WaitingNotice(out);
  // What the status bar shows: the notice across its width, or its panels.
  auto shown = [&] {
    const std::optional<std::string> line = app.StatusLine();
    return line ? "the line " + Quote(*line) : "the panels " + Quote(app.Panel(0)) + ", " + Quote(app.Panel(1));
  };
  // Each read of the bar is a message the window must answer: it does so while it waits.
  WaitFor(
      "the status bar to show the waiting notice " + Quote(notice) + " across its width", kUnpackTimeout,
      [&] { return app.StatusLine() == notice; }, [&] { return "it shows " + shown(); });
  SaveScreenshot(app.Main(), env.shots + "\\main-window-waiting.png");
  ExpectEq("the status bar after the screenshot, still waiting", shown(), "the line " + Quote(notice));
  const std::vector<std::string> early = EntriesBesideTheLock(out);
  Expect(early.empty(), "the window wrote " + Quote(early.empty() ? "" : early[0]) + " while another run held " + out);
  ExpectEq("rows while waiting", std::to_string(app.RowCount()), "0");
  Expect(app.Boxes().empty(), "a box showed while the window waited");

  other_run.reset();
  const Box box = app.WaitBox("Information", kUnpackTimeout);
  ExpectEq("message once the other run let go", box.text, std::string(kUnpackedText));
  ExpectEq("caption", app.Caption(), ProgressCaption(path, 3, 3));
  ExpectEq("the status bar after the unpack", shown(), "the panels " + Quote("Base Records: " + std::to_string(StandardNames().size())) + ", " + Quote(""));
  ExpectEq("status panel 2 after the unpack", app.Panel(2), std::string(kVersionText));
  ExpectEq("rows after the unpack", std::to_string(app.RowCount()), "3");
  app.Dismiss(box);
  // Every entry whole, and the lock files of both runs gone with their handles.
  const Tree expected = {{"Data", std::nullopt},
                         {"Data\\Maps", std::nullopt},
                         {"Data\\Maps\\level1.map", map},
                         {"Sound", std::nullopt},
                         {"Sound\\intro.wav", wav},
                         {"readme.txt", "read me"}};
  const std::string differences = TreeDifferences(ReadTree(out), expected, "the output", "the archive's entries");
  Expect(differences.empty(), "the output after the wait is not the archive's entries:" + differences);
}

void TestQuitWhileWaiting(const Environment& env) {
  // File > Exit, or the close button, while the window waits: the wait ends with nothing
  // written and no box, and the program ends, though the other run still holds the folder.
  const std::string exe = MakeRelease(env, "wait-quit", StandardNames());
  for (const QuitWay& way : kQuitWays) {
    const std::string how(way.how);
    const App app = StartApp(env, exe);
    ArchiveBuilder archive;
    archive.Add(NameHash("readme.txt"), "read me");
    const std::string path = WriteArchive(env, "wait-" + std::string(way.tag) + ".dat", archive.Bytes());
    const std::string out = OutputFolderOf(path);
    MakeFolder(out);
    const UniqueHandle other_run = HoldAsAnotherRun(out);
    app.OpenArchive(path);
    WaitFor(
        how + ": the status bar to show the waiting notice", kUnpackTimeout,
        [&] { return app.StatusLine() == WaitingNotice(out); }, [&] { return "it shows " + Quote(app.Panel(0)); });
    way.quit(app);
    // A box (the success box, an error) would hold the program until it is dismissed.
    Expect(app.WaitExit(kStepTimeout).has_value(), how + ": the program did not end while it waited");
    const std::vector<std::string> written = EntriesBesideTheLock(out);
    Expect(written.empty(), how + ": the window wrote " + Quote(written.empty() ? "" : written[0]));
  }
}

}  // namespace e2e
