// driver_app.cpp: finding and driving the window program's windows.
#include "tests/e2e/driver_app.h"

#include <dlgs.h>

#include "app/control_ids.h"

namespace e2e {
namespace {

// Finds the windows of one started process by class, caption and control id, and reads or operates
// them from outside. WaitMainWindow has to succeed before the panel, row, control and menu methods
// are used, because they work on main_, which is null until then. Steps that depend on the
// program's progress go through WaitFor with a condition that looks the window up afresh, and an
// unexpected box or an ended program fails the wait early.
constexpr std::string_view kDialogClass = "#32770";
// Has to equal the dialog's caption exactly: OpenArchive finds the dialog by it, and Boxes uses it
// to leave that dialog out.
constexpr std::string_view kOpenDialogTitle = "Open DAT archive";
constexpr int kMessageBoxTextId = 0xFFFF;  // the static that holds a message box's text

// The file-name field of an open dialog: an edit inside the combo box of the Explorer-style
// dialog, or the plain edit of the older one.
std::optional<HWND> FileNameField(HWND dialog) {
  for (HWND child : Descendants(dialog)) {
    const int id = GetDlgCtrlID(child);
    // Id and class are both compared, as an id alone could belong to another kind of control. A
    // combo box without its edit doesn't end the search.
    if (id == cmb13 && ClassOf(child) == "ComboBox") {
      if (HWND edit = FindWindowExA(child, nullptr, "Edit", nullptr)) return edit;
    }
    if (id == edt1 && ClassOf(child) == "Edit") return child;
  }
  return std::nullopt;
}

}  // namespace

App::App(const std::string& exe, const std::string& cwd) : process_(exe, "", cwd) {}

std::optional<DWORD> App::WaitExit(milliseconds timeout) const {
  // DWORD is unsigned and 32 bits wide, so timeout must not be negative: -1 ms would turn into
  // 4294967295.
  return process_.WaitExit(static_cast<DWORD>(timeout.count()));
}

std::optional<HWND> App::FindWindowOf(std::string_view class_name, std::optional<std::string_view> caption) const {
  for (HWND window : VisibleTopWindows(process_.Id())) {
    if (ClassOf(window) == class_name && (!caption || CaptionOf(window) == *caption)) return window;
  }
  return std::nullopt;
}

HWND App::WaitMainWindow() {
  // The checks run in this order on purpose: an ended program or a box fails the wait even when
  // the main window is already there to be found.
  main_ = WaitFor("the main window (class " MV_CLASS_MAIN ") to show", kStartTimeout, [&]() -> std::optional<HWND> {
    Expect(Running(), "the program ended before its main window showed");
    for (const Box& box : Boxes()) {
      Fail("a box titled " + Quote(box.title) + " showed before the main window: " + Quote(box.text));
    }
    return FindWindowOf(MV_CLASS_MAIN);
  });
  return main_;
}

HWND App::ApplicationWindow() const {
  std::vector<HWND> found;
  for (HWND window : TopWindows(process_.Id())) {
    if (ClassOf(window) == MV_CLASS_APPLICATION) found.push_back(window);
  }
  // Hidden windows count as well. The access to found[0] below relies on ExpectEq not returning
  // when the count differs from 1, since found may be empty.
  ExpectEq("application windows (class " MV_CLASS_APPLICATION ")", std::to_string(found.size()), "1");
  return found[0];
}

HWND App::Control(int id) const {
  HWND control = GetDlgItem(main_, id);
  Expect(control != nullptr, "the main window has no control with id " + std::to_string(id));
  return control;
}

std::string App::Panel(int index) const {
  std::string text = PanelAsSet(index);
  std::erase(text, '\t');
  return text;
}

std::string App::PanelAsSet(int index) const { return StatusPanel(Process(), Control(MV_ID_BAR), index); }

// The e2e:: is needed: inside the class, the plain name finds this member and hides the free
// function.
std::optional<std::string> App::StatusLine() const { return e2e::StatusLine(Process(), Control(MV_ID_BAR)); }

int App::RowCount() const { return ListRowCount(Control(MV_ID_REPORT)); }

std::vector<std::string> App::Row(int index) const {
  std::vector<std::string> cells;
  // Each cell is a separate read from the other process, so a row that changes meanwhile can come
  // back with old and new cells mixed.
  for (int column = 0; column < 3; ++column) cells.push_back(ListCell(Process(), Control(MV_ID_REPORT), index, column));
  return cells;
}

std::chrono::steady_clock::time_point App::OpenArchive(const std::string& path) const {
  Command(MV_CMD_OPEN);
  const HWND dialog = WaitFor("the open dialog " + Quote(kOpenDialogTitle), kStepTimeout,
                              [&] { return FindWindowOf(kDialogClass, kOpenDialogTitle); });
  // The dialog fills its fields once it shows; typing before that would be overwritten.
  const HWND field = WaitFor("the open dialog's file-name field", kStepTimeout, [&] { return FileNameField(dialog); });
  SetControlText(field, path);
  // Reading the text back proves that the field holds the whole path before Open is pressed.
  ExpectEq("the open dialog's file-name field", ControlText(field), path);
  // Taken before the click, so a time measured from here includes the closing of the dialog.
  const auto pressed = std::chrono::steady_clock::now();
  PostClick(GetDlgItem(dialog, IDOK));
  // Hidden counts as closed, because a dialog may disappear from view before its window is
  // destroyed.
  WaitFor("the open dialog to close after Open was pressed", kStepTimeout,
          [&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); });
  return pressed;
}

std::vector<Box> App::Boxes(bool hidden_too) const {
  std::vector<Box> boxes;
  for (HWND window : hidden_too ? TopWindows(process_.Id()) : VisibleTopWindows(process_.Id())) {
    if (ClassOf(window) != kDialogClass) continue;
    Box box{window, CaptionOf(window), ""};
    if (box.title == kOpenDialogTitle) continue;
    // A dialog without this control stays in the list with an empty text.
    if (HWND text = GetDlgItem(window, kMessageBoxTextId)) box.text = ControlText(text);
    boxes.push_back(box);
  }
  return boxes;
}

Box App::WaitBox(std::string_view title, milliseconds timeout) const {
  return WaitFor("a box titled " + Quote(title), timeout, [&]() -> std::optional<Box> {
    // The first box found decides: it is either returned or fails the scenario. Whether the
    // program still runs is asked only when no box is showing.
    for (const Box& box : Boxes()) {
      if (box.title == title) return box;
      Fail("expected a box titled " + Quote(title) + ", got one titled " + Quote(box.title) + ": " + Quote(box.text));
    }
    Expect(Running(), "the program ended while a box titled " + Quote(title) + " was awaited");
    return std::nullopt;
  });
}

void App::Dismiss(const Box& box) const {
  const HWND ok = GetDlgItem(box.window, IDOK);
  Expect(ok != nullptr, "the box titled " + Quote(box.title) + " has no OK button");
  PostClick(ok);
  WaitFor("the box titled " + Quote(box.title) + " to close after OK", kStepTimeout,
          [&] { return !IsWindow(box.window) || !IsWindowVisible(box.window); });
}

}  // namespace e2e
