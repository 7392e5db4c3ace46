// Builds Qt widgets from a DialogTemplate, placing them the way Windows places
// dialog controls: a horizontal dialog unit is a quarter of the dialog font's
// average character width, a vertical one an eighth of its height.
// Every control gets its id as object name (ControlName) so code and tests
// find it by id. Widgets are owned by the dialog they are built into.
#pragma once

#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QRect>
#include <QString>

#include "tabrix/app/dialog_template.h"

namespace tabrix {

struct DialogBaseUnits {
  int x = 0;  // pixels per 4 horizontal dialog units
  int y = 0;  // pixels per 8 vertical dialog units
};

// The template's face (宋体) when the machine has it, otherwise a CJK font
// that is installed, at the template's point size.
QFont DialogFont(const DialogTemplate& tmpl);
DialogBaseUnits BaseUnitsOf(const QFont& font);
QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy);

QString ControlName(int id);

// Creates the template's controls (list views become QTableView, edit boxes
// the given editor if one is passed, else a QLineEdit), sets the font, the
// caption, the icon and a fixed client size.
void BuildDialog(QDialog& dialog, const DialogTemplate& tmpl, const QIcon& icon,
                 QWidget* editorWidget = nullptr);

template <class T>
T* ControlById(const QWidget& dialog, int id) {
  return dialog.findChild<T*>(ControlName(id));
}

}  // namespace tabrix
