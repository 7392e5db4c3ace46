#include "moravel/app/dialog/qt_template_builder.h"

#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <cmath>

namespace moravel {
namespace {

QString ToQString(const char16_t* text) {
  return text ? QString::fromUtf16(text) : QString();
}

// Windows draws an SS_ICON control at the icon's own size, not the template's.
constexpr int kIconPixels = 32;

QWidget* CreateControl(QDialog& dialog, const DialogControl& control, const QIcon& icon) {
  const QString caption = ToQString(control.caption);
  switch (control.kind) {
    case ControlKind::kPushButton:
    case ControlKind::kDefPushButton:
    case ControlKind::kFlatPushButton: {
      auto* button = new QPushButton(caption, &dialog);
      // Only a DEFPUSHBUTTON is a default button. Qt's auto-default
      // buttons would quietly make the first button the dialog shows the
      // default, so Enter in an edit box would press it; dialogs that let
      // a focused button take Enter do so in their own key handling.
      button->setAutoDefault(false);
      button->setDefault(control.kind == ControlKind::kDefPushButton);
      if (control.kind == ControlKind::kFlatPushButton) {
        // A flat Windows button keeps a thin frame; Qt's flat button has
        // none and would read as a label.
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral(
            "QPushButton { border: 1px solid palette(dark); border-radius: 2px;"
            " background: palette(button); }"
            "QPushButton:focus { border-color: palette(highlight); }"
            "QPushButton:pressed { background: palette(mid); }"));
      }
      return button;
    }
    case ControlKind::kEdit:
    case ControlKind::kEditNumber:
    case ControlKind::kEditReadOnly: {
      auto* edit = new QLineEdit(caption, &dialog);
      if (control.maxLength > 0) edit->setMaxLength(control.maxLength);
      if (control.kind == ControlKind::kEditReadOnly) edit->setReadOnly(true);
      if (control.kind == ControlKind::kEditNumber) {
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
      }
      return edit;
    }
    case ControlKind::kStatic:
    case ControlKind::kStaticVCenter:
    case ControlKind::kStaticCenter: {
      auto* label = new QLabel(caption, &dialog);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(control.kind == ControlKind::kStatic ? Qt::AlignLeft | Qt::AlignTop
                          : control.kind == ControlKind::kStaticVCenter
                              ? Qt::AlignLeft | Qt::AlignVCenter
                              : Qt::AlignCenter);
      return label;
    }
    case ControlKind::kGroupBox:
      return new QGroupBox(caption, &dialog);
    case ControlKind::kIcon: {
      auto* label = new QLabel(&dialog);
      label->setPixmap(icon.pixmap(kIconPixels, kIconPixels));
      return label;
    }
  }
  return nullptr;
}

}  // namespace

QFont DialogFont(const DialogTemplate& dialogTemplate) {
  QFont font;
  font.setFamilies({ToQString(dialogTemplate.fontFace), QStringLiteral("SimSun"),
                    QStringLiteral("NSimSun"), QStringLiteral("WenQuanYi Micro Hei"),
                    QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK")});
  font.setPointSize(dialogTemplate.fontPoints);
  return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  // The same measure Windows takes: the width of the 52 Latin letters,
  // averaged and rounded, and the font's full line height.
  const QFontMetrics metrics(font);
  const int alphabet = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return DialogBaseUnits{(alphabet / 26 + 1) / 2, metrics.height()};
}

QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy) {
  auto scale = [](int value, int base, int divisor) {
    return static_cast<int>(std::lround(static_cast<double>(value) * base / divisor));
  };
  const int left = scale(x, units.cx, 4);
  const int top = scale(y, units.cy, 8);
  // Edges are converted, not sizes, so neighbouring controls never overlap
  // or open a gap through rounding.
  return QRect(QPoint(left, top),
               QPoint(scale(x + cx, units.cx, 4) - 1, scale(y + cy, units.cy, 8) - 1));
}

void BuildFromTemplate(QDialog& dialog, const DialogTemplate& dialogTemplate, const QIcon& icon) {
  const QFont font = DialogFont(dialogTemplate);
  dialog.setFont(font);
  dialog.setWindowTitle(ToQString(dialogTemplate.caption));
  const DialogBaseUnits units = BaseUnitsOf(font);
  const QRect client = DialogUnitsToPixels(units, 0, 0, dialogTemplate.cx, dialogTemplate.cy);
  dialog.setFixedSize(client.size());

  for (const DialogControl& control : dialogTemplate.controls) {
    QWidget* widget = CreateControl(dialog, control, icon);
    if (!widget) continue;
    if (control.id != kStaticId) widget->setObjectName(ControlName(control.id));
    QRect place = DialogUnitsToPixels(units, control.x, control.y, control.cx, control.cy);
    if (control.kind == ControlKind::kIcon) place.setSize(QSize(kIconPixels, kIconPixels));
    widget->setGeometry(place);
  }
}

}  // namespace moravel
