// font.cpp: fonts made from their description.
#include "app/toolkit/font.h"

namespace tk {

FontHandle MakeFont(const FontSpec& spec, int dpi) {
  LOGFONTA lf{};
  // A negative height asks for the character height, without the internal leading.
  lf.lfHeight = -MulDiv(spec.points, dpi, 72);
  lf.lfWeight = FW_NORMAL;
  lf.lfUnderline = spec.underline ? TRUE : FALSE;
  lf.lfCharSet = spec.charset;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  lstrcpynA(lf.lfFaceName, spec.face, LF_FACESIZE);
  return FontHandle(CreateFontIndirectA(&lf));
}

}  // namespace tk
