// font.h: the fonts of the windows, described in points and made for the screen's resolution.
#pragma once

#include <windows.h>

#include "app/toolkit/handles.h"

namespace tk {

struct FontSpec {
  const char* face = "Tahoma";
  int points = 8;
  BYTE charset = DEFAULT_CHARSET;
  bool underline = false;
};

// The font of spec at dpi pixels per inch (8 points is 11 pixels high at 96).
FontHandle MakeFont(const FontSpec& spec, int dpi);

}  // namespace tk
