// form.cpp: creation, placement, modal display and message dispatch of the program's windows.
#include "app/toolkit/form.h"

#include <stdexcept>
#include <vector>

#include "app/toolkit/application.h"

namespace tk {

namespace {

// Carries a window from creation to destruction. Create registers the class, makes the window, has
// the controls built and fits the size to the layout. WindowProc finds the form through the
// window's user data and hands messages to Receive, which offers them to HandleMessage first, then
// to HandleStandard, and last to the system's default. Command handlers are stored under one
// number, the control identifier in the upper 16 bits and the notification code in the lower.
// ShowModal runs an event loop of its own, which Close ends through a flag.
std::uint32_t CommandKey(int id, WORD code) { return (static_cast<std::uint32_t>(id & 0xFFFF) << 16) | code; }

// Only an item found grayed or disabled counts as not enabled. A window without a menu, or an
// identifier the menu does not hold (GetMenuState gives -1), passes as enabled.
bool MenuItemEnabled(HWND window, int id) {
  HMENU menu = GetMenu(window);
  if (!menu) return true;
  UINT state = GetMenuState(menu, static_cast<UINT>(id), MF_BYCOMMAND);
  return state == static_cast<UINT>(-1) || (state & (MF_GRAYED | MF_DISABLED)) == 0;
}

}  // namespace

Form::Form(const FormLayout& layout) : layout_(layout) {}

Form::~Form() { DestroyHandle(); }

void Form::DestroyHandle() {
  // With the link cut first, WindowProc gives the messages of the dying window their default
  // handling instead of calling into a form that may be partly destroyed. A second call finds no
  // window and changes nothing.
  if (HWND window = Handle()) SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  window_.reset();
}

void Form::RegisterWindowClass() const {
  WNDCLASSEXA existing{};
  existing.cbSize = sizeof(existing);
  // Forms with the same class name share one registration.
  if (GetClassInfoExA(App().Instance(), layout_.class_name, &existing)) return;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &Form::WindowProc;
  wc.hInstance = App().Instance();
  wc.hIcon = App().Icon();
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  // A system colour serves as a class brush when given as its index plus one.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = layout_.class_name;
  RegisterClassExA(&wc);
}

// The order matters: CreateChild sends font_ to the controls and uses the window as their parent,
// so both exist before CreateControls, and FitClientArea comes after it to count a menu attached
// there. An exception from FormCreate is shown and the form stays; one from an earlier step leaves
// this method.
void Form::Create(HWND owner) {
  RegisterWindowClass();
  font_ = MakeFont(FontSpec{}, Dpi());
  HWND window = CreateWindowExA(layout_.ex_style, layout_.class_name, "", layout_.style, CW_USEDEFAULT,
                                CW_USEDEFAULT, Scale(layout_.client_width), Scale(layout_.client_height), owner,
                                nullptr, App().Instance(), this);
  if (!window) throw std::runtime_error("Cannot create window " + std::string(layout_.class_name));
  window_.reset(window);
  CreateControls();
  FitClientArea();
  App().Guard([this] { FormCreate(); });
}

void Form::FitClientArea() {
  const int width = Scale(layout_.client_width);
  const int height = Scale(layout_.client_height);
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, layout_.style, GetMenu(Handle()) != nullptr, layout_.ex_style);
  SetWindowPos(Handle(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // A menu bar that wraps takes more than one line; correct by what the client area lacks.
  RECT client;
  GetClientRect(Handle(), &client);
  // If a wrapped menu bar takes 20 pixels more than AdjustWindowRectEx allowed for, the client
  // area is 20 short, dh is 20 and the window grows by that much.
  const int dw = width - (client.right - client.left);
  const int dh = height - (client.bottom - client.top);
  if (dw != 0 || dh != 0) {
    SetWindowPos(Handle(), nullptr, 0, 0, frame.right - frame.left + dw, frame.bottom - frame.top + dh,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void Form::PlaceFirstTime() {
  RECT own;
  GetWindowRect(Handle(), &own);
  const int width = own.right - own.left;
  const int height = own.bottom - own.top;
  RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  Form* main = App().MainForm();
  if (layout_.placement == Placement::kMainFormCenter && main && main != this) GetWindowRect(main->Handle(), &around);
  // Half the spare room goes on each side: a form 400 wide over a main form at 100 that is 600
  // wide gets 100 + (600 - 400) / 2 = 200.
  int left = around.left + (around.right - around.left - width) / 2;
  int top = around.top + (around.bottom - around.top - height) / 2;
  // A form larger than the area around it can get a negative position; zero keeps its left edge
  // and title bar on the screen.
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  SetWindowPos(Handle(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::SetCaption(std::string_view caption) { SetWindowTextA(Handle(), std::string(caption).c_str()); }

void Form::Show() {
  // Only the first showing places the form, so one that was moved and hidden comes back where it
  // was left.
  if (!placed_) {
    PlaceFirstTime();
    placed_ = true;
  }
  ShowWindow(Handle(), SW_SHOW);
  SetForegroundWindow(Handle());
  UpdateWindow(Handle());
}

void Form::Hide() { ShowWindow(Handle(), SW_HIDE); }

// A modal form is only marked as done here; ShowModal hides it once its loop has seen the flag.
void Form::Close() {
  if (modal_) {
    modal_done_ = true;
  } else if (App().MainForm() == this) {
    App().Terminate();
  } else {
    Hide();
  }
}

void Form::ShowModal() {
  // Holds only the windows that were enabled until now, so a modal form opened from another one
  // does not enable, at its end, what the outer one disabled.
  std::vector<HWND> disabled = App().DisableFormsExcept(this);
  modal_ = true;
  // Cleared before the form is shown, since the form could be closed from then on. The loop also
  // ends when the program's quit request is taken inside it, and Run then sees the same flag.
  modal_done_ = false;
  Show();
  while (!modal_done_ && !App().Terminated()) App().HandleMessage();
  // Enabling the other forms before hiding lets the system give the activation back to them.
  for (HWND window : disabled) EnableWindow(window, TRUE);
  Hide();
  modal_ = false;
}

int Form::Dpi() const { return App().Dpi(); }

// MulDiv rounds to the nearest pixel: 15 at 120 pixels per inch is 18.75 and becomes 19.
int Form::Scale(int pixels) const { return MulDiv(pixels, Dpi(), 96); }

HWND Form::CreateChild(const char* window_class, const char* text, DWORD style, DWORD ex_style, int id,
                       const Bounds& bounds) {
  // For a child window the menu argument carries the control's identifier, which comes back in
  // WM_COMMAND.
  HWND child = CreateWindowExA(ex_style, window_class, text, WS_CHILD | WS_VISIBLE | style, Scale(bounds.left),
                               Scale(bounds.top), Scale(bounds.width), Scale(bounds.height), Handle(),
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), App().Instance(), nullptr);
  SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
  return child;
}

void Form::DockBottom(HWND control, int height) {
  // The height is kept unscaled; PlaceDocked scales it at every placement.
  docked_.push_back({control, height});
  RECT client;
  GetClientRect(Handle(), &client);
  PlaceDocked(client.right, client.bottom);
}

void Form::PlaceDocked(int client_width, int client_height) {
  for (const Docked& docked : docked_) {
    const int height = Scale(docked.height);
    // At 96 pixels per inch, a bar 20 high in a client area of 300 gets its top at 280.
    SetWindowPos(docked.control, nullptr, 0, client_height - height, client_width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void Form::OnCommand(int id, WORD code, std::function<void()> handler) {
  // A second handler for the same identifier and code replaces the first.
  commands_[CommandKey(id, code)] = std::move(handler);
}

bool Form::HandleMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

bool Form::HandleStandard(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      const WORD code = HIWORD(wparam);
      // Menu commands come with code and lparam both zero. One sent straight to the window does
      // not pass through the menu's own graying, so a disabled item's command is dropped here.
      if (lparam == 0 && code == 0 && !MenuItemEnabled(Handle(), id)) return true;
      auto found = commands_.find(CommandKey(id, code));
      if (found == commands_.end()) return false;
      // A copy: the handler may run events that rebind commands.
      std::function<void()> handler = found->second;
      handler();
      return true;
    }
    case WM_CLOSE:
      Close();
      return true;
    case WM_ACTIVATE:
      // Keep the keyboard focus on the control that had it, or the first tab stop.
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        // The focus is noted only when it lies in this form. A nonzero high word in the other
        // branch means the window is minimised, and the focus is then left alone.
        if (focus && IsChild(Handle(), focus)) focus_ = focus;
      } else if (!HIWORD(wparam)) {
        HWND target = focus_ && IsWindow(focus_) ? focus_ : GetNextDlgTabItem(Handle(), nullptr, FALSE);
        if (target) SetFocus(target);
      }
      result = 0;
      return true;
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wparam);
      auto found = colors_.find(reinterpret_cast<HWND>(lparam));
      const ControlColors colors =
          found != colors_.end() ? found->second : ControlColors{GetSysColor(COLOR_WINDOWTEXT), COLOR_BTNFACE};
      SetTextColor(dc, colors.text);
      SetBkColor(dc, GetSysColor(colors.background));
      // On the form's own colour the text is drawn without a background; any other colour is
      // filled in behind the characters.
      SetBkMode(dc, colors.background == COLOR_BTNFACE ? TRANSPARENT : OPAQUE);
      result = reinterpret_cast<LRESULT>(GetSysColorBrush(colors.background));
      return true;
    }
    case WM_SYSCOMMAND:
      // The system uses the low four bits of wparam itself, so they are masked off: 0xF022 still
      // counts as SC_MINIMIZE, 0xF020.
      if ((wparam & 0xFFF0) != SC_MINIMIZE || App().MainForm() != this) return false;
      App().Minimize();
      result = 0;
      return true;
    case WM_SIZE:
      // A minimised window reports an empty client area, which would shrink the docked controls to
      // nothing.
      if (wparam != SIZE_MINIMIZED) PlaceDocked(LOWORD(lparam), HIWORD(lparam));
      return false;
    case WM_NOTIFYFORMAT:
      // Makes the common controls send the ANSI forms of their notifications, in keeping with the
      // ANSI calls used throughout.
      result = NFR_ANSI;
      return true;
    default:
      return false;
  }
}

LRESULT Form::Receive(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  bool handled = false;
  // HandleStandard runs only if HandleMessage returned false. When a handler throws, handled stays
  // false, so the default handling follows the error box.
  App().Guard([&] { handled = HandleMessage(message, wparam, lparam, result) || HandleStandard(message, wparam, lparam, result); });
  return handled ? result : DefWindowProcA(window, message, wparam, lparam);
}

LRESULT CALLBACK Form::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    // This is the pointer that Create passes as the last argument of CreateWindowExA.
    auto* creating = static_cast<Form*>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creating));
  }
  // Messages sent while CreateWindowEx runs, before the form holds its window, get the defaults.
  auto* form = reinterpret_cast<Form*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  // No form is linked before WM_NCCREATE or after DestroyHandle, and Handle() differs from window
  // until Create has stored it.
  if (!form || form->Handle() != window) return DefWindowProcA(window, message, wparam, lparam);
  return form->Receive(window, message, wparam, lparam);
}

}  // namespace tk
