/*
 * Builds the spin box for the reply wait from the user's stored setting and writes a new value
 * back under the same key.
 */
#include "moravel/app/dialog/reply_wait_field.h"

#include <QSettings>
#include <QSpinBox>
#include <optional>
#include <string>

#include "moravel/app/workflows/dialog_interface.h"
#include "moravel/presenter/reply_wait.h"

namespace moravel {

QSpinBox* MakeReplyWaitBox(QWidget* parent) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(QStringLiteral("replyWaitBox"));
  // Must precede setValue: a new QSpinBox ends at 99 and would clamp a larger stored wait.
  box->setRange(0, kReplyWaitFieldMaximum);
  box->setSingleStep(kReplyWaitFieldStep);
  // Qt shows this text in place of the number at the range's minimum, here 0.
  box->setSpecialValueText(QString::fromUtf16(kReplyWaitDefaultText));
  QSettings settings(QString::fromUtf16(kAppTitle), QString::fromUtf16(kAppTitle));
  const QVariant stored = settings.value(QLatin1String(kReplyWaitSettingsKey));
  box->setValue(ReplyWaitFromStored(stored.isValid()
                                        ? std::optional<std::string>(stored.toString().toStdString())
                                        : std::nullopt));
  return box;
}

void RememberReplyWait(int replyWaitMs) {
  QSettings settings(QString::fromUtf16(kAppTitle), QString::fromUtf16(kAppTitle));
  settings.setValue(QLatin1String(kReplyWaitSettingsKey), replyWaitMs);
}

}  // namespace moravel
