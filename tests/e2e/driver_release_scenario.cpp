// driver_release_scenario.cpp: the release zip as a user unpacks it. The window program starts
// from it with no error box and the zip's name list loaded, and unpacks an archive under the
// Names of that list; mvdat.exe beside it finds the same list by itself and writes the same tree.
#include "app/control_ids.h"
#include "core/name_list.h"
#include "tests/e2e/driver_scenarios.h"

namespace e2e {

void TestReleaseZip(const Environment& env) {
  Expect(!env.release.empty(), "no --release folder, where the release zip is unpacked, was given");
  const std::string list = env.release + "\\Projects\\FileNames.list";
  const auto text = ReadBytes(list);
  Expect(text.has_value(), "the release holds no " + list);
  const mv::NameList names = mv::NameList::FromBytes(*text);
  Expect(names.size() >= 2, "the release's name list holds fewer than two names");
  const std::string first(names[0]);

  App app = StartApp(env, env.release + "\\MVDATUnpacker.exe");
  WaitPostedHandled(app.Control(MV_ID_HASH_STRING));
  const std::vector<Box> boxes = app.Boxes(true);
  Expect(boxes.empty(), "a box showed at start-up: " + (boxes.empty() ? "" : Quote(boxes[0].text)));
  ExpectEq("caption", app.Caption(), std::string(kProgramTitle));
  ExpectEq("status panel 2", app.Panel(2), std::string(kVersionText));
  Expect(StartsWith(app.Panel(0), "Base Records: ") && app.Panel(0) != "Base Records: 0",
         "status panel 0 shows no names loaded: " + Quote(app.Panel(0)));

  ArchiveBuilder archive;
  archive.Add(NameHash(first), "first of the list");
  archive.Add(NameHash(names[1]), PatternBytes(300, 1));
  archive.Add(NameHash("no list names this"), "unknown");
  const std::string path = WriteArchive(env, "release.dat", archive.Bytes());
  app.Dismiss(OpenAndWaitBox(app, path, "Information"));
  ExpectEq("row 0 Name", app.Row(0).at(0), first);
  ExpectEq("row 2 Name", app.Row(2).at(0), "__Unknown\\" + Hex8(NameHash("no list names this")));

  // mvdat.exe, with no --names, takes the list beside it.
  const std::string mvdat = env.release + "\\mvdat.exe";
  const std::string out = env.work + "\\release-mvdat";
  RunMvdat(env, mvdat, "unpack \"" + path + "\" -o \"" + out + "\"", out + ".log");
  const std::string differences =
      TreeDifferences(ReadTree(OutputFolderOf(path)), ReadTree(out), "the window's output", "mvdat.exe's");
  Expect(differences.empty(), "the release's programs wrote different trees:" + differences);
  Expect(IsFile(out + "\\" + first), "mvdat.exe did not write " + first);
}

}  // namespace e2e
