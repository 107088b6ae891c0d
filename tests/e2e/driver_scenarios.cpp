// driver_scenarios.cpp: what the scenarios share: the standard name list, starting the
// program, writing archives, opening them and reading what the window then shows.
#include "tests/e2e/driver_scenarios.h"

#include "app/control_ids.h"

namespace e2e {

// The lambdas capture nothing, so they convert to the plain function pointer of QuitWay. The close
// way posts its message, so it returns at once even while the program is busy unpacking.
const QuitWay kQuitWays[2] = {
    {"File > Exit", "exit", [](const App& app) { app.Command(MV_CMD_EXIT); }},
    {"the close button", "close", [](const App& app) { PostMessageA(app.Main(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
};

const std::vector<std::string>& StandardNames() {
  // Order matters for names of one hash: "x(ps2)" stands before "x" and "Data\A.bin" before
  // "DATA\a.bin", and TestUnpack expects the earlier one to be shown.
  static const std::vector<std::string> names = {
      "Data\\Maps\\level1.map",
      "Data\\Maps\\level2.map",
      "Sound\\intro.wav",
      "readme.txt",
      "x(ps2)",
      "x",
      "Data\\A.bin",
      "DATA\\a.bin",
      "zlast.txt",
  };
  return names;
}

App StartApp(const Environment& env, const std::string& exe) {
  // The program must find its name list beside itself, not in the current folder.
  App app(exe, env.work);
  app.WaitMainWindow();
  return app;
}

std::string WriteArchive(const Environment& env, const std::string& file_name, std::string_view bytes) {
  const std::string folder = env.work + "\\archives";
  MakeFolder(folder);
  const std::string path = folder + "\\" + file_name;
  WriteBytes(path, bytes);
  return path;
}

// Cuts at the last dot of the whole path, so the file needs an extension: "C:\w\main.dat" gives
// "C:\w\main".
std::string OutputFolderOf(const std::string& archive) { return archive.substr(0, archive.rfind('.')); }

// Without a backslash rfind gives npos, npos + 1 wraps to 0, and the whole text comes back.
std::string FileNameOf(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

// Entries count from 1: entry 2 of 3 in read.dat gives "Morvane DAT Unpacker - [read.dat] [2/3]".
std::string ProgressCaption(const std::string& archive, std::size_t entry, std::size_t count) {
  return std::string(kProgramTitle) + " - [" + FileNameOf(archive) + "] [" + std::to_string(entry) + "/" +
         std::to_string(count) + "]";
}

Box OpenAndWaitBox(const App& app, const std::string& archive, std::string_view title, milliseconds timeout) {
  app.OpenArchive(archive);
  return app.WaitBox(title, timeout);
}

void ExpectErrorText(const Box& box, std::string_view prefix) {
  Expect(StartsWith(box.text, prefix),
         "error box text: expected it to start with " + Quote(prefix) + ", got " + Quote(box.text));
  // The prefix check above throws on a shorter text, so this substr stays in range.
  const std::string reason = box.text.substr(prefix.size());
  // "Access is denied." passes; a lone ".", a doubled closing dot or a space before the dot fails.
  Expect(reason.size() >= 2 && reason.back() == '.' && reason[reason.size() - 2] != '.' &&
             reason[reason.size() - 2] != ' ',
         "error box text: expected the system's reason and one closing \".\" after " + Quote(prefix) + ", got " +
             Quote(reason));
}

void ExpectCalculator(const App& app, std::string_view typed, std::string_view expected) {
  const HWND input = app.Control(MV_ID_HASH_STRING);
  const HWND result = app.Control(MV_ID_STR_HASH);
  SetControlText(input, "");
  PostChars(input, typed);
  // Posted characters are handled later, so both fields are polled until the input holds the whole
  // typed text and the result fits it.
  WaitFor(
      "pStrHash to show " + Quote(expected) + " for the typed text " + Quote(typed), kStepTimeout,
      [&] { return ControlText(input) == typed && ControlText(result) == expected; },
      [&] { return "pHashString shows " + Quote(ControlText(input)) + ", pStrHash " + Quote(ControlText(result)); });
}

}  // namespace e2e
