// uAbout.cpp: the About box, shown modally from Help > About; the same box serves every showing.
#include "app/uAbout.h"

#include <shellapi.h>

#include "app/control_ids.h"
#include "core/messages.h"
#include "app/toolkit/application.h"

TpAbout* pAbout = nullptr;

namespace {

constexpr const char* kCopyright = "Copyright (c) 2026 Morvane Modding Tools";
constexpr const char* kWebSite = "https://morvane-tools.example.org";
constexpr BYTE kCyrillicCharset = RUSSIAN_CHARSET;

}  // namespace

TpAbout::TpAbout()
    : tk::Form({MV_CLASS_ABOUT, WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_CONTROLPARENT, 331, 114,
                tk::Placement::kMainFormCenter}) {}

void TpAbout::CreateControls() {
  SetCaption("About");
  const tk::FontSpec text{"Tahoma", 8, kCyrillicCharset, false};
  pIcon.Create(*this, MV_ID_ICON, {8, 13, 33, 33});
  pWeb.Create(*this, MV_ID_WEB, 48, 50, text, "Web :");
  pCopyright.Create(*this, MV_ID_COPYRIGHT, 48, 34, text, kCopyright);
  pWebSite.Create(*this, MV_ID_WEB_SITE, 80, 50, text, kWebSite);
  pWebSite.SetTextColor(RGB(0, 0, 255));
  pWebSite.MakeLink([this] { pWebSiteMouseEnter(pWebSite); }, [this] { pWebSiteMouseLeave(pWebSite); });
  pAppName.Create(*this, MV_ID_APP_NAME, 47, 8, tk::FontSpec{"Tahoma", 12, kCyrillicCharset, false}, "");
  // The only tab stop, so it has the focus whenever the box opens.
  pBtnOk.Create(*this, MV_ID_BTN_OK, {248, 80, 75, 25}, "OK");
  pSeparator.Create(*this, MV_ID_SEPARATOR, {8, 72, 313, 9});

  OnCommand(MV_ID_WEB_SITE, STN_CLICKED, [this] { pWebSiteClick(pWebSite); });
  OnCommand(MV_ID_BTN_OK, BN_CLICKED, [this] { pBtnOkClick(); });
}

void TpAbout::FormCreate() {
  pAppName.SetText(mv::kProgramTitle);
  pIcon.SetIcon(LoadIconA(tk::App().Instance(), MV_RES_MAINICON));
}

void TpAbout::pWebSiteClick(tk::Label& sender) {
  tk::App().ProcessMessages();
  const std::string address = sender.Text();
  // Opens exactly the text shown, with the user's handler for it; a failure is not reported.
  ShellExecuteA(nullptr, nullptr, address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TpAbout::pWebSiteMouseEnter(tk::Label& sender) { sender.SetUnderline(true); }

void TpAbout::pWebSiteMouseLeave(tk::Label& sender) { sender.SetUnderline(false); }

void TpAbout::pBtnOkClick() { Close(); }

bool TpAbout::HandleMessage(UINT message, WPARAM wparam, LPARAM, LRESULT& result) {
  if (message != WM_COMMAND) return false;
  // The keyboard interface sends Enter as IDOK and Escape as IDCANCEL. OK is neither the
  // default nor the cancel button: Enter presses it only while it has the focus, and Escape
  // does nothing.
  if (LOWORD(wparam) == IDOK) {
    if (GetFocus() == pBtnOk.Handle()) pBtnOkClick();
    result = 0;
    return true;
  }
  if (LOWORD(wparam) == IDCANCEL) {
    result = 0;
    return true;
  }
  return false;
}
