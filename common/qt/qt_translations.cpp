/*
 * Loads Qt's own qtbase catalogue for Chinese as used in China and installs it in the application.
 */
#include "common/qt/qt_translations.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace common {

bool InstallChineseQtTranslations(QApplication& app) {
  auto* translator = new QTranslator(&app);
  if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                        QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // Never installed, so freed now instead of staying with the application until it ends.
    delete translator;
    return false;
  }
  app.installTranslator(translator);
  return true;
}

}  // namespace common
