// handles.h: owning wrappers for the system handles that the window program creates itself.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace tk {

struct GdiObjectDeleter {
  void operator()(HGDIOBJ object) const {
    if (object) DeleteObject(object);
  }
};
using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;

struct WindowDeleter {
  void operator()(HWND window) const {
    if (window && IsWindow(window)) DestroyWindow(window);
  }
};
using WindowHandle = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;

// A window's device context (the screen's for no window), released when the scope ends; an
// object selected into it stays there until then.
class WindowDc {
 public:
  explicit WindowDc(HWND window, HGDIOBJ selected = nullptr)
      : window_(window), dc_(GetDC(window)), previous_(selected ? SelectObject(dc_, selected) : nullptr) {}
  ~WindowDc() {
    if (previous_) SelectObject(dc_, previous_);
    ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
  HGDIOBJ previous_;
};

// Runs a clean-up step when a scope is left, whether by return or by an exception.
template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F step) : step_(std::move(step)) {}
  ~ScopeExit() { step_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F step_;
};

}  // namespace tk
