// The one conversion from dialog units to pixels, for every front end.
//
// Windows measures a dialog in units of its font: a horizontal unit is a
// quarter of the font's average character width, a vertical unit an eighth
// of its height. The average width is Windows' own: the advance of the 52
// Latin letters divided by 26, then halved with rounding.
//
// Every value is rounded to the nearest pixel, halves away from zero (as
// Windows' MulDiv rounds); a template says whether its rectangles are scaled
// by their edges or by their sizes (DialogRounding).
// Pure functions.
#pragma once

#include "common/dialog/dialog_template.h"

namespace common {

struct DialogBaseUnits {
  int x = 0;  // pixels per 4 horizontal dialog units
  int y = 0;  // pixels per 8 vertical dialog units
};

struct PixelRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// alphabetAdvance: the width of "A".."Z" followed by "a".."z" in the font;
// lineHeight: the font's full line height; both in pixels.
DialogBaseUnits BaseUnitsFromFont(int alphabetAdvance, int lineHeight);

PixelRect DialogUnitsToPixels(const DialogBaseUnits& units, const DialogRect& rect,
                              DialogRounding rounding = DialogRounding::kEdges);

// A control's place in its template, and the template's client area.
PixelRect ControlPixels(const DialogBaseUnits& units, const DialogTemplate& dialog,
                        const DialogControl& control);
PixelRect ClientPixels(const DialogBaseUnits& units, const DialogTemplate& dialog);

}  // namespace common
