// driver_win32.cpp: cross-process window access for the end-to-end driver.
#include "tests/e2e/driver_win32.h"

#include <commctrl.h>

#include <cstdio>

#include "tests/e2e/driver_support.h"

namespace e2e {
namespace {

// Messages that need an answer go through SendBounded, which fails the scenario when the window
// gives none, while commands, clicks, characters and keys are posted and return before they are
// handled. WaitPostedHandled closes that gap for one thread's windows. List view and status bar
// messages carry pointers that mean something only inside the program, so their structures and
// texts pass through a RemoteMemory block: write the request, send the message, read the reply
// back. ChildProcess supplies the process handle and id that those reads and the window searches
// need.
constexpr UINT kAnswerTimeoutMs = 5000;

std::string Describe(HWND window) {
  char text[64];
  // snprintf cuts a long class name to fit the buffer and still ends the text with a zero.
  std::snprintf(text, sizeof text, "window %p (%s)", static_cast<void*>(window), ClassOf(window).c_str());
  return text;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& exe, const std::string& arguments, const std::string& cwd,
                           HANDLE output) {
  // The quotes keep a path with blanks as one argument: C:\a b\x.exe with arguments -v becomes
  // "C:\a b\x.exe" -v.
  std::string command_line = "\"" + exe + "\"";
  if (!arguments.empty()) command_line += " " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  // Handle inheritance is switched on below only when output is given. The handle must itself be
  // inheritable, or the child cannot write to it.
  if (output != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = output;
  }
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(exe.c_str(), command_line.data(), nullptr, nullptr, output != nullptr, 0, nullptr, cwd.c_str(),
                      &startup, &info)) {
    Fail("cannot start " + exe + " (error " + std::to_string(GetLastError()) + ")");
  }
  // Both handles from CreateProcessA belong to the caller. The thread's is not needed and is
  // closed here; process_ closes the other.
  CloseHandle(info.hThread);
  process_.reset(info.hProcess);
  id_ = info.dwProcessId;
}

ChildProcess::~ChildProcess() {
  // process_ is null in an object that was moved from, and Running must not be asked then.
  if (process_ && Running()) {
    TerminateProcess(process_.get(), 1);
    // TerminateProcess returns before the process is gone, so this waits for its real end, but no
    // longer than the timeout.
    WaitForSingleObject(process_.get(), kAnswerTimeoutMs);
  }
}

// A wait of zero milliseconds only polls. It does not rely on the exit code, which a program may
// set to the very value that stands for still running.
bool ChildProcess::Running() const { return WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

std::optional<DWORD> ChildProcess::WaitExit(DWORD timeout_ms) const {
  // A failed wait gives nothing too, just as a timeout does.
  if (WaitForSingleObject(process_.get(), timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(process_.get(), &code);
  return code;
}

std::string ClassOf(HWND window) {
  // The zeroed buffer makes the result an empty string when the call fails, for example because
  // the window is gone.
  char name[256] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

std::string CaptionOf(HWND window) {
  // The extra byte takes the terminating zero, which GetWindowTextA writes but does not count:
  // "About" needs 6 bytes and is cut back to 5. The resize also covers a caption that turns out
  // shorter than announced.
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(window)) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

namespace {

// Carries the filter in and the matches out through the single LPARAM of EnumWindows. It can live
// on the caller's stack because EnumWindows returns only after its last callback.
struct WindowSearch {
  DWORD process_id;
  bool visible_only;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectOf(HWND window, LPARAM context) {
  auto& search = *reinterpret_cast<WindowSearch*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search.process_id && (!search.visible_only || IsWindowVisible(window))) search.found.push_back(window);
  // FALSE would end the enumeration at this window.
  return TRUE;
}

std::vector<HWND> TopWindowsOf(DWORD process_id, bool visible_only) {
  WindowSearch search{process_id, visible_only, {}};
  EnumWindows(CollectOf, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL CALLBACK CollectAll(HWND window, LPARAM context) {
  reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
  return TRUE;
}

}  // namespace

std::vector<HWND> VisibleTopWindows(DWORD process_id) { return TopWindowsOf(process_id, true); }

std::vector<HWND> TopWindows(DWORD process_id) { return TopWindowsOf(process_id, false); }

HWND OwnerOf(HWND window) { return GetWindow(window, GW_OWNER); }

Place PlaceOf(HWND window) {
  RECT frame{};
  Expect(GetWindowRect(window, &frame) != 0, "cannot read the place of " + Describe(window));
  // GA_PARENT never gives the owner, so an owned dialog counts as top-level here. The parent of a
  // top-level window is the desktop, and its frame stays in screen coordinates.
  if (HWND parent = GetAncestor(window, GA_PARENT); parent && parent != GetDesktopWindow()) {
    // The RECT is mapped as two points. With the parent's client area at screen (100,200), a frame
    // of (100,643)-(749,662) becomes (0,443)-(649,462), so the place is 0,443 649x19.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&frame), 2);
  }
  return {frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top};
}

std::string Describe(const Place& place) {
  return std::to_string(place.left) + "," + std::to_string(place.top) + " " + std::to_string(place.width) + "x" +
         std::to_string(place.height);
}

COLORREF ScreenPixel(int x, int y) {
  // This is the device context of the whole screen, so a window that covers the point is what gets
  // read. It must be released after use.
  HDC screen = GetDC(nullptr);
  const COLORREF color = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  return color;
}

std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> found;
  EnumChildWindows(parent, CollectAll, reinterpret_cast<LPARAM>(&found));
  return found;
}

LRESULT SendBounded(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR result = 0;
  // Success is judged by the return value, since a result of 0 is a valid answer to many messages.
  // SMTO_ABORTIFHUNG can give up before the full time when the system already regards the window
  // as hung.
  if (!SendMessageTimeoutA(window, message, wparam, lparam, SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &result)) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%04X", message);
    Fail(Describe(window) + " did not answer message " + text + " within " + std::to_string(kAnswerTimeoutMs) + " ms");
  }
  return static_cast<LRESULT>(result);
}

std::string ControlText(HWND control) {
  const auto length = static_cast<std::size_t>(SendBounded(control, WM_GETTEXTLENGTH, 0, 0));
  std::string text(length + 1, '\0');
  // The system itself carries the WM_GETTEXT buffer across processes, so a local one will do. The
  // answer leaves out the zero, and the text is cut to it.
  text.resize(
      static_cast<std::size_t>(SendBounded(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

void SetControlText(HWND control, std::string_view text) {
  // A string_view need not end in a zero, which WM_SETTEXT relies on.
  const std::string zero_terminated(text);
  SendBounded(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(zero_terminated.c_str()));
}

void PostMenuCommand(HWND window, WORD command) {
  // A high word of 0 together with a null lParam is how WM_COMMAND marks a menu choice.
  Expect(PostMessageA(window, WM_COMMAND, MAKEWPARAM(command, 0), 0) != 0,
         "cannot post a menu command to " + Describe(window));
}

void PostClick(HWND button) {
  Expect(PostMessageA(button, BM_CLICK, 0, 0) != 0, "cannot post a click to " + Describe(button));
}

void PostChars(HWND control, std::string_view text) {
  for (const char c : text) {
    // Without the cast a byte above 0x7F could be sign-extended: 0xE9 would arrive as a huge value
    // instead of 233.
    Expect(PostMessageA(control, WM_CHAR, static_cast<unsigned char>(c), 1) != 0,
           "cannot post a character to " + Describe(control));
  }
}

void WaitPostedHandled(HWND edit) {
  // The messages posted to one thread's windows are handled in the order they came: a text
  // limit posted after the others shows, once it stands, that they were handled. Nothing
  // else changes the limit, and the one before comes back afterwards.
  const auto limit = static_cast<WPARAM>(SendBounded(edit, EM_GETLIMITTEXT, 0, 0));
  // The mark must differ from the limit and must not be 0, which an edit control takes as a
  // request for its largest limit. A limit of 30000 gives 29999; limits of 1 and 0 give 2 and 1.
  const WPARAM mark = limit > 1 ? limit - 1 : limit + 1;
  Expect(PostMessageA(edit, EM_SETLIMITTEXT, mark, 0) != 0, "cannot post to " + Describe(edit));
  // Sent messages overtake posted ones, so the first reads may still find the old limit.
  WaitFor("the messages posted to " + Describe(edit) + "'s thread to be handled", kStepTimeout,
          [&] { return static_cast<WPARAM>(SendBounded(edit, EM_GETLIMITTEXT, 0, 0)) == mark; });
  SendBounded(edit, EM_SETLIMITTEXT, limit, 0);
}

void PostKey(HWND control, WORD virtual_key) {
  // Bits 16 to 23 of a key message's lParam hold the scan code and the low bits the repeat count,
  // here 1. The key-up adds bits 30 and 31: the key was down and is being released.
  const auto scan = static_cast<LPARAM>(MapVirtualKeyA(virtual_key, MAPVK_VK_TO_VSC)) << 16;
  Expect(PostMessageA(control, WM_KEYDOWN, virtual_key, scan | 1) != 0 &&
             PostMessageA(control, WM_KEYUP, virtual_key, scan | 1 | (3u << 30)) != 0,
         "cannot post a key to " + Describe(control));
}

void PressKey(HWND top, WORD virtual_key) {
  SetForegroundWindow(top);
  // The system may refuse or delay the change of foreground window, and input sent too early would
  // go to another window.
  WaitFor("the window to come to the foreground before a key press", kStepTimeout,
          [&] { return GetForegroundWindow() == top; });
  INPUT keys[2] = {};
  for (INPUT& key : keys) {
    key.type = INPUT_KEYBOARD;
    key.ki.wVk = virtual_key;
    key.ki.wScan = static_cast<WORD>(MapVirtualKeyA(virtual_key, MAPVK_VK_TO_VSC));
  }
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  // Both events go in with one call, so no other input can fall between press and release. The
  // call returns how many events were accepted.
  Expect(SendInput(2, keys, sizeof(INPUT)) == 2, "the system refused the key press");
}

RemoteMemory::RemoteMemory(HANDLE process, std::size_t size)
    : process_(process), base_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {
  Expect(base_ != nullptr, "cannot reserve memory in the program's process");
}

// The process handle is borrowed and must stay open until here. MEM_RELEASE demands a size of 0
// and frees the whole reservation.
RemoteMemory::~RemoteMemory() { VirtualFreeEx(process_, base_, 0, MEM_RELEASE); }

void RemoteMemory::Write(std::size_t offset, const void* bytes, std::size_t size) {
  SIZE_T written = 0;
  Expect(WriteProcessMemory(process_, At(offset), bytes, size, &written) && written == size,
         "cannot write into the program's memory");
}

void RemoteMemory::Read(const void* remote, void* bytes, std::size_t size) const {
  SIZE_T read = 0;
  Expect(ReadProcessMemory(process_, remote, bytes, size, &read) && read == size, "cannot read the program's memory");
}

int ListRowCount(HWND list_view) { return static_cast<int>(SendBounded(list_view, LVM_GETITEMCOUNT, 0, 0)); }

HWND StartLabelEdit(HWND list_view, int row) {
  const auto edit = reinterpret_cast<HWND>(SendBounded(list_view, LVM_EDITLABELA, static_cast<WPARAM>(row), 0));
  Expect(edit != nullptr, "the list view started no in-place edit of row " + std::to_string(row));
  return edit;
}

std::string ListCell(HANDLE process, HWND list_view, int row, int column) {
  constexpr std::size_t kTextCapacity = 4096;
  // One block holds the LVITEMA at offset 0 and the text buffer right behind it. The structure is
  // copied byte for byte, so driver and program must agree on its layout, pointer size included.
  RemoteMemory memory(process, sizeof(LVITEMA) + kTextCapacity);
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.iSubItem = column;
  // This is an address in the program's process; the driver only passes it on and never follows
  // it.
  item.pszText = static_cast<char*>(memory.At(sizeof(LVITEMA)));
  item.cchTextMax = kTextCapacity;
  memory.Write(0, &item, sizeof item);
  const auto length = static_cast<std::size_t>(
      SendBounded(list_view, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(memory.At(0))));
  // The list view may point pszText at text of its own instead of filling the buffer.
  memory.Read(memory.At(0), &item, sizeof item);
  std::string text(length, '\0');
  if (length > 0) memory.Read(item.pszText, text.data(), length);
  return text;
}

std::string ListColumnCaption(HANDLE process, HWND list_view, int column) {
  constexpr std::size_t kTextCapacity = 256;
  RemoteMemory memory(process, sizeof(LVCOLUMNA) + kTextCapacity);
  LVCOLUMNA header{};
  header.mask = LVCF_TEXT;
  header.pszText = static_cast<char*>(memory.At(sizeof(LVCOLUMNA)));
  header.cchTextMax = kTextCapacity;
  memory.Write(0, &header, sizeof header);
  if (!SendBounded(list_view, LVM_GETCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(memory.At(0)))) {
    // The failure comes back as text, so that a comparison with the expected caption shows it.
    return "<no column " + std::to_string(column) + ">";
  }
  char text[kTextCapacity] = {};
  // One byte less than the buffer is read, so the last one stays zero and always ends the text.
  memory.Read(header.pszText, text, kTextCapacity - 1);
  return text;
}

std::string StatusPanel(HANDLE process, HWND status_bar, int panel) {
  // The low word of the answer is the length; the high word tells how the panel is drawn.
  // SB_GETTEXTA takes no buffer size, so the length must be known before the memory is reserved.
  const auto length = static_cast<std::size_t>(LOWORD(SendBounded(status_bar, SB_GETTEXTLENGTHA, panel, 0)));
  RemoteMemory memory(process, length + 1);
  SendBounded(status_bar, SB_GETTEXTA, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(memory.At(0)));
  std::string text(length, '\0');
  if (length > 0) memory.Read(memory.At(0), text.data(), length);
  return text;
}

std::optional<std::string> StatusLine(HANDLE process, HWND status_bar) {
  // Returning nothing keeps a bar that shows its panels apart from one whose line is empty.
  if (!SendBounded(status_bar, SB_ISSIMPLE, 0, 0)) return std::nullopt;
  // A bar in that mode answers for its line at index 0.
  return StatusPanel(process, status_bar, 0);
}

}  // namespace e2e
