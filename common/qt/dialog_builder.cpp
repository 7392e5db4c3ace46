#include "common/qt/dialog_builder.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <vector>

#include "common/qt/qt_text.h"

namespace common {
namespace {

// Windows draws an icon control at the icon's own size, not the template's.
constexpr int kIconPixels = 32;

QPushButton* MakeButton(QDialog& dialog, const DialogControl& control, const QString& caption) {
  auto* button = new QPushButton(caption, &dialog);
  // Only the template's default button is a default button. Qt's
  // auto-default buttons would quietly make the first button the dialog
  // shows the default, so Enter in an edit box would press it; a window
  // that lets a focused button take Enter does so in its own key handling.
  button->setAutoDefault(false);
  button->setDefault(HasStyle(control, kStyleDefault));
  if (HasStyle(control, kStyleFlat)) {
    // A flat Windows button keeps a thin frame; Qt's flat button has none
    // and would read as a label.
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid palette(dark); border-radius: 2px;"
        " background: palette(button); }"
        "QPushButton:focus { border-color: palette(highlight); }"
        "QPushButton:pressed { background: palette(mid); }"));
  }
  return button;
}

QLineEdit* MakeEdit(QDialog& dialog, const DialogControl& control, const QString& caption,
                    QWidget* editor) {
  QLineEdit* edit = editor ? qobject_cast<QLineEdit*>(editor) : nullptr;
  if (edit) {
    edit->setParent(&dialog);
    if (!caption.isEmpty()) edit->setText(caption);
  } else {
    edit = new QLineEdit(caption, &dialog);
  }
  edit->setFrame(true);
  if (HasStyle(control, kStyleCentre)) edit->setAlignment(Qt::AlignCenter);
  if (control.maxLength > 0) edit->setMaxLength(control.maxLength);
  if (HasStyle(control, kStyleReadOnly)) edit->setReadOnly(true);
  if (HasStyle(control, kStyleNumber)) {
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  }
  return edit;
}

QLabel* MakeText(QDialog& dialog, const DialogControl& control, const QString& caption) {
  auto* label = new QLabel(caption, &dialog);
  label->setTextFormat(Qt::PlainText);
  const Qt::Alignment across = HasStyle(control, kStyleCentre) ? Qt::AlignHCenter : Qt::AlignLeft;
  const Qt::Alignment down = HasStyle(control, kStyleVCentre) ? Qt::AlignVCenter : Qt::AlignTop;
  label->setAlignment(across | down);
  return label;
}

QTableView* MakeListView(QDialog& dialog, const QFont& font) {
  auto* view = new QTableView(&dialog);
  view->verticalHeader()->hide();
  view->setShowGrid(true);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setWordWrap(false);
  // List-view rows: one line of the dialog font with a little air.
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 6);
  return view;
}

QWidget* MakeControl(QDialog& dialog, const DialogControl& control, const QIcon& icon,
                     const QFont& font, QWidget* editor) {
  const QString caption = ToQ(control.caption);
  switch (control.kind) {
    case ControlClass::kButton: return MakeButton(dialog, control, caption);
    case ControlClass::kCheckBox: return new QCheckBox(caption, &dialog);
    case ControlClass::kEdit: return MakeEdit(dialog, control, caption, editor);
    case ControlClass::kStatic: return MakeText(dialog, control, caption);
    case ControlClass::kGroupBox: return new QGroupBox(caption, &dialog);
    case ControlClass::kIcon: {
      auto* label = new QLabel(&dialog);
      label->setPixmap(icon.pixmap(kIconPixels, kIconPixels));
      return label;
    }
    case ControlClass::kListView: return MakeListView(dialog, font);
  }
  return nullptr;
}

void SetTabOrder(QDialog& dialog, const DialogTemplate& dialogTemplate,
                 const std::vector<QWidget*>& created) {
  QWidget* previous = nullptr;
  auto chain = [&previous](QWidget* widget) {
    if (widget == nullptr || widget->focusPolicy() == Qt::NoFocus) return;
    if (previous) QWidget::setTabOrder(previous, widget);
    previous = widget;
  };
  if (dialogTemplate.tabOrder.empty()) {
    for (QWidget* widget : created) chain(widget);
  } else {
    for (int id : dialogTemplate.tabOrder) chain(FindControl<QWidget>(dialog, id));
  }
}

}  // namespace

QFont DialogFont(const DialogTemplate& dialog) {
  // SimSun is 宋体's Latin name; the rest are CJK faces Debian ships. Only
  // installed faces are named, so the font system cannot substitute a face
  // of its choosing for the first one.
  const QStringList candidates = {ToQ(dialog.fontFace),         QStringLiteral("SimSun"),
                                  QStringLiteral("NSimSun"),    QStringLiteral("WenQuanYi Micro Hei"),
                                  QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC"),
                                  QStringLiteral("AR PL UMing CN")};
  const QStringList installed = QFontDatabase::families();
  QStringList families;
  for (const QString& family : candidates)
    if (installed.contains(family, Qt::CaseInsensitive)) families << family;
  QFont font;
  if (!families.isEmpty()) font.setFamilies(families);
  font.setPointSize(dialog.fontPoints);
  return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  return BaseUnitsFromFont(
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")),
      metrics.height());
}

QRect ToQRect(const PixelRect& rect) { return QRect(rect.left, rect.top, rect.width, rect.height); }

QRect DialogUnitsToQRect(const DialogBaseUnits& units, const DialogRect& rect,
                         DialogRounding rounding) {
  return ToQRect(DialogUnitsToPixels(units, rect, rounding));
}

void BuildDialog(QDialog& dialog, const DialogTemplate& dialogTemplate, const QIcon& icon,
                 QWidget* editor) {
  const QFont font = DialogFont(dialogTemplate);
  dialog.setFont(font);
  dialog.setWindowTitle(ToQ(dialogTemplate.caption));
  dialog.setWindowIcon(icon);
  // Caption, system menu and close box; no minimise or maximise box.
  dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  const DialogBaseUnits units = BaseUnitsOf(font);
  dialog.setFixedSize(ToQRect(ClientPixels(units, dialogTemplate)).size());

  std::vector<QWidget*> created;
  for (const DialogControl& control : dialogTemplate.controls) {
    QWidget* widget = MakeControl(dialog, control, icon, font, editor);
    if (widget == nullptr) continue;
    QRect place = ToQRect(ControlPixels(units, dialogTemplate, control));
    if (control.kind == ControlClass::kIcon) place.setSize(QSize(kIconPixels, kIconPixels));
    widget->setGeometry(place);
    if (control.id != kUnaddressedId) widget->setObjectName(ControlName(control.id));
    created.push_back(widget);
  }
  SetTabOrder(dialog, dialogTemplate, created);
}

}  // namespace common
