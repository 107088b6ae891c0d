// driver_window_scenarios.cpp: start-up, the hash calculator, the About box and a start
// without the name list.
#include <thread>

#include "control_ids.h"
#include "driver_scenarios.h"
#include "driver_screenshot.h"

namespace e2e {
namespace {

struct Size {
  int width;
  int height;
};

void ExpectClientSize(HWND window, Size expected, std::string_view what) {
  RECT client{};
  GetClientRect(window, &client);
  ExpectEq(std::string(what) + " client area", std::to_string(client.right) + "x" + std::to_string(client.bottom),
           std::to_string(expected.width) + "x" + std::to_string(expected.height));
}

void ExpectIdleMainWindow(const App& app, std::string_view base_records) {
  ExpectEq("caption", app.Caption(), std::string(kProgramTitle));
  ExpectEq("status panel 0", app.Panel(0), std::string(base_records));
  ExpectEq("status panel 1", app.Panel(1), "");
  ExpectEq("status panel 2", app.Panel(2), std::string(kVersionText));
  ExpectEq("rows of pReport", std::to_string(app.RowCount()), "0");
}

}  // namespace

void TestStart(const Environment& env) {
  const App app = StartApp(env, MakeRelease(env, "start", StandardNames()));
  ExpectIdleMainWindow(app, "Base Records: " + std::to_string(StandardNames().size()));
  ExpectEq("pHashString", ControlText(app.Control(MV_ID_HASH_STRING)), "");
  ExpectEq("pStrHash", ControlText(app.Control(MV_ID_STR_HASH)), "");
  const HWND report = app.Control(MV_ID_REPORT);
  const char* const columns[] = {"Hash / FileName", "Offset", "Size"};
  for (int i = 0; i < 3; ++i) {
    ExpectEq("caption of column " + std::to_string(i), ListColumnCaption(app.Process(), report, i), columns[i]);
  }
  for (int panel : {0, 2}) {
    const std::string shown = app.Panel(panel);
    ExpectEq("status panel " + std::to_string(panel) + " as set (a tab centres it)", app.PanelAsSet(panel),
             std::string(1, '\t').append(shown));
  }
  ExpectClientSize(app.Main(), {649, 462}, "main window");
  const auto style = static_cast<DWORD>(GetWindowLongA(app.Main(), GWL_STYLE));
  Expect((style & WS_MINIMIZEBOX) != 0, "the main window offers no minimise button");
  Expect((style & WS_MAXIMIZEBOX) == 0, "the main window offers a maximise button");
  Expect((style & WS_THICKFRAME) == 0, "the main window can be resized");
  Expect(app.Boxes().empty(), "a box is open after a start with a name list");
}

void TestCalculator(const Environment& env) {
  const App app = StartApp(env, MakeRelease(env, "calculator", StandardNames()));
  struct Case {
    std::string_view typed;
    std::string_view hash;
  };
  const Case cases[] = {
      {"abc", "DD92DD8E"},
      {" abc", "59035B72"},  // blanks are part of the hashed text
      {"dha", "000D82C7"},   // leading zeros are shown
      {"x(ps2)", "6A324205"},
  };
  for (const Case& c : cases) ExpectCalculator(app, c.typed, c.hash);

  const HWND input = app.Control(MV_ID_HASH_STRING);
  const HWND result = app.Control(MV_ID_STR_HASH);
  ExpectCalculator(app, "abc", "DD92DD8E");
  PostChars(input, "\b");
  WaitFor(
      "pStrHash to follow a deleted character", kStepTimeout,
      [&] { return ControlText(input) == "ab" && ControlText(result) == "5E4CF418"; },
      [&] { return "pStrHash shows " + Quote(ControlText(result)); });
  PostChars(input, "\b\b");
  WaitFor(
      "pStrHash to be emptied with pHashString", kStepTimeout,
      [&] { return ControlText(input).empty() && ControlText(result).empty(); },
      [&] { return "pStrHash shows " + Quote(ControlText(result)); });

  ExpectCalculator(app, "abc", "DD92DD8E");
  const auto result_style = static_cast<DWORD>(GetWindowLongA(result, GWL_STYLE));
  Expect((result_style & ES_READONLY) != 0, "pStrHash is not read-only");
  PostChars(result, "zz");
  WaitPostedHandled(result);
  ExpectEq("pStrHash after keys were pressed in it", ControlText(result), "DD92DD8E");
  ExpectEq("pHashString after keys were pressed in pStrHash", ControlText(input), "abc");
}

void TestAbout(const Environment& env) {
  const App app = StartApp(env, MakeRelease(env, "about", StandardNames()));
  auto open_about = [&] {
    app.Command(MV_CMD_ABOUT);
    return WaitFor("the About box (class " MV_CLASS_ABOUT ") to show", kStepTimeout,
                   [&] { return app.FindWindowOf(MV_CLASS_ABOUT); });
  };
  auto expect_closed = [&](HWND about, std::string_view how) {
    WaitFor("the About box to close by " + std::string(how), kStepTimeout, [&] { return !IsWindowVisible(about); });
    Expect(IsWindow(about) != 0, "the About box was destroyed instead of hidden when closed by " + std::string(how));
    WaitFor("the main window to take input again", kStepTimeout, [&] { return IsWindowEnabled(app.Main()) != 0; });
  };

  const HWND about = open_about();
  ExpectEq("About box caption", CaptionOf(about), "About");
  ExpectEq("pAppName", ControlText(GetDlgItem(about, MV_ID_APP_NAME)), std::string(kProgramTitle));
  ExpectEq("pBtnOk", ControlText(GetDlgItem(about, MV_ID_BTN_OK)), "OK");
  ExpectClientSize(about, {331, 114}, "About box");
  Expect(IsWindowEnabled(app.Main()) == 0, "the main window takes input while the About box is open");
  SaveScreenshot(about, env.shots + "\\about-box.png");

  PressKey(about, VK_ESCAPE);
  std::this_thread::sleep_for(kSettle);
  Expect(IsWindowVisible(about) != 0, "Escape closed the About box");
  PressKey(about, VK_RETURN);
  expect_closed(about, "Enter on OK");

  const HWND again = open_about();
  Expect(again == about, "Help > About showed another window the second time");
  PostClick(GetDlgItem(again, MV_ID_BTN_OK));
  expect_closed(again, "a click on OK");
}

void TestWithoutNameList(const Environment& env) {
  const std::string exe = MakeRelease(env, "nolist", std::nullopt);
  App app(exe, env.work);
  const Box box = app.WaitBox(kProgramTitle, kStartTimeout);
  const std::string folder = exe.substr(0, exe.rfind('\\') + 1);
  ExpectErrorText(box, "Cannot open file \"" + folder + "Projects\\FileNames.list\". ");
  app.Dismiss(box);
  app.WaitMainWindow();
  // What the program did after the first box and before a message posted now is done once that
  // message is handled: a second box stands by then, shown or about to be.
  WaitPostedHandled(app.Control(MV_ID_HASH_STRING));
  const std::vector<Box> more = app.Boxes(true);
  Expect(more.empty(), "a second box showed after the name list error: " + (more.empty() ? "" : Quote(more[0].text)));
  ExpectIdleMainWindow(app, "");

  // With no names every entry gets the unknown-name form, and the calculator still works.
  ArchiveBuilder archive;
  archive.Add(NameHash("abc"), "abc");
  const std::string path = WriteArchive(env, "nolist.dat", archive.Bytes());
  app.Dismiss(OpenAndWaitBox(app, path, "Information"));
  ExpectEq("row 0 Name", app.Row(0).at(0), "__Unknown\\DD92DD8E");
  ExpectCalculator(app, "abc", "DD92DD8E");
}

}  // namespace e2e
