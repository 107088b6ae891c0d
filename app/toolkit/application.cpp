// application.cpp: the application object, its window and its event loop.
#include "app/toolkit/application.h"

#include <commctrl.h>

#include <stdexcept>

#include "app/toolkit/handles.h"

namespace tk {

Application& App() {
  static Application application;
  return application;
}

void Application::Initialize(const ApplicationResources& resources) {
  instance_ = GetModuleHandleA(nullptr);
  error_text_ = resources.error_text;
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES;
  InitCommonControlsEx(&controls);
  icon_ = LoadIconA(instance_, resources.icon);
  WindowDc screen(nullptr);
  dpi_ = GetDeviceCaps(screen.get(), LOGPIXELSY);
  CreateHandle(resources.window_class);
}

void Application::CreateHandle(const char* window_class) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &Application::WindowProc;
  wc.hInstance = instance_;
  wc.hIcon = icon_;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = window_class;
  RegisterClassExA(&wc);
  // A popup with a title bar: it has a taskbar entry, can be minimised and restored from it,
  // and shows nothing of itself at the screen's centre.
  const int left = GetSystemMetrics(SM_CXSCREEN) / 2;
  const int top = GetSystemMetrics(SM_CYSCREEN) / 2;
  HWND window = CreateWindowExA(0, window_class, title_.c_str(),
                                WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS, left, top, 0,
                                0, nullptr, nullptr, instance_, nullptr);
  if (!window) throw std::runtime_error("Cannot create window " + std::string(window_class));
  window_.reset(window);
  SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Application::SetTitle(std::string_view title) {
  title_ = title;
  SetWindowTextA(Handle(), title_.c_str());
}

void Application::Run() {
  ShowWindow(Handle(), SW_SHOWNOACTIVATE);
  if (main_form_) main_form_->Show();
  while (!terminated_) HandleMessage();
  // Windows go before the objects behind them, so that no message of a dying window reaches
  // a control object that is already gone.
  for (auto form = forms_.rbegin(); form != forms_.rend(); ++form) (*form)->DestroyHandle();
  while (!forms_.empty()) forms_.pop_back();
  main_form_ = nullptr;
  window_.reset();
}

void Application::Minimize() {
  if (IsIconic(Handle())) return;
  hidden_by_minimize_.clear();
  for (const auto& form : forms_) {
    if (IsWindowVisible(form->Handle())) hidden_by_minimize_.push_back(form->Handle());
  }
  ShowWindow(Handle(), SW_MINIMIZE);
  for (HWND window : hidden_by_minimize_) ShowWindow(window, SW_HIDE);
}

void Application::Restore() {
  if (!IsIconic(Handle())) return;
  ShowWindow(Handle(), SW_RESTORE);
  // In the order they were created, so that a modal form comes back above the main form.
  for (HWND window : hidden_by_minimize_) ShowWindow(window, SW_SHOW);
  hidden_by_minimize_.clear();
  if (HWND target = FormToActivate()) SetForegroundWindow(target);
}

HWND Application::FormToActivate() const {
  HWND waiting = nullptr;
  for (auto form = forms_.rbegin(); form != forms_.rend(); ++form) {
    HWND window = (*form)->Handle();
    if (!window || !IsWindowVisible(window)) continue;
    if (IsWindowEnabled(window)) return window;
    if (!waiting) waiting = window;
  }
  return waiting ? GetLastActivePopup(waiting) : nullptr;
}

LRESULT CALLBACK Application::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  Application& app = App();
  switch (message) {
    case WM_SYSCOMMAND:
      // What the taskbar entry asks for.
      switch (wparam & 0xFFF0) {
        case SC_MINIMIZE:
          app.Minimize();
          return 0;
        case SC_RESTORE:
          app.Restore();
          return 0;
        case SC_CLOSE:
          if (app.main_form_) app.main_form_->Close();
          return 0;
        default:
          break;
      }
      break;
    case WM_CLOSE:
      if (app.main_form_) app.main_form_->Close();
      return 0;
    case WM_ACTIVATE:
      // The application window shows nothing; the activation goes on to a form.
      if (LOWORD(wparam) != WA_INACTIVE && !HIWORD(wparam)) {
        if (HWND target = app.FormToActivate()) SetActiveWindow(target);
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

void Application::Terminate() { PostQuitMessage(0); }

void Application::ProcessMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      terminated_ = true;
      continue;
    }
    Dispatch(message);
  }
}

void Application::HandleMessage() {
  MSG message;
  if (GetMessageA(&message, nullptr, 0, 0) <= 0) {
    terminated_ = true;
    return;
  }
  Dispatch(message);
}

void Application::Dispatch(MSG& message) {
  // Keyboard navigation between the controls of a form (Tab, Enter, Space on buttons).
  HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  for (const auto& form : forms_) {
    if (root && form->Handle() == root) {
      if (IsDialogMessageA(root, &message)) return;
      break;
    }
  }
  TranslateMessage(&message);
  DispatchMessageA(&message);
}

void Application::ShowException(std::string_view message) {
  const std::string text = error_text_ ? error_text_(message) : std::string(message);
  const HWND active = GetActiveWindow();
  const std::vector<HWND> disabled = DisableFormsExcept(nullptr);
  MessageBoxA(Handle(), text.c_str(), title_.c_str(), MB_ICONERROR | MB_OK);
  for (HWND window : disabled) EnableWindow(window, TRUE);
  if (active && IsWindow(active)) SetActiveWindow(active);
}

std::vector<HWND> Application::DisableFormsExcept(const Form* except) {
  std::vector<HWND> disabled;
  for (const auto& form : forms_) {
    HWND window = form->Handle();
    if (form.get() != except && window && IsWindowEnabled(window)) {
      EnableWindow(window, FALSE);
      disabled.push_back(window);
    }
  }
  return disabled;
}

}  // namespace tk
