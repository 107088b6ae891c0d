// driver_link_scenario.cpp: File > Open of an archive whose output folder holds a link, in the
// place of a folder of an entry, to a folder outside: that entry is the create error, the
// entries before it are written, and nothing is written through the link.
#include "tests/e2e/driver_scenarios.h"

namespace e2e {

void TestFolderLink(const Environment& env) {
  Expect(!env.links.empty(), "no --links folder, in which the link stands, was given");
  const App app = StartApp(env, MakeRelease(env, "link", StandardNames()));
  ArchiveBuilder archive;
  archive.Add(NameHash("readme.txt"), "read me");
  archive.Add(NameHash("Data\\Maps\\level1.map"), PatternBytes(300, 1));
  archive.Add(NameHash("Sound\\intro.wav"), PatternBytes(300, 2));
  const std::string path = env.links + "\\links.dat";
  WriteBytes(path, archive.Bytes());
  const std::string out = OutputFolderOf(path);

  const Box box = OpenAndWaitBox(app, path, std::string(kProgramTitle));
  ExpectErrorText(box, "Cannot create file \"" + out + "\\Data\\Maps\\level1.map\". ");
  ExpectEq("rows after the create error", std::to_string(app.RowCount()), "2");
  app.Dismiss(box);
  Expect(IsFile(out + "\\readme.txt"), "the entry before the link was not written");
  Expect(!IsFile(out + "\\Sound\\intro.wav"), "an entry after the failing one was written");
  const Tree outside = ReadTree(env.links + "\\outside");
  Expect(outside.empty(), "the window wrote through the link: " + (outside.empty() ? "" : outside.begin()->first));
}

}  // namespace e2e
