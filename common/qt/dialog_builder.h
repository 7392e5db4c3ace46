// Builds Qt widgets from a dialog template (common/dialog/dialog_template.h),
// placing them through the one conversion of dialog units to pixels
// (common/dialog/dialog_units.h) from the metrics of the font the machine
// has for the template's face.
//
// Every control with an id gets the id as object name (ControlName), which
// is how the windows and their tests find it. Widgets are owned by the
// dialog they are built into. UI thread only.
#pragma once

#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QRect>
#include <QString>

#include "common/dialog/dialog_template.h"
#include "common/dialog/dialog_units.h"

namespace common {

// The template's face (宋体) when the machine has it, otherwise an installed
// CJK face, at the template's point size.
QFont DialogFont(const DialogTemplate& dialog);
DialogBaseUnits BaseUnitsOf(const QFont& font);
QRect ToQRect(const PixelRect& rect);
QRect DialogUnitsToQRect(const DialogBaseUnits& units, const DialogRect& rect,
                         DialogRounding rounding = DialogRounding::kEdges);

// Sets the dialog's font, caption, icon, frame (caption, system menu and
// close box) and fixed client size, and creates every control as a direct
// child in template order. A list view becomes a QTableView; an edit box
// becomes `editor` when one is given (a QLineEdit the caller made), else a
// new QLineEdit; an icon control draws `icon`.
void BuildDialog(QDialog& dialog, const DialogTemplate& dialogTemplate, const QIcon& icon,
                 QWidget* editor = nullptr);

inline QString ControlName(int id) { return QString::number(id); }

// The control with this id, or nullptr (also when it is not a W). Found
// among all descendants, as a window may move a control into a layout's
// splitter.
template <class W>
W* FindControl(const QWidget& dialog, int id) {
  return dialog.findChild<W*>(ControlName(id));
}

}  // namespace common
