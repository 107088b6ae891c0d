// uMain.cpp: the main window and the program-wide name list it loads at start-up.
#include "app/uMain.h"

#include <commctrl.h>

#include <memory>

#include "app/control_ids.h"
#include "core/file_system.h"
#include "core/hash_text.h"
#include "core/messages.h"
#include "mvlib/mvlib.h"
#include "core/name_base.h"
#include "platform/system.h"
#include "app/toolkit/application.h"
#include "app/toolkit/handles.h"
#include "app/uAbout.h"

TpMain* pMain = nullptr;

namespace {

// During an unpack the window is redrawn at most every kRefreshInterval milliseconds, and
// less often where drawing is slow (under Wine a new row count costs over 10 ms), so that the
// caption and the current name take at most kRefreshShare of the unpack's time, and the row
// count at most kRowsShare. Drawing them for every entry would cost more than the unpack.
constexpr double kRefreshInterval = 30;
constexpr double kRefreshShare = 0.05;
constexpr double kRowsShare = 0.04;
// Events are processed at most this often while the name list is indexed.
constexpr double kIndexTickInterval = 5;

mv::NameBase Names;

// Milliseconds on the system's high-resolution clock.
double NowMs() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Adds the time of the scope it lives in to a sum.
class CostMeter {
 public:
  explicit CostMeter(double& sum) : sum_(sum), start_(NowMs()) {}
  ~CostMeter() { sum_ += NowMs() - start_; }
  CostMeter(const CostMeter&) = delete;
  CostMeter& operator=(const CostMeter&) = delete;

 private:
  double& sum_;
  double start_;
};

mv::FileSystem& SystemFiles() {
  static std::unique_ptr<mv::FileSystem> file_system = mv::NewSystemFileSystem();
  return *file_system;
}

// Loads the name list beside the program and writes its count into status panel 0; throws
// the open error when the list cannot be opened, leaving the index empty.
void LoadNameList() {
  const std::string path = mv::DefaultNameListPath(mv::ProgramFolder(), SystemFiles().Style());
  double last_tick = NowMs();
  Names = mv::LoadNameList(SystemFiles(), path, [&last_tick] {
    const double now = NowMs();
    if (now - last_tick < kIndexTickInterval) return;
    last_tick = now;
    tk::App().ProcessMessages();
  });
  pMain->pBar.SetPanelText(0, mv::BaseRecordsText(Names.index.size()));
  tk::App().ProcessMessages();
}

}  // namespace

TpMain::TpMain()
    : tk::Form({MV_CLASS_MAIN, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
                WS_EX_CONTROLPARENT, 649, 462, tk::Placement::kDesktopCenter}),
      refresh_(kRefreshInterval, kRefreshShare),
      rows_pacer_(kRefreshInterval, kRowsShare) {}

void TpMain::CreateControls() {
  // Created in tab order: the calculator's text, its result, the list.
  pHashString.Create(*this, MV_ID_HASH_STRING, {8, 8, 537, 21}, false);
  pStrHash.Create(*this, MV_ID_STR_HASH, {552, 8, 89, 21}, true);
  pReport.Create(*this, MV_ID_REPORT, {8, 38, 633, 400});
  pReport.AddColumn("Hash / FileName", 450);
  pReport.AddColumn("Offset", 80);
  pReport.AddColumn("Size", 80);
  pBar.Create(*this, MV_ID_BAR, 19, {150, 400, 50});

  pMenu.Create(*this);
  File1 = pMenu.AddSubmenu("File");
  Open1 = pMenu.AddItem(File1, MV_CMD_OPEN, "Open");
  N1 = pMenu.AddSeparator(File1);
  Exit1 = pMenu.AddItem(File1, MV_CMD_EXIT, "Exit");
  Help1 = pMenu.AddSubmenu("Help");
  About1 = pMenu.AddItem(Help1, MV_CMD_ABOUT, "About");
  pMenu.Attach();

  OD.title = "Open DAT archive";
  OD.filter = "Morvane Archives (*.DAT)|*.dat";

  OnCommand(MV_ID_HASH_STRING, EN_CHANGE, [this] { pHashStringChange(); });
  OnCommand(MV_CMD_OPEN, 0, [this] { Open1Click(); });
  OnCommand(MV_CMD_EXIT, 0, [this] { Exit1Click(); });
  OnCommand(MV_CMD_ABOUT, 0, [this] { About1Click(); });
}

void TpMain::FormCreate() {
  tk::Form::SetCaption(mv::kProgramTitle);
  pBar.SetPanelText(2, mv::kVersionText);
  LoadNameList();
}

void TpMain::pHashStringChange() {
  const std::string text = pHashString.Text();
  const std::uint32_t hash = mv_gethash(mv::kNameHashMode, text.c_str());
  pStrHash.SetText(text.empty() ? std::string() : mv::HashText(hash));
}

void TpMain::Open1Click() {
  OD.initial_dir = mv::ProgramFolder();
  if (!OD.Execute(Handle())) return;
  // One unpack at a time: its state is single. File > Open stays greyed until it returns.
  Open1.SetEnabled(false);
  tk::ScopeExit done([this] {
    ShowRowCount();
    Open1.SetEnabled(true);
  });
  refresh_.Reset();
  rows_pacer_.Reset();
  mv::UnpackRequest request;
  request.archive_path = OD.FileName();
  mv::UnpackSummary summary;
  mv::RunUnpack(request, Names, SystemFiles(), *this, summary);
}

void TpMain::Exit1Click() { tk::App().Terminate(); }

void TpMain::About1Click() { pAbout->ShowModal(); }

void TpMain::SetCaption(const std::string& caption) {
  CostMeter meter(refresh_cost_);
  tk::Form::SetCaption(caption);
}

void TpMain::SetCurrentName(const std::string& name) {
  CostMeter meter(refresh_cost_);
  pBar.SetPanelText(1, name);
}

void TpMain::ClearRows() {
  rows_.clear();
  edited_names_.clear();
  ShowRowCount();
}

void TpMain::AppendRow(const mv::ArchiveEntry& entry, const std::string&) { rows_.push_back(entry); }

void TpMain::ShowMessage(std::string_view text, std::string_view title, mv::MessageIcon icon) {
  ShowRowCount();
  const UINT style = MB_OK | (icon == mv::MessageIcon::kError ? MB_ICONERROR : MB_ICONINFORMATION);
  MessageBoxA(Handle(), std::string(text).c_str(), std::string(title).c_str(), style);
}

// Shown across the whole status bar, since a notice that names a folder outgrows the panel of
// the current name, and drawn at once; the panels come back with the next name.
void TpMain::ShowNotice(std::string_view text) {
  pBar.ShowLine(std::string(text));
  ProcessEvents();
}

bool TpMain::StopWaiting() { return tk::App().Terminated(); }

void TpMain::ProcessEvents() {
  const double start = NowMs();
  if (rows_pacer_.Due(start)) {
    ShowRowCount();
    rows_pacer_.Done(start, NowMs() - start);
  }
  // The drawing of this refresh is paid for; the events are not counted, since one of them
  // may be Help > About, which holds the unpack for as long as its box is open.
  refresh_.Done(refresh_start_, refresh_cost_);
  tk::App().ProcessMessages();
}

bool TpMain::ShouldRefresh() {
  const double now = NowMs();
  if (!refresh_.Due(now)) return false;
  refresh_start_ = now;
  refresh_cost_ = 0;
  return true;
}

void TpMain::ShowRowCount() {
  if (rows_shown_ == rows_.size()) return;
  rows_shown_ = rows_.size();
  pReport.SetItemCount(rows_shown_);
}

void TpMain::FillRowText(NMLVDISPINFOA& info) {
  LVITEMA& item = info.item;
  if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
  if (item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= rows_.size()) {
    item.pszText[0] = '\0';
    return;
  }
  const mv::ArchiveEntry& entry = rows_[static_cast<std::size_t>(item.iItem)];
  std::string text;
  switch (item.iSubItem) {
    case 0: {
      // The row's Name is the lookup of its hash, as the unpack found it, unless it was edited.
      const auto edited = edited_names_.find(static_cast<std::size_t>(item.iItem));
      text = edited != edited_names_.end() ? edited->second : Names.Lookup(entry.name_hash);
      break;
    }
    case 1:
      text = mv::HashText(entry.offset);
      break;
    default:
      text = std::to_string(entry.size);
      break;
  }
  lstrcpynA(item.pszText, text.c_str(), item.cchTextMax);
}

void TpMain::KeepEditedName(const NMLVDISPINFOA& info, LRESULT& result) {
  // No text: the edit was cancelled. Nothing but the row's text follows from an edit.
  const LVITEMA& item = info.item;
  const bool accepted = item.pszText != nullptr && item.iItem >= 0 && static_cast<std::size_t>(item.iItem) < rows_.size();
  if (accepted) edited_names_[static_cast<std::size_t>(item.iItem)] = item.pszText;
  result = accepted ? TRUE : FALSE;
}

bool TpMain::HandleMessage(UINT message, WPARAM, LPARAM lparam, LRESULT& result) {
  if (message != WM_NOTIFY) return false;
  auto* header = reinterpret_cast<NMHDR*>(lparam);
  if (header->idFrom != MV_ID_REPORT) return false;
  switch (header->code) {
    case LVN_GETDISPINFOA:
      FillRowText(*reinterpret_cast<NMLVDISPINFOA*>(lparam));
      result = 0;
      return true;
    case LVN_ENDLABELEDITA:
      KeepEditedName(*reinterpret_cast<NMLVDISPINFOA*>(lparam), result);
      return true;
    default:
      return false;
  }
}
