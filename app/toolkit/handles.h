// handles.h: the window program's wrappers for system handles, in two forms. A handle the
// program owns and keeps (a window, a font) is a std::unique_ptr with the call that frees
// it. A handle borrowed for one scope (a device context, an object selected into one) is a
// guard that takes it in its constructor and gives it back in its destructor.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace tk {

template <class Handle, auto Free>
struct HandleFreer {
  void operator()(Handle handle) const {
    if (handle) Free(handle);
  }
};

template <class Handle, auto Free>
using OwnedHandle = std::unique_ptr<std::remove_pointer_t<Handle>, HandleFreer<Handle, Free>>;

// A form's window may already be gone with its owner; only a live one is destroyed.
inline void DestroyLiveWindow(HWND window) {
  if (IsWindow(window)) DestroyWindow(window);
}

using WindowHandle = OwnedHandle<HWND, DestroyLiveWindow>;
using FontHandle = OwnedHandle<HFONT, DeleteObject>;

// A window's device context (the screen's for no window).
class WindowDc {
 public:
  explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDc() { ReleaseDC(window_, dc_); }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// The device context of one WM_PAINT.
class PaintDc {
 public:
  explicit PaintDc(HWND window) : window_(window), dc_(BeginPaint(window, &paint_)) {}
  ~PaintDc() { EndPaint(window_, &paint_); }
  PaintDc(const PaintDc&) = delete;
  PaintDc& operator=(const PaintDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
  HDC dc_;
};

// An object selected into a device context; the one it replaced goes back in.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~Selection() { SelectObject(dc_, previous_); }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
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
