// form.h: the base of the program's windows: a fixed-size top-level window laid out for 96 pixels
// per inch, its controls, and the one place where its messages are handled.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/toolkit/font.h"
#include "app/toolkit/handles.h"

namespace tk {

// A place within a client area, in pixels at 96 pixels per inch.
struct Bounds {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

enum class Placement {
  kDesktopCenter,   // centred on the screen when first shown
  kMainFormCenter,  // centred over the main form when first shown
};

struct FormLayout {
  const char* class_name;
  DWORD style;
  DWORD ex_style;
  int client_width;   // at 96 pixels per inch
  int client_height;  // at 96 pixels per inch, below the menu bar
  Placement placement;
};

// How a child control is coloured (statics and read-only edits ask their parent).
struct ControlColors {
  COLORREF text;
  int background;  // a system colour index, COLOR_BTNFACE or COLOR_WINDOW
};

class Form {
 public:
  explicit Form(const FormLayout& layout);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Builds the window hidden, its controls, then runs FormCreate. An exception leaving
  // FormCreate is shown in the standard error box and the window exists all the same.
  void Create(HWND owner);

  HWND Handle() const { return window_.get(); }
  // Destroys the window and its controls; the form takes no message afterwards.
  void DestroyHandle();
  void SetCaption(std::string_view caption);

  // The first showing places the window as its layout says; later ones leave it where it was.
  void Show();
  void Hide();
  // The main form asks the application to terminate; a modal form ends its modal display;
  // any other form hides.
  void Close();
  // Shows the form with every other form disabled and returns when it has been closed.
  void ShowModal();

  int Scale(int pixels) const;
  int Dpi() const;
  HFONT Font() const { return font_.get(); }

  // Creates a child control in the form's font, at a place given at 96 pixels per inch.
  HWND CreateChild(const char* window_class, const char* text, DWORD style, DWORD ex_style, int id,
                   const Bounds& bounds);

  void SetControlColors(HWND control, ControlColors colors) { colors_[control] = colors; }

  // Keeps control along the bottom edge of the client area, across its whole width, height
  // pixels high at 96 pixels per inch.
  void DockBottom(HWND control, int height);

 protected:
  // Builds the controls and the menu; runs before FormCreate.
  virtual void CreateControls() = 0;
  // The creation handler.
  virtual void FormCreate() = 0;
  // Sees every message first; returns true with result set when it has handled it.
  virtual bool HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

  // Runs handler for WM_COMMAND from control id with notification code (0 for menu items,
  // which run only while enabled).
  void OnCommand(int id, WORD code, std::function<void()> handler);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Receive(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  bool HandleStandard(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);
  void RegisterWindowClass() const;
  void FitClientArea();
  void PlaceFirstTime();
  void PlaceDocked(int client_width, int client_height);

  struct Docked {
    HWND control;
    int height;
  };

  FormLayout layout_;
  WindowHandle window_;
  FontHandle font_;
  std::unordered_map<std::uint32_t, std::function<void()>> commands_;
  std::unordered_map<HWND, ControlColors> colors_;
  std::vector<Docked> docked_;
  HWND focus_ = nullptr;
  bool placed_ = false;
  bool modal_ = false;
  bool modal_done_ = false;
};

}  // namespace tk
