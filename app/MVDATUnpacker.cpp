// MVDATUnpacker.cpp: the program entry of the window program; it takes no command line.
#include <windows.h>

#include "app/control_ids.h"
#include "core/messages.h"
#include "app/toolkit/application.h"
#include "app/uAbout.h"
#include "app/uMain.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  tk::Application& application = tk::App();
  application.Initialize({MV_CLASS_APPLICATION, MV_RES_MAINICON, mv::WithClosingPeriod});
  application.SetTitle(mv::kProgramTitle);
  application.CreateForm(pMain);
  application.CreateForm(pAbout);
  application.Run();
  return 0;
}
