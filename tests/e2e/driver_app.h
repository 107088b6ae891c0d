// driver_app.h: the window program as a person meets it: its main window, the open dialog,
// its message boxes and the About box, found by class and title and read across processes.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/driver_support.h"
#include "tests/e2e/driver_win32.h"

namespace e2e {

// A message box or dialog of the program: class "#32770".
struct Box {
  HWND window = nullptr;
  std::string title;
  std::string text;  // the box's message; empty for a dialog without one
};

class App {
 public:
  // Starts the program file exe with cwd as its current folder; nothing is waited for yet.
  App(const std::string& exe, const std::string& cwd);

  // Waits until the main window shows and returns it. A box that shows up instead fails
  // the scenario with its title and text.
  HWND WaitMainWindow();
  HWND Main() const { return main_; }
  // The program's application window, shown or not: the one window of its class.
  HWND ApplicationWindow() const;
  HANDLE Process() const { return process_.Handle(); }
  bool Running() const { return process_.Running(); }
  std::optional<DWORD> WaitExit(milliseconds timeout) const;

  // The main window as it reads now.
  std::string Caption() const { return CaptionOf(main_); }
  // A status panel's text as shown: without the tabs that place it (one tab: centred).
  std::string Panel(int index) const;
  std::string PanelAsSet(int index) const;
  // The line the status bar shows across its whole width instead of its panels, if any.
  std::optional<std::string> StatusLine() const;
  int RowCount() const;
  std::vector<std::string> Row(int index) const;  // Name, offset, size
  HWND Control(int id) const;

  void Command(WORD id) const { PostMenuCommand(main_, id); }
  // File > Open, the archive's full path typed into the dialog's file-name field, Open pressed.
  // Returns when Open was pressed, for timing what follows.
  std::chrono::steady_clock::time_point OpenArchive(const std::string& path) const;

  // The program's visible boxes and dialogs, the open dialog left out; hidden_too: also those
  // not shown (yet).
  std::vector<Box> Boxes(bool hidden_too = false) const;
  // Waits for a box titled title. One with another title fails at once, naming its text.
  Box WaitBox(std::string_view title, milliseconds timeout) const;
  // Presses the box's OK button and waits until the box has gone.
  void Dismiss(const Box& box) const;

  // A visible top-level window of the program of this class (and caption, when given).
  std::optional<HWND> FindWindowOf(std::string_view class_name,
                                   std::optional<std::string_view> caption = std::nullopt) const;

 private:
  ChildProcess process_;
  HWND main_ = nullptr;
};

}  // namespace e2e
