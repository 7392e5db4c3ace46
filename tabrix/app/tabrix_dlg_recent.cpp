// The 文件 menu's recent files: kept newest first by RecentFiles, shown as
// entries above 退出, opened as 打开文件 opens a file.
#include <QAction>
#include <QMenu>

#include "tabrix/app/device_table_model.h"
#include "tabrix/app/qt_text.h"
#include "tabrix/app/tabrix_dlg.h"
#include "tabrix/table/text_codec.h"

namespace tabrix {

void CTabrixDlg::BuildRecentMenu(QMenu* file) {
  m_recentSeparator = file->addSeparator();
  for (std::size_t i = 0; i < kRecentFilesMax; ++i) {
    QAction* action = file->addAction(QString());
    connect(action, &QAction::triggered, this, [this, i] {
      // The list may have changed since the menu was drawn: the entry's
      // own file, not whatever now stands at its place.
      const std::string path = m_recentActions[i]->data().toString().toStdString();
      if (!path.empty()) OnOpenRecent(path);
    });
    m_recentActions.push_back(action);
  }
  UpdateRecentMenu();
}

void CTabrixDlg::UpdateRecentMenu() {
  const std::vector<std::string>& items = m_recent.Items();
  for (std::size_t i = 0; i < m_recentActions.size(); ++i) {
    QAction* action = m_recentActions[i];
    const bool used = i < items.size();
    action->setVisible(used);
    action->setText(used ? ToQ(RecentFileLabel(i, items[i])) : QString());
    action->setData(used ? QString::fromStdString(items[i]) : QString());
  }
  m_recentSeparator->setVisible(!items.empty());
}

void CTabrixDlg::RememberFile(const std::u16string& path) {
  if (path.empty()) return;
  m_recent.Add(ToUtf8(path));
  StoreRecentFiles();
  UpdateRecentMenu();
}

void CTabrixDlg::OnOpenRecent(const std::string& path) {
  CommitPendingEdit();
  if (!MayLeaveTable()) return;
  SavePresenter::OpenedTable opened = m_saver->OpenRecent(FromUtf8(path));
  if (opened.outcome == SavePresenter::OpenedTable::kNotOpened) {
    m_recent.Remove(path);
    StoreRecentFiles();
    UpdateRecentMenu();
    return;
  }
  ShowOpened(std::move(opened));
}

}  // namespace tabrix
