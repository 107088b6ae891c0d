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
