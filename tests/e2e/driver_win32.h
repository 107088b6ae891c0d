// driver_win32.h: what the driver does to another process's windows: find them, read and set
// their texts, post commands and keys, and read list views and status bars across processes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// A process the driver started. One that still runs when this goes is ended, so a failed
// scenario never leaves a window behind for the next one.
class ChildProcess {
 public:
  // Starts exe with the given command-line arguments in folder cwd. When output is given,
  // the child's standard output and error go there.
  ChildProcess(const std::string& exe, const std::string& arguments, const std::string& cwd, HANDLE output = nullptr);
  ChildProcess(ChildProcess&&) = default;
  ChildProcess& operator=(ChildProcess&&) = default;
  ~ChildProcess();

  DWORD Id() const { return id_; }
  HANDLE Handle() const { return process_.get(); }
  bool Running() const;
  // The exit code once the process has ended, or nothing if it still runs after timeout.
  std::optional<DWORD> WaitExit(DWORD timeout_ms) const;

 private:
  UniqueHandle process_;
  DWORD id_ = 0;
};

std::string ClassOf(HWND window);
// The caption of a top-level window, as the system keeps it (no message is sent).
std::string CaptionOf(HWND window);
// The visible top-level windows of a process, owned ones (dialogs, boxes) included.
std::vector<HWND> VisibleTopWindows(DWORD process_id);
// Its top-level windows, shown or not.
std::vector<HWND> TopWindows(DWORD process_id);
// The window that owns a top-level window, or nullptr.
HWND OwnerOf(HWND window);

// A window's place: within its parent's client area for a child, on the screen otherwise.
struct Place {
  int left;
  int top;
  int width;
  int height;
};
Place PlaceOf(HWND window);
std::string Describe(const Place& place);
// The colour of one pixel of the screen as it shows now.
COLORREF ScreenPixel(int x, int y);
// Every descendant window of parent.
std::vector<HWND> Descendants(HWND parent);

// Texts of controls, through messages that fail the scenario when the window does not
// answer within a few seconds.
std::string ControlText(HWND control);
void SetControlText(HWND control, std::string_view text);
LRESULT SendBounded(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// What a person's click on a menu item or a button leads to; posted, so that a modal
// loop it starts never blocks the driver.
void PostMenuCommand(HWND window, WORD command);
void PostClick(HWND button);
// One WM_CHAR per byte, as typing them into the focused control gives.
void PostChars(HWND control, std::string_view text);
// Waits until the thread of an edit control has handled every message posted to its windows
// before the call.
void WaitPostedHandled(HWND edit);
// A key going down and up in control, as the focused control gets it.
void PostKey(HWND control, WORD virtual_key);

// Presses and releases a key through the system's input queue: it reaches whatever window
// of the foreground window's thread has the keyboard focus, as a real key press does.
// Makes top the foreground window first.
void PressKey(HWND top, WORD virtual_key);

// A block of memory inside another process, for the messages of controls whose replies
// are written through pointers.
class RemoteMemory {
 public:
  RemoteMemory(HANDLE process, std::size_t size);
  ~RemoteMemory();
  RemoteMemory(const RemoteMemory&) = delete;
  RemoteMemory& operator=(const RemoteMemory&) = delete;

  void* At(std::size_t offset) const { return static_cast<char*>(base_) + offset; }
  void Write(std::size_t offset, const void* bytes, std::size_t size);
  void Read(const void* remote, void* bytes, std::size_t size) const;

 private:
  HANDLE process_;
  void* base_;
};

int ListRowCount(HWND list_view);
// Starts the in-place edit of a row's first column and returns the edit field.
HWND StartLabelEdit(HWND list_view, int row);
std::string ListCell(HANDLE process, HWND list_view, int row, int column);
std::string ListColumnCaption(HANDLE process, HWND list_view, int column);
std::string StatusPanel(HANDLE process, HWND status_bar, int panel);
// The line a status bar shows across its whole width instead of its panels, if it shows one.
std::optional<std::string> StatusLine(HANDLE process, HWND status_bar);

}  // namespace e2e
