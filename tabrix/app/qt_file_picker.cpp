/*
 * Shows the desktop's open and save dialogs for a FileDialogRequest. Both picker methods go
 * through Pick, which converts the request's texts for Qt, runs the dialog inside AskUser and
 * hands back the chosen path. On cancel it returns false and leaves path as it was.
 */
#include "tabrix/app/qt_file_picker.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

#include "common/qt/background_work.h"
#include "tabrix/app/qt_text.h"

namespace tabrix {
namespace {

// Qt takes the patterns from the parentheses of a filter text.
QString FilterText(const std::vector<FileDialogFilter>& filters) {
  QStringList parts;
  for (const FileDialogFilter& filter : filters) {
    QString text = ToQ(filter.description);
    // A description that already has a parenthesis goes in unchanged; otherwise "Table" with *.csv
    // and *.txt becomes "Table (*.csv *.txt)".
    if (!text.contains(QLatin1Char('('))) {
      QStringList patterns;
      for (const auto& pattern : filter.patterns) patterns << ToQ(pattern);
      text += QStringLiteral(" (%1)").arg(patterns.join(QLatin1Char(' ')));
    }
    parts << text;
  }
  // Qt splits the filter string into separate choices at ";;".
  return parts.join(QStringLiteral(";;"));
}

bool Pick(QWidget* owner, const FileDialogRequest& request, bool save, std::u16string& path) {
  QString chosen;
  // The lambda fills chosen by reference and chosen is read right after, so this relies on AskUser
  // returning only once the dialog has closed.
  common::BackgroundWork::AskUser([&] {
    QFileDialog::Options options;
    if (!request.confirmOverwrite) options |= QFileDialog::DontConfirmOverwrite;
    const QString title = ToQ(request.title);
    const QString filter = FilterText(request.filters);
    // Without a folder of its own a picker starts in the working folder,
    // where the table's files live.
    const QDir folder = request.initialFolder.empty() ? QDir::current()
                                                      : QDir(ToQ(request.initialFolder));
    // Joins folder and name, so "/data" and "a.csv" start at "/data/a.csv"; an absolute name
    // ignores the folder.
    const QString start = folder.filePath(ToQ(request.initialName));
    chosen = save ? QFileDialog::getSaveFileName(owner, title, start, filter, nullptr, options)
                  : QFileDialog::getOpenFileName(owner, title, start, filter, nullptr, options);
  });
  if (chosen.isEmpty()) return false;
  path = FromQ(chosen);
  return true;
}

}  // namespace

bool QtFilePicker::PickOpenFile(const FileDialogRequest& request, std::u16string& path) {
  return Pick(m_owner, request, false, path);
}

bool QtFilePicker::PickSaveFile(const FileDialogRequest& request, std::u16string& path) {
  return Pick(m_owner, request, true, path);
}

}  // namespace tabrix
