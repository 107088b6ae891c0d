// controls.h: one small class per kind of control the windows use. A control's window belongs
// to its form and is destroyed with it; the classes hold what the control needs besides.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "app/toolkit/font.h"
#include "app/toolkit/form.h"
#include "app/toolkit/handles.h"

namespace tk {

class Control {
 public:
  HWND Handle() const { return handle_; }
  std::string Text() const;
  void SetText(std::string_view text);

 protected:
  HWND handle_ = nullptr;
};

// A single-line text field.
class Edit : public Control {
 public:
  // A read-only field can be selected and copied from but not typed into; it keeps the
  // window background of an editable one.
  void Create(Form& form, int id, const Bounds& bounds, bool read_only);
};

// A text that sizes itself to its text, on the form's background, in its own font.
class Label : public Control {
 public:
  void Create(Form& form, int id, int left, int top, const FontSpec& font, std::string_view text);
  void SetText(std::string_view text);
  void SetTextColor(COLORREF color);
  void SetUnderline(bool underline);
  // Makes the label a link: a hand cursor over it, and handlers for the mouse entering and
  // leaving it (clicks come to the form as STN_CLICKED).
  void MakeLink(std::function<void()> mouse_enter, std::function<void()> mouse_leave);

 private:
  static LRESULT CALLBACK LinkProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                   DWORD_PTR self);
  void ApplyFont();
  void FitText();

  Form* form_ = nullptr;
  FontSpec spec_;
  FontHandle font_;
  std::function<void()> mouse_enter_;
  std::function<void()> mouse_leave_;
  bool hovering_ = false;
};

class Button : public Control {
 public:
  void Create(Form& form, int id, const Bounds& bounds, std::string_view caption);
};

// A picture holding an icon; it takes the icon's size.
class Image : public Control {
 public:
  void Create(Form& form, int id, const Bounds& bounds);
  void SetIcon(HICON icon);
};

// A lowered line along the top edge of its bounds, on the form's background.
class Bevel : public Control {
 public:
  void Create(Form& form, int id, const Bounds& bounds);

 private:
  static LRESULT CALLBACK PaintProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                    DWORD_PTR unused);
};

// A status bar docked to the bottom of the form, height pixels high, with panels of the
// given widths (all at 96 pixels per inch; the last panel reaches to the right end). Panel
// texts are centred.
class StatusBar : public Control {
 public:
  void Create(Form& form, int id, int height, std::initializer_list<int> panel_widths);
  // Sets a panel's text, centred in it; a bar that shows a line of its own shows its panels again.
  void SetPanelText(int panel, std::string_view text);
  // Shows text alone across the whole bar, from its left edge, for a text too long for a panel.
  void ShowLine(std::string_view text);

 private:
  void ShowPanels(bool panels);
  bool line_shown_ = false;
};

// A report-style list whose rows the form supplies on demand (LVN_GETDISPINFO), so that a
// million rows cost the form's own storage and nothing more.
class ListView : public Control {
 public:
  void Create(Form& form, int id, const Bounds& bounds);
  void AddColumn(std::string_view caption, int width);
  // Sets the row count without scrolling or redrawing rows already shown.
  void SetItemCount(std::size_t count);

 private:
  Form* form_ = nullptr;
  int columns_ = 0;
};

// An item of a form's menu: a submenu on the menu bar, a command, or a separator line.
class MenuItem {
 public:
  MenuItem() = default;
  void SetEnabled(bool enabled);
  // The menu that a submenu item opens.
  HMENU Submenu() const { return submenu_; }

 private:
  friend class MainMenu;
  MenuItem(HMENU menu, UINT item, UINT by, HMENU submenu) : menu_(menu), item_(item), by_(by), submenu_(submenu) {}

  HMENU menu_ = nullptr;  // the menu that holds the item
  UINT item_ = 0;         // its command identifier, or its position for submenus and separators
  UINT by_ = MF_BYCOMMAND;
  HMENU submenu_ = nullptr;
};

// A form's menu bar. It is given to the form's window, which destroys it with itself.
class MainMenu {
 public:
  void Create(Form& form);
  MenuItem AddSubmenu(std::string_view caption);
  MenuItem AddItem(const MenuItem& submenu, UINT id, std::string_view caption);
  MenuItem AddSeparator(const MenuItem& submenu);
  // Attaches the menu to the form; call once every item is in place.
  void Attach();

 private:
  Form* form_ = nullptr;
  HMENU bar_ = nullptr;
};

// The common open dialog for one existing or typed file name.
class OpenDialog {
 public:
  std::string title;
  // Pairs of description and pattern, "Text files (*.txt)|*.txt".
  std::string filter;
  std::string initial_dir;

  // Runs the dialog modally; false when the user cancelled it.
  bool Execute(HWND owner);
  const std::string& FileName() const { return file_name_; }

 private:
  std::string file_name_;
};

}  // namespace tk
