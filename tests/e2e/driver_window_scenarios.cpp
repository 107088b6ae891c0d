// driver_window_scenarios.cpp: start-up and the window structure, minimising and restoring,
// the hash calculator, the About box and a start without the name list.
#include <cstdio>
#include <thread>

#include "app/control_ids.h"
#include "tests/e2e/driver_scenarios.h"
#include "tests/e2e/driver_screenshot.h"

namespace e2e {
namespace {

// Starts the program from a release folder made for the test and compares its windows with fixed
// figures and texts. The Expect helpers read the state at once and suit what has already settled,
// while the effect of a posted command or key is polled with WaitFor under a time limit. Most
// comparisons are made as text, so that a failure shows both values. The tests share no program:
// each starts its own, and the scaled layout test starts one per resolution.
struct Size {
  int width;
  int height;
};

void ExpectClientSize(HWND window, Size expected, std::string_view what) {
  RECT client{};
  GetClientRect(window, &client);
  // The left and top of a client rectangle are always 0, so right and bottom are its width and
  // height.
  ExpectEq(std::string(what) + " client area", std::to_string(client.right) + "x" + std::to_string(client.bottom),
           std::to_string(expected.width) + "x" + std::to_string(expected.height));
}

void ExpectPlace(std::string_view what, HWND window, const Place& expected) {
  ExpectEq(std::string(what) + " place", Describe(PlaceOf(window)), Describe(expected));
}

// The taskbar entry is the application window's: a shown window of no size with no owner,
// titled with the program title, that owns the main window, which has no entry of its own.
void ExpectApplicationWindow(const App& app) {
  const HWND application = app.ApplicationWindow();
  ExpectEq("application window caption", CaptionOf(application), std::string(kProgramTitle));
  Expect(IsWindowVisible(application) != 0, "the application window is hidden, so there is no taskbar entry");
  Expect(OwnerOf(application) == nullptr, "the application window has an owner");
  const Place place = PlaceOf(application);
  // PlaceOf would give a place within a parent for a child; for this top-level window it gives the
  // frame on the screen, whose size must be nothing although the window counts as visible.
  ExpectEq("application window size", std::to_string(place.width) + "x" + std::to_string(place.height), "0x0");
  const auto extended = static_cast<DWORD>(GetWindowLongA(application, GWL_EXSTYLE));
  Expect((extended & WS_EX_TOOLWINDOW) == 0, "the application window is a tool window, which gets no taskbar entry");
  Expect(OwnerOf(app.Main()) == application, "the main window is not owned by the application window");
  // Being owned keeps a window off the taskbar only as long as it lacks WS_EX_APPWINDOW, so both
  // are checked.
  Expect((GetWindowLongA(app.Main(), GWL_EXSTYLE) & WS_EX_APPWINDOW) == 0,
         "the main window asks for a taskbar entry of its own");
}

// The bevel shows one lowered line along its top edge, over its whole width and no
// further: a shadow row, a highlight row under it, the button face below them and beside
// (its bottom row is probed only left of the OK button, which overlaps its right end).
void ExpectBevelLine(HWND bevel) {
  RECT frame{};
  // Screen coordinates are needed because ScreenPixel reads the screen and not the window.
  GetWindowRect(bevel, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // x and y count from the bevel's top left corner. color is a system colour index for
  // GetSysColor, not a colour value.
  struct Probe {
    int x;
    int y;
    int color;
  };
  std::vector<Probe> probes;
  // Left end, middle and right end: a width of 313 gives 0, 156 and 312. The first two get four
  // probes each and the last one three.
  for (int x : {0, width / 2, width - 1}) {
    probes.push_back({x, 0, COLOR_BTNSHADOW});
    probes.push_back({x, 1, COLOR_BTNHIGHLIGHT});
    probes.push_back({x, 2, COLOR_BTNFACE});
    if (x < width - 1) probes.push_back({x, height - 1, COLOR_BTNFACE});
  }
  // These two points lie just outside the frame, at the height of the shadow row, and catch a line
  // that runs too far.
  probes.push_back({-1, 0, COLOR_BTNFACE});
  probes.push_back({width, 0, COLOR_BTNFACE});
  std::string seen;
  // Painting may lag behind the window's appearance, so the whole set is read again until every
  // pixel fits.
  WaitFor(
      "pSeparator to show its line", kStepTimeout,
      [&] {
        // Emptied on each pass, so that a failure reports only the pixels that were wrong in the
        // last one.
        seen.clear();
        for (const Probe& probe : probes) {
          const COLORREF actual = ScreenPixel(frame.left + probe.x, frame.top + probe.y);
          if (actual != GetSysColor(probe.color)) {
            char text[80];
            // A COLORREF keeps red in its lowest byte, so the six digits read blue, green, red:
            // pure red prints as 0000FF.
            std::snprintf(text, sizeof text, " (%d,%d) is %06lX, not %06lX;", probe.x, probe.y, actual,
                          GetSysColor(probe.color));
            seen += text;
          }
        }
        return seen.empty();
      },
      [&] { return "pixels:" + seen; });
}

// base_records is the whole text expected in panel 0, and it is empty for a start without the name
// list.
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
  // Panel 1 is left out because ExpectIdleMainWindow has just found it empty. For the other two,
  // the text as set must be a tab followed by what Panel returns.
  for (int panel : {0, 2}) {
    const std::string shown = app.Panel(panel);
    ExpectEq("status panel " + std::to_string(panel) + " as set (a tab centres it)", app.PanelAsSet(panel),
             std::string(1, '\t').append(shown));
  }
  ExpectClientSize(app.Main(), {649, 462}, "main window");
  // The bar fills the bottom of the client area: 443 + 19 = 462, over the full width of 649.
  ExpectPlace("pBar", app.Control(MV_ID_BAR), {0, 443, 649, 19});
  ExpectApplicationWindow(app);
  const auto style = static_cast<DWORD>(GetWindowLongA(app.Main(), GWL_STYLE));
  Expect((style & WS_MINIMIZEBOX) != 0, "the main window offers no minimise button");
  Expect((style & WS_MAXIMIZEBOX) == 0, "the main window offers a maximise button");
  Expect((style & WS_THICKFRAME) == 0, "the main window can be resized");
  Expect(app.Boxes().empty(), "a box is open after a start with a name list");
}

// The screen's resolution that programs started from now on take, set in the registry as the
// system's display settings keep it; the one before comes back when this goes.
class ScreenResolution {
 public:
  explicit ScreenResolution(DWORD dpi) {
    Expect(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                           nullptr, &key_, nullptr) == ERROR_SUCCESS,
           "cannot open the display settings in the registry");
    DWORD size = sizeof previous_;
    // had_value_ records whether the value existed at all, because restoring a missing value means
    // deleting it, not writing a default.
    had_value_ = RegQueryValueExA(key_, "LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&previous_), &size) ==
                 ERROR_SUCCESS;
    // This must come last: once the new value is written, the old one can no longer be read.
    Set(dpi);
  }
  ~ScreenResolution() {
    if (had_value_) {
      Set(previous_);
    } else {
      // The value did not exist before, so it is removed again.
      RegDeleteValueA(key_, "LogPixels");
    }
    RegCloseKey(key_);
  }
  // A copy would restore the value and close the key a second time.
  ScreenResolution(const ScreenResolution&) = delete;
  ScreenResolution& operator=(const ScreenResolution&) = delete;

 private:
  void Set(DWORD dpi) {
    Expect(RegSetValueExA(key_, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi) ==
               ERROR_SUCCESS,
           "cannot set the screen's resolution in the registry");
  }

  HKEY key_ = nullptr;
  DWORD previous_ = 96;
  bool had_value_ = false;
};

void TestScaledLayout(const Environment& env) {
  // Every figure of the layout is scaled by the same rule, the status bar's height too.
  struct Case {
    DWORD dpi;
    Size client;
    Place bar;
  };
  // The figures are those at 96 dpi times dpi / 96, with halves rounded up. At 120 dpi, 649 x 462
  // gives 811.25 and 577.5, so 811 x 578, and the bar's 19 gives 23.75, so 24, with its top at 578
  // - 24 = 554. At 144 dpi, 973.5 becomes 974 and 28.5 becomes 29, which puts the top at 693 - 29
  // = 664.
  const Case cases[] = {
      {120, {811, 578}, {0, 554, 811, 24}},
      {144, {974, 693}, {0, 664, 974, 29}},
  };
  for (const Case& c : cases) {
    // Declared before app so that the value stands when the program starts. Locals go in reverse
    // order, so it is put back only after app is gone.
    const ScreenResolution resolution(c.dpi);
    const App app = StartApp(env, MakeRelease(env, "dpi-" + std::to_string(c.dpi), StandardNames()));
    const std::string at = " at " + std::to_string(c.dpi) + " dpi";
    ExpectClientSize(app.Main(), c.client, "main window" + at);
    ExpectPlace("pBar" + at, app.Control(MV_ID_BAR), c.bar);
    app.Command(MV_CMD_EXIT);
    // The program has to end here by itself, before the next case changes the resolution and
    // starts another one.
    Expect(app.WaitExit(kStepTimeout).has_value(), "the program did not end after File > Exit" + at);
  }
}

void TestMinimise(const Environment& env) {
  const App app = StartApp(env, MakeRelease(env, "minimise", StandardNames()));
  const HWND application = app.ApplicationWindow();
  const HWND main = app.Main();
  // The lambdas below capture this by reference. While it is null they look only at the
  // application and main windows; once it is set, the same lambdas also demand the right state of
  // the About box.
  HWND about = nullptr;
  auto state = [&] {
    std::string text = std::string("the application window is ") + (IsIconic(application) ? "iconic" : "not iconic") +
                       ", the main window " + (IsWindowVisible(main) ? "shown" : "hidden");
    if (about) text += ", the About box " + std::string(IsWindowVisible(about) ? "shown" : "hidden");
    return text;
  };
  auto minimised = [&](std::string_view how) {
    WaitFor(
        "the application to be minimised by " + std::string(how), kStepTimeout,
        [&] { return IsIconic(application) && !IsWindowVisible(main) && !(about && IsWindowVisible(about)); }, state);
    // The main window must be hidden along with the application window, not turned into an icon of
    // its own.
    Expect(IsIconic(main) == 0, "the main window was minimised itself instead of the application");
  };
  // The taskbar entry, the application window's, restores what was shown.
  auto restored = [&](HWND active) {
    PostMessageA(application, WM_SYSCOMMAND, SC_RESTORE, 0);
    WaitFor(
        "the application to be restored", kStepTimeout,
        [&] { return !IsIconic(application) && IsWindowVisible(main) && (!about || IsWindowVisible(about)); }, state);
    // Being visible is not enough: the window the user was working in must also get the foreground
    // back, which is the About box when one is open.
    WaitFor("the restored window to be active", kStepTimeout, [&] { return GetForegroundWindow() == active; });
  };

  // The command goes to the main window, yet the application window is the one that must become
  // iconic.
  PostMessageA(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  minimised("the main window's minimise button");
  restored(main);
  // Size and calculator are tried again to show that the restored window is whole and still takes
  // input.
  ExpectClientSize(main, {649, 462}, "main window after it was restored");
  ExpectCalculator(app, "abc", "DD92DD8E");

  // Minimised from the taskbar while the About box is open: both come back, the box modal.
  app.Command(MV_CMD_ABOUT);
  about = WaitFor("the About box to show", kStepTimeout, [&] { return app.FindWindowOf(MV_CLASS_ABOUT); });
  PostMessageA(application, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  minimised("the taskbar entry while the About box was open");
  restored(about);
  // A disabled main window is what makes the box modal, and that must survive minimising and
  // restoring.
  Expect(IsWindowEnabled(main) == 0, "the main window takes input while the restored About box is open");
  PostClick(GetDlgItem(about, MV_ID_BTN_OK));
  // The box is hidden and the main window enabled in separate steps, so both are awaited together.
  WaitFor("the About box to close", kStepTimeout, [&] { return !IsWindowVisible(about) && IsWindowEnabled(main); });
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
  // Puts a known text back, so that the backspaces below have a defined start.
  ExpectCalculator(app, "abc", "DD92DD8E");
  // A backspace sent as a character deletes the one before the caret: "abc" becomes "ab", whose
  // hash is 5E4CF418.
  PostChars(input, "\b");
  WaitFor(
      "pStrHash to follow a deleted character", kStepTimeout,
      [&] { return ControlText(input) == "ab" && ControlText(result) == "5E4CF418"; },
      [&] { return "pStrHash shows " + Quote(ControlText(result)); });
  // Two more backspaces take "ab" to nothing. The result must then be empty too, rather than show
  // the hash of an empty text.
  PostChars(input, "\b\b");
  WaitFor(
      "pStrHash to be emptied with pHashString", kStepTimeout,
      [&] { return ControlText(input).empty() && ControlText(result).empty(); },
      [&] { return "pStrHash shows " + Quote(ControlText(result)); });

  // The read-only field needs a value again, or the check that keys leave it unchanged would have
  // nothing to compare.
  ExpectCalculator(app, "abc", "DD92DD8E");
  const auto result_style = static_cast<DWORD>(GetWindowLongA(result, GWL_STYLE));
  Expect((result_style & ES_READONLY) != 0, "pStrHash is not read-only");
  PostChars(result, "zz");
  // An unchanged text proves something only once the keys have been handled, so the posted
  // characters are waited for first.
  WaitPostedHandled(result);
  ExpectEq("pStrHash after keys were pressed in it", ControlText(result), "DD92DD8E");
  // The characters must not end up in the input field either.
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
    // The handle must stay valid after closing, since the second opening is expected to show the
    // same window.
    Expect(IsWindow(about) != 0, "the About box was destroyed instead of hidden when closed by " + std::string(how));
    // Polled separately, because the main window may be enabled a moment after the box disappears.
    WaitFor("the main window to take input again", kStepTimeout, [&] { return IsWindowEnabled(app.Main()) != 0; });
  };

  const HWND about = open_about();
  ExpectEq("About box caption", CaptionOf(about), "About");
  ExpectEq("pAppName", ControlText(GetDlgItem(about, MV_ID_APP_NAME)), std::string(kProgramTitle));
  ExpectEq("pBtnOk", ControlText(GetDlgItem(about, MV_ID_BTN_OK)), "OK");
  ExpectClientSize(about, {331, 114}, "About box");
  Expect(OwnerOf(about) == app.ApplicationWindow(), "the About box is not owned by the application window");
  Expect(IsWindowEnabled(app.Main()) == 0, "the main window takes input while the About box is open");
  const HWND separator = GetDlgItem(about, MV_ID_SEPARATOR);
  ExpectPlace("pSeparator", separator, {8, 72, 313, 9});
  // Either style would draw a border of its own around the bevel, in addition to the single line
  // that is probed below.
  Expect((GetWindowLongA(separator, GWL_EXSTYLE) & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)) == 0,
         "pSeparator has an edge around it");
  SaveScreenshot(about, env.shots + "\\about-box.png");
  // The probes read the screen, so this has to run while the box is open and uncovered.
  ExpectBevelLine(separator);

  PressKey(about, VK_ESCAPE);
  // There is no event to wait for when nothing should happen, so the box gets a fixed time in
  // which it could have closed.
  std::this_thread::sleep_for(kSettle);
  Expect(IsWindowVisible(about) != 0, "Escape closed the About box");
  // The same box must still react to Enter, which also shows that it was able to take keys when
  // Escape was pressed.
  PressKey(about, VK_RETURN);
  expect_closed(about, "Enter on OK");

  const HWND again = open_about();
  // Comparing handles shows that the hidden box is reused.
  Expect(again == about, "Help > About showed another window the second time");
  PostClick(GetDlgItem(again, MV_ID_BTN_OK));
  expect_closed(again, "a click on OK");
}

void TestWithoutNameList(const Environment& env) {
  const std::string exe = MakeRelease(env, "nolist", std::nullopt);
  // The program is started directly and its steps are taken one by one, because the error box has
  // to be answered before the main window is awaited.
  App app(exe, env.work);
  const Box box = app.WaitBox(kProgramTitle, kStartTimeout);
  Expect(OwnerOf(box.window) == app.ApplicationWindow(), "the error box is not owned by the application window");
  // Keeps the final backslash: C:\w\app.exe gives C:\w\, to which the list's relative path is
  // added below.
  const std::string folder = exe.substr(0, exe.rfind('\\') + 1);
  ExpectErrorText(box, "Cannot open file \"" + folder + "Projects\\FileNames.list\". ");
  app.Dismiss(box);
  app.WaitMainWindow();
  // What the program did after the first box and before a message posted now is done once that
  // message is handled: a second box stands by then, shown or about to be.
  WaitPostedHandled(app.Control(MV_ID_HASH_STRING));
  const std::vector<Box> more = app.Boxes(true);
  Expect(more.empty(), "a second box showed after the name list error: " + (more.empty() ? "" : Quote(more[0].text)));
  // Without a list, panel 0 stays empty instead of showing a count of zero.
  ExpectIdleMainWindow(app, "");

  // With no names every entry gets the unknown-name form, and the calculator still works.
  ArchiveBuilder archive;
  // NameHash("abc") is DD92DD8E, the value the calculator shows for the same text, so the row
  // below must be named __Unknown\DD92DD8E.
  archive.Add(NameHash("abc"), "abc");
  const std::string path = WriteArchive(env, "nolist.dat", archive.Bytes());
  app.Dismiss(OpenAndWaitBox(app, path, "Information"));
  ExpectEq("row 0 Name", app.Row(0).at(0), "__Unknown\\DD92DD8E");
  ExpectCalculator(app, "abc", "DD92DD8E");
}

}  // namespace e2e
