// Qt's own texts (file dialogs, Yes/No, "already exists" questions) in
// Chinese, from Qt's translations (Debian package qt6-translations-l10n),
// for both programs, whose own texts are Chinese whatever the desktop's
// language. Call once after the QApplication exists; the translator lives as
// long as the application. Gives false when the translations are missing (the
// dialogs then stay in English; nothing else changes).
#pragma once

class QApplication;

namespace common {

bool InstallChineseQtTranslations(QApplication& app);

}  // namespace common
