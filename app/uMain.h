// uMain.h: the main window TpMain: the hash calculator, the list of an archive's entries, the
// File and Help menus; and the program-wide state of the window program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "core/archive.h"
#include "app/refresh_pacer.h"
#include "app/toolkit/controls.h"
#include "app/toolkit/form.h"
#include "core/unpack.h"

// The names here follow one habit on purpose, so do not "fix" them: window classes are T
// plus p and a word, controls carry a p, menu items are their caption and a number (File1,
// Open1, N1 for the separator), the open dialog is OD, and handlers join control and event
// (Open1Click). The documentation and the end-to-end tests speak of them by these names.
class TpMain final : public tk::Form, public mv::UnpackView {
 public:
  TpMain();

  tk::OpenDialog OD;
  tk::StatusBar pBar;
  tk::Edit pHashString;
  tk::Edit pStrHash;
  tk::ListView pReport;
  tk::MainMenu pMenu;
  tk::MenuItem File1, Open1, N1, Exit1, Help1, About1;

  void FormCreate() override;
  void pHashStringChange();
  void Open1Click();
  void Exit1Click();
  void About1Click();

  // The window as the unpack command's view.
  void SetCaption(const std::string& caption) override;
  void SetCurrentName(const std::string& name) override;
  void ClearRows() override;
  void AppendRow(const mv::ArchiveEntry& entry, const std::string& name) override;
  void ShowMessage(std::string_view text, std::string_view title, mv::MessageIcon icon) override;
  void ProcessEvents() override;
  void ShowNotice(std::string_view text) override;
  bool ShouldRefresh() override;
  // True once the user quit (File > Exit, closing the window) while the unpack waits for
  // another run: nothing is written yet, so the quit need not wait for the unpack's end.
  bool StopWaiting() override;

 protected:
  void CreateControls() override;
  bool HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 private:
  void ShowRowCount();
  void FillRowText(NMLVDISPINFOA& info);
  // The end of an in-place edit of a row's first column: the typed text is kept, as the
  // list view keeps it for rows it holds itself.
  void KeepEditedName(const NMLVDISPINFOA& info, LRESULT& result);

  // The rows of pReport: the entries themselves, 12 bytes a row; their texts are made when
  // the list draws them.
  std::vector<mv::ArchiveEntry> rows_;
  std::size_t rows_shown_ = 0;
  // First-column texts that the user typed in place, by row.
  std::unordered_map<std::size_t, std::string> edited_names_;

  // During an unpack the caption and the current name are redrawn, and events processed,
  // by refresh_; the list learns its new row count by rows_pacer_, since that costs more.
  RefreshPacer refresh_;
  RefreshPacer rows_pacer_;
  double refresh_start_ = 0;
  double refresh_cost_ = 0;
};

extern TpMain* pMain;
