// uAbout.h: the About box TpAbout: the program's name, icon, copyright line and web address.
#pragma once

#include "app/toolkit/controls.h"
#include "app/toolkit/form.h"

class TpAbout final : public tk::Form {
 public:
  TpAbout();

  tk::Image pIcon;
  tk::Label pWeb;
  tk::Label pCopyright;
  tk::Label pWebSite;
  tk::Label pAppName;
  tk::Button pBtnOk;
  tk::Bevel pSeparator;

  void FormCreate() override;
  void pWebSiteClick(tk::Label& sender);
  void pWebSiteMouseEnter(tk::Label& sender);
  void pWebSiteMouseLeave(tk::Label& sender);
  void pBtnOkClick();

 protected:
  void CreateControls() override;
  bool HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
};

extern TpAbout* pAbout;
