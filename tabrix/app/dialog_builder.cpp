/*
 * Turns a dialog template into a live window. The font is chosen first, because its measured
 * letter width and height give the base units that scale dialog units to pixels. BuildDialog then
 * sets up the frame and walks the controls in template order, creating, placing and naming the
 * widgets and chaining those that take the focus into the tab order.
 */
#include "tabrix/app/dialog_builder.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "tabrix/app/qt_text.h"

namespace tabrix {
namespace {

// Windows' MulDiv: rounds to the nearest integer.
int MulDiv(int number, int numerator, int denominator) {
  // The product is widened to 64 bits so that it cannot overflow before the division. Half the
  // denominator is added away from zero: 459 * 7 / 4 gives (3213 + 2) / 4 = 803, and -5 * 1 / 2
  // gives (-5 - 1) / 2 = -3. The denominator must be positive.
  const long long product = static_cast<long long>(number) * numerator;
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : (product - half) / denominator);
}

}  // namespace

QFont DialogFont(const DialogTemplate& tmpl) {
  const QString wanted = ToQString(tmpl.fontFace);
  // SimSun is 宋体's Latin name; the rest are CJK faces Debian ships.
  const QStringList candidates = {wanted, "SimSun", "NSimSun", "WenQuanYi Micro Hei",
                                  "Noto Sans CJK SC", "Noto Serif CJK SC", "AR PL UMing CN"};
  const QStringList installed = QFontDatabase::families();
  QStringList families;
  // Only installed families are kept, in order of preference, so the template's own face leads
  // when it is present. If none is installed, the font keeps its default family and only the size
  // is set.
  for (const QString& family : candidates)
    if (installed.contains(family, Qt::CaseInsensitive)) families << family;
  QFont font;
  if (!families.isEmpty()) font.setFamilies(families);
  font.setPointSize(tmpl.fontPoints);
  return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  // The average width Windows uses: the 52 Latin letters, halved with rounding.
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // If the 52 letters are 364 pixels wide, 364 / 26 is 14 and (14 + 1) / 2 gives a width of 7.
  return {(width / 26 + 1) / 2, metrics.height()};
}

QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy) {
  // Four horizontal units make one average letter width and eight vertical units one font height:
  // with base units of 7 by 16, a control of 50 by 16 units becomes 88 by 32 pixels.
  return QRect(MulDiv(x, units.x, 4), MulDiv(y, units.y, 8), MulDiv(cx, units.x, 4),
               MulDiv(cy, units.y, 8));
}

QString ControlName(int id) { return QString::number(id); }

void BuildDialog(QDialog& dialog, const DialogTemplate& tmpl, const QIcon& icon,
                 QWidget* editorWidget) {
  const QFont font = DialogFont(tmpl);
  dialog.setFont(font);
  dialog.setWindowTitle(ToQString(tmpl.caption));
  dialog.setWindowIcon(icon);
  // Caption, system menu and close box; no minimise or maximise box.
  dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  const DialogBaseUnits units = BaseUnitsOf(font);
  dialog.setFixedSize(DialogUnitsToPixels(units, 0, 0, tmpl.cx, tmpl.cy).size());

  QWidget* previous = nullptr;
  for (const ControlTemplate& control : tmpl.controls) {
    QWidget* widget = nullptr;
    const QString caption = ToQString(control.caption);
    switch (control.kind) {
      case ControlKind::kPushButton:
      case ControlKind::kDefPushButton: {
        auto* button = new QPushButton(caption, &dialog);
        // Only the template's default button reacts to Enter by itself.
        button->setAutoDefault(false);
        button->setDefault(control.kind == ControlKind::kDefPushButton);
        widget = button;
        break;
      }
      case ControlKind::kAutoCheckBox:
        widget = new QCheckBox(caption, &dialog);
        break;
      case ControlKind::kEditBox: {
        // The caller's widget is used only if it is a QLineEdit; otherwise a plain one is created.
        // setParent then makes the dialog its owner.
        QLineEdit* edit = editorWidget ? qobject_cast<QLineEdit*>(editorWidget) : nullptr;
        if (!edit) edit = new QLineEdit(&dialog);
        edit->setParent(&dialog);
        edit->setAlignment(Qt::AlignCenter);
        edit->setFrame(true);
        widget = edit;
        break;
      }
      case ControlKind::kListView: {
        auto* view = new QTableView(&dialog);
        view->verticalHeader()->hide();
        view->setShowGrid(true);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setWordWrap(false);
        // List-view rows: one line of the dialog font with a little air.
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 6);
        widget = view;
        break;
      }
      case ControlKind::kStaticText:
        widget = new QLabel(caption, &dialog);
        break;
      case ControlKind::kIcon: {
        auto* label = new QLabel(&dialog);
        // A picture control takes the icon's own size, as on Windows.
        label->setPixmap(icon.pixmap(32, 32));
        widget = label;
        break;
      }
    }
    QRect rect = DialogUnitsToPixels(units, control.x, control.y, control.cx, control.cy);
    if (control.kind == ControlKind::kIcon) rect.setSize(QSize(32, 32));
    widget->setGeometry(rect);
    widget->setFont(font);
    // Static controls share the id -1, so a name made from it would not tell them apart.
    if (control.id != kIdStatic) widget->setObjectName(ControlName(control.id));
    // Widgets that take no focus, such as labels, are passed over, so previous stays the last
    // focusable one and the tab chain has no gap.
    if (widget->focusPolicy() != Qt::NoFocus) {
      if (previous) QWidget::setTabOrder(previous, widget);
      previous = widget;
    }
  }
}

}  // namespace tabrix
