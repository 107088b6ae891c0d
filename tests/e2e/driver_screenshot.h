// driver_screenshot.h: pictures of the program's windows as the screen shows them, saved as
// PNG files for a person to look at after the run.
#pragma once

#include <windows.h>

#include <string>

namespace e2e {

// Brings window to the front, lets it repaint, and saves what the screen shows inside its
// frame to path.
void SaveScreenshot(HWND window, const std::string& path);

}  // namespace e2e
