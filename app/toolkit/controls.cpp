// controls.cpp: the controls of the windows over the system's own control classes.
#include "app/toolkit/controls.h"

#include <commctrl.h>
#include <commdlg.h>

#include "app/toolkit/application.h"

namespace tk {

// Wraps the system's edit, static, button, status bar, list view and menu objects and the common
// open dialog in thin classes that turn calls into window messages. Each control's Create asks the
// form for a child window and keeps the handle, so it has to run before the methods that send to
// that handle. Label and Bevel also subclass their window, and the label's procedure gets its
// object back from the subclass reference data. Layout sizes are scaled by the form. A menu is
// built item by item before Attach gives it to the window.
std::string Control::Text() const {
  // One byte more than the reported length leaves room for the terminating zero. The count
  // returned by GetWindowTextA leaves that zero out and trims the string: "abc" is read into 4
  // bytes and cut to 3.
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(handle_)) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowTextA(handle_, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The copy supplies the terminating zero that a string_view does not promise.
void Control::SetText(std::string_view text) { SetWindowTextA(handle_, std::string(text).c_str()); }

void Edit::Create(Form& form, int id, const Bounds& bounds, bool read_only) {
  handle_ = form.CreateChild("EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL | (read_only ? ES_READONLY : 0),
                             WS_EX_CLIENTEDGE, id, bounds);
  // No length limit: 0 lifts the default one.
  SendMessageA(handle_, EM_SETLIMITTEXT, 0, 0);
  // A read-only edit asks for its colours with WM_CTLCOLORSTATIC, which the form answers with the
  // button face unless the control has an entry of its own.
  if (read_only) form.SetControlColors(handle_, {GetSysColor(COLOR_WINDOWTEXT), COLOR_WINDOW});
}

void Label::Create(Form& form, int id, int left, int top, const FontSpec& font, std::string_view text) {
  form_ = &form;
  spec_ = font;
  // Starts with no size and no text: SetText sizes the window through FitText, which measures with
  // font_, so ApplyFont has to run before it.
  handle_ = form.CreateChild("STATIC", "", SS_LEFT | SS_NOPREFIX, 0, id, Bounds{left, top, 0, 0});
  ApplyFont();
  SetText(text);
}

void Label::SetText(std::string_view text) {
  Control::SetText(text);
  FitText();
}

void Label::SetTextColor(COLORREF color) { form_->SetControlColors(handle_, {color, COLOR_BTNFACE}); }

void Label::SetUnderline(bool underline) {
  if (spec_.underline == underline) return;
  spec_.underline = underline;
  ApplyFont();
  InvalidateRect(handle_, nullptr, TRUE);
}

void Label::ApplyFont() {
  FontHandle font = MakeFont(spec_, form_->Dpi());
  // The control keeps only the font's handle, so it is given the new font before the assignment
  // lets go of the old one. FALSE asks for no redraw; SetUnderline invalidates the label itself.
  SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
  font_ = std::move(font);
}

void Label::FitText() {
  const std::string text = Text();
  RECT extent{0, 0, 0, 0};
  {
    WindowDc dc(handle_);
    // A fresh device context holds the system font, so the label's own has to be selected or the
    // extent would be that of another face. The selection is declared after the context and so
    // ends before it.
    Selection font(dc.get(), font_.get());
    // DT_CALCRECT draws nothing and only sets extent. DT_NOPREFIX matches the label's SS_NOPREFIX,
    // so that an "&" is measured as the character it shows.
    DrawTextA(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  }
  SetWindowPos(handle_, nullptr, 0, 0, extent.right - extent.left, extent.bottom - extent.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Label::MakeLink(std::function<void()> mouse_enter, std::function<void()> mouse_leave) {
  mouse_enter_ = std::move(mouse_enter);
  mouse_leave_ = std::move(mouse_leave);
  // A static control sees the mouse, and tells its form of clicks, only with SS_NOTIFY.
  SetWindowLongPtrA(handle_, GWL_STYLE, GetWindowLongPtrA(handle_, GWL_STYLE) | SS_NOTIFY);
  // The window now holds this object's address, so the label must not be moved or destroyed while
  // its window can still get messages. The procedure and the number 1 together name the subclass,
  // and its removal has to pass the same pair.
  SetWindowSubclass(handle_, &Label::LinkProc, 1, reinterpret_cast<DWORD_PTR>(this));
}

LRESULT CALLBACK Label::LinkProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                 DWORD_PTR self) {
  auto* label = reinterpret_cast<Label*>(self);
  switch (message) {
    case WM_SETCURSOR:
      // Returning TRUE without the default handling keeps the class cursor from being set again
      // over the hand.
      SetCursor(LoadCursorA(nullptr, IDC_HAND));
      return TRUE;
    case WM_MOUSEMOVE:
      // One tracking request yields one WM_MOUSELEAVE, so it is made anew at each entry. The flag
      // keeps the further moves inside the label from calling mouse_enter_ again.
      if (!label->hovering_) {
        label->hovering_ = true;
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, 0};
        TrackMouseEvent(&track);
        App().Guard(label->mouse_enter_);
      }
      break;
    case WM_MOUSELEAVE:
      label->hovering_ = false;
      App().Guard(label->mouse_leave_);
      break;
    case WM_NCDESTROY:
      // The last message a window gets: the subclass comes off here, and the message still goes on
      // to the control below.
      RemoveWindowSubclass(window, &Label::LinkProc, 1);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

void Button::Create(Form& form, int id, const Bounds& bounds, std::string_view caption) {
  handle_ = form.CreateChild("BUTTON", std::string(caption).c_str(), WS_TABSTOP | BS_PUSHBUTTON, 0, id, bounds);
}

void Image::Create(Form& form, int id, const Bounds& bounds) {
  handle_ = form.CreateChild("STATIC", "", SS_ICON, 0, id, bounds);
}

void Image::SetIcon(HICON icon) { SendMessageA(handle_, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0); }

void Bevel::Create(Form& form, int id, const Bounds& bounds) {
  // Siblings above it in the tab order are above it on screen too: its background never
  // paints over them.
  handle_ = form.CreateChild("STATIC", "", WS_CLIPSIBLINGS, 0, id, bounds);
  SetWindowSubclass(handle_, &Bevel::PaintProc, 1, 0);
}

LRESULT CALLBACK Bevel::PaintProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
  switch (message) {
    case WM_ERASEBKGND:
      // Reports the background as erased; WM_PAINT fills the whole area itself, which avoids
      // painting it twice.
      return TRUE;
    case WM_PAINT: {
      PaintDc dc(window);
      RECT area;
      GetClientRect(window, &area);
      FillRect(dc.get(), &area, GetSysColorBrush(COLOR_BTNFACE));
      // Lowered: a shadow line with a highlight line under it.
      RECT line{0, 0, area.right, 1};
      FillRect(dc.get(), &line, GetSysColorBrush(COLOR_BTNSHADOW));
      OffsetRect(&line, 0, 1);
      FillRect(dc.get(), &line, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
      return 0;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, &Bevel::PaintProc, 1);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

void StatusBar::Create(Form& form, int id, int height, std::initializer_list<int> panel_widths) {
  // The bar would size itself to its font; it takes the height of its layout instead, and
  // the form keeps it along its bottom edge.
  handle_ = form.CreateChild(STATUSCLASSNAMEA, "", CCS_NORESIZE | CCS_NOPARENTALIGN, 0, id, Bounds{});
  form.DockBottom(handle_, height);
  // SB_SETPARTS takes right edges, not widths: at 96 pixels per inch, widths of 100, 80 and 50
  // give 100, 180 and 230. The last edge then becomes -1, which stands for the right end of the
  // bar.
  std::vector<int> edges;
  int right = 0;
  for (int width : panel_widths) {
    right += form.Scale(width);
    edges.push_back(right);
  }
  if (!edges.empty()) edges.back() = -1;
  SendMessageA(handle_, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

// The two flags are opposites: with line_shown_ false and panels true the bar is already as asked,
// so only equal values get past the test.
void StatusBar::ShowPanels(bool panels) {
  // Each switch redraws the whole bar: it is sent only when the bar changes.
  if (line_shown_ != panels) return;
  line_shown_ = !panels;
  SendMessageA(handle_, SB_SIMPLE, panels ? FALSE : TRUE, 0);
}

void StatusBar::ShowLine(std::string_view text) {
  ShowPanels(false);
  const std::string line(text);
  // The simple mode's text is stored apart from the panels' texts, which therefore come back
  // unchanged when the panels are shown again.
  SendMessageA(handle_, SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(line.c_str()));
}

void StatusBar::SetPanelText(int panel, std::string_view text) {
  ShowPanels(true);
  // A leading tab centres the text in its panel.
  std::string centred(1, '\t');
  centred.append(text);
  SendMessageA(handle_, SB_SETTEXTA, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(centred.c_str()));
}

void ListView::Create(Form& form, int id, const Bounds& bounds) {
  form_ = &form;
  handle_ = form.CreateChild(WC_LISTVIEWA, "",
                             WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_EDITLABELS | LVS_SINGLESEL,
                             WS_EX_CLIENTEDGE, id, bounds);
  const DWORD extended = LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER;
  // The first argument is a mask: only these three style bits are touched.
  SendMessageA(handle_, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
}

void ListView::AddColumn(std::string_view caption, int width) {
  // The column structure wants a writable, zero-terminated text, and this local copy is both.
  std::string text(caption);
  LVCOLUMNA column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
  column.fmt = LVCFMT_LEFT;
  column.cx = form_->Scale(width);
  column.pszText = text.data();
  // The running count is the insertion index, so columns stand in the order they are added.
  SendMessageA(handle_, LVM_INSERTCOLUMNA, static_cast<WPARAM>(columns_++), reinterpret_cast<LPARAM>(&column));
}

void ListView::SetItemCount(std::size_t count) {
  SendMessageA(handle_, LVM_SETITEMCOUNT, count, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
}

void MenuItem::SetEnabled(bool enabled) { EnableMenuItem(menu_, item_, by_ | (enabled ? MF_ENABLED : MF_GRAYED)); }

void MainMenu::Create(Form& form) {
  form_ = &form;
  bar_ = CreateMenu();
}

MenuItem MainMenu::AddSubmenu(std::string_view caption) {
  HMENU submenu = CreatePopupMenu();
  // Read before the append, the item count is the index the new item will get: 2 on a bar that
  // holds two items. The stored position stays right as long as nothing is inserted or removed in
  // front of it.
  const auto position = static_cast<UINT>(GetMenuItemCount(bar_));
  AppendMenuA(bar_, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(submenu), std::string(caption).c_str());
  return MenuItem(bar_, position, MF_BYPOSITION, submenu);
}

MenuItem MainMenu::AddItem(const MenuItem& submenu, UINT id, std::string_view caption) {
  AppendMenuA(submenu.Submenu(), MF_STRING, id, std::string(caption).c_str());
  return MenuItem(submenu.Submenu(), id, MF_BYCOMMAND, nullptr);
}

MenuItem MainMenu::AddSeparator(const MenuItem& submenu) {
  // A separator has no command identifier of its own to be found by, so it is addressed by
  // position.
  const auto position = static_cast<UINT>(GetMenuItemCount(submenu.Submenu()));
  AppendMenuA(submenu.Submenu(), MF_SEPARATOR, 0, nullptr);
  return MenuItem(submenu.Submenu(), position, MF_BYPOSITION, nullptr);
}

void MainMenu::Attach() { SetMenu(form_->Handle(), bar_); }

bool OpenDialog::Execute(HWND owner) {
  // The filter's "|" become the zero bytes that the dialog expects, with a double zero at the end.
  std::string pattern = filter;
  for (char& c : pattern)
    if (c == '|') c = '\0';
  // "Text|*.txt" ends up as Text, zero, *.txt, zero, zero; the empty string after the last pair is
  // what ends the list.
  pattern.append(2, '\0');
  // Serves both ways: its first byte of zero opens the dialog with no name filled in, and the
  // chosen path is written over it.
  std::vector<char> name(32768, '\0');
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = pattern.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = name.data();
  ofn.nMaxFile = static_cast<DWORD>(name.size());
  ofn.lpstrInitialDir = initial_dir.empty() ? nullptr : initial_dir.c_str();
  ofn.lpstrTitle = title.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
  // Also false when the dialog fails to open. In both cases file_name_ keeps the result of the
  // last successful run.
  if (!GetOpenFileNameA(&ofn)) return false;
  file_name_ = name.data();
  return true;
}

}  // namespace tk
