// application.cpp: the application object and its event loop.
#include "application.h"

#include <commctrl.h>

#include "handles.h"
#include "messages.h"

namespace tk {

Application& App() {
  static Application application;
  return application;
}

void Application::Initialize() {
  instance_ = GetModuleHandleA(nullptr);
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES;
  InitCommonControlsEx(&controls);
  icon_ = LoadIconA(instance_, "MAINICON");
  WindowDc screen(nullptr);
  dpi_ = GetDeviceCaps(screen.get(), LOGPIXELSY);
}

void Application::Run() {
  if (main_form_) main_form_->Show();
  while (!terminated_) HandleMessage();
  // Windows go before the objects behind them, so that no message of a dying window reaches
  // a control object that is already gone.
  for (auto form = forms_.rbegin(); form != forms_.rend(); ++form) (*form)->DestroyHandle();
  while (!forms_.empty()) forms_.pop_back();
  main_form_ = nullptr;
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
  const std::string text = mv::WithClosingPeriod(message);
  HWND owner = main_form_ ? main_form_->Handle() : nullptr;
  MessageBoxA(owner, text.c_str(), title_.c_str(), MB_ICONERROR | MB_OK);
}

std::vector<HWND> Application::DisableFormsExcept(const Form& except) {
  std::vector<HWND> disabled;
  for (const auto& form : forms_) {
    HWND window = form->Handle();
    if (form.get() != &except && window && IsWindowEnabled(window)) {
      EnableWindow(window, FALSE);
      disabled.push_back(window);
    }
  }
  return disabled;
}

}  // namespace tk
