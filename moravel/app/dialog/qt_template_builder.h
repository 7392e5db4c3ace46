// Turns a DialogTemplate into Qt widgets the way Windows lays out a dialog
// resource: dialog units are converted to pixels from the dialog font's
// metrics (a horizontal unit is a quarter of the font's average character
// width, a vertical unit an eighth of its height), so the layout keeps its
// proportions whatever font the machine substitutes for 宋体.
//
// Every control with an id gets the id as its object name ("1000"), which is
// how the dialog code and the tests find it. UI thread only.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include "moravel/app/dialog/moravel_dialog_template.h"

class QDialog;
class QIcon;

namespace moravel {

// Pixels per 4 horizontal and per 8 vertical dialog units.
struct DialogBaseUnits {
  int cx = 0;
  int cy = 0;
};

// The template's font, with CJK faces found on Linux as fallbacks for 宋体.
QFont DialogFont(const DialogTemplate& dialogTemplate);
DialogBaseUnits BaseUnitsOf(const QFont& font);
QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy);

// Sets the dialog's font, caption and fixed size and creates every control
// of the template as a direct child, in template order. `icon` is drawn by
// kIcon controls.
void BuildFromTemplate(QDialog& dialog, const DialogTemplate& dialogTemplate,
                       const QIcon& icon);

inline QString ControlName(int id) { return QString::number(id); }

// The control with this id, or nullptr (also when it is not of kind W).
template <class W>
W* FindControl(const QWidget& dialog, int id) {
  return dialog.findChild<W*>(ControlName(id), Qt::FindDirectChildrenOnly);
}

}  // namespace moravel
