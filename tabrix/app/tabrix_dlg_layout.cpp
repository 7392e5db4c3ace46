// The main window's arrangement: the specified buttons in their order along
// the top, the grid taking the space, the problems panel under it, a find bar
// and a status line; the menu with the editing commands; the size, column
// widths, recent files and the pickers' folder kept between runs (per user,
// in QSettings; the specified program keeps no settings, this is a
// deliberate addition).
#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <algorithm>
#include <vector>

#include "tabrix/app/cell_editor.h"
#include "tabrix/app/device_table_model.h"
#include "tabrix/app/dialog_builder.h"
#include "tabrix/app/plan_view.h"
#include "tabrix/app/problems_panel.h"
#include "tabrix/app/qt_text.h"
#include "tabrix/app/tabrix_dlg.h"
#include "tabrix/presenter/grid_keys.h"

namespace tabrix {
namespace {

// The template's buttons and check box, left to right as it places them.
std::vector<int> ButtonRow() {
  std::vector<const common::DialogControl*> row;
  for (const common::DialogControl& control : kMainDialogTemplate.controls)
    if (control.kind == common::ControlClass::kButton || control.kind == common::ControlClass::kCheckBox)
      row.push_back(&control);
  std::stable_sort(row.begin(), row.end(),
                   [](const auto* a, const auto* b) { return a->rect.x < b->rect.x; });
  std::vector<int> ids;
  for (const common::DialogControl* control : row) ids.push_back(control->id);
  return ids;
}

#define TABRIX_SETTINGS(name) QSettings name(QStringLiteral("Tabrix"), QStringLiteral("Tabrix"))

}  // namespace

void CTabrixDlg::BuildLayout() {
  // The template's fixed size gives way to a window that resizes and
  // maximises; the template's sizes stay the smallest the controls take.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  const QSize templateSize = size();
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 4);
  auto* bar = new QMenuBar(this);
  BuildMenus(bar);
  layout->setMenuBar(bar);

  auto* buttons = new QHBoxLayout;
  for (int id : ButtonRow()) {
    QWidget* control = findChild<QWidget*>(ControlName(id));
    // Wide enough for the caption at any scaling, never below the template.
    control->setMinimumSize(control->size().expandedTo(control->sizeHint()));
    if (id == kIdCancel) buttons->addStretch(1);
    buttons->addWidget(control);
  }
  layout->addLayout(buttons);

  m_findBar = new QWidget(this);
  auto* find = new QHBoxLayout(m_findBar);
  find->setContentsMargins(0, 0, 0, 0);
  find->addWidget(new QLabel(QStringLiteral("查找："), m_findBar));
  m_findBox = new QLineEdit(m_findBar);
  m_findBox->setPlaceholderText(QStringLiteral("在所有单元格中查找，回车查找下一个"));
  find->addWidget(m_findBox, 1);
  auto* next = new QPushButton(QStringLiteral("下一个"), m_findBar);
  next->setAutoDefault(false);
  find->addWidget(next);
  connect(m_findBox, &QLineEdit::returnPressed, this, [this] { FindNext(m_findBox->text()); });
  connect(next, &QPushButton::clicked, this, [this] { FindNext(m_findBox->text()); });
  m_findBar->hide();
  layout->addWidget(m_findBar);

  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(m_grid);
  split->addWidget(m_problems);
  split->setChildrenCollapsible(false);
  split->setSizes({400, 130});
  // A grown window's extra height goes to the grid while the panel has
  // nothing to list; a panel listing problems grows with it.
  auto share = [this, split] {
    const HeightShare share = ShareOfExtraHeight(m_problems->List()->count());
    split->setStretchFactor(0, share.grid);
    split->setStretchFactor(1, share.panel);
  };
  const QAbstractItemModel* entries = m_problems->List()->model();
  connect(entries, &QAbstractItemModel::rowsInserted, split, share);
  connect(entries, &QAbstractItemModel::rowsRemoved, split, share);
  connect(entries, &QAbstractItemModel::modelReset, split, share);
  share();
  // The grid's columns fill its width; the last takes what is left over.
  m_grid->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(split, 1);

  m_status = new QLabel(this);
  m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(m_status);

  m_grid->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_grid->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
          [this](const QPoint& point) {
            const int column = m_grid->horizontalHeader()->logicalIndexAt(point);
            if (column <= kColumnRowNumber) return;
            QMenu menu(this);
            QAction* up = menu.addAction(QStringLiteral("按此列升序排序"));
            QAction* down = menu.addAction(QStringLiteral("按此列降序排序"));
            QAction* chosen = menu.exec(m_grid->horizontalHeader()->mapToGlobal(point));
            if (chosen) OnSort(column, chosen == up);
          });
  resize(templateSize.expandedTo(layout->minimumSize()));
}

void CTabrixDlg::BuildMenus(QMenuBar* bar) {
  auto add = [this](QMenu* menu, const QString& text, QKeySequence keys, auto slot) {
    QAction* action = menu->addAction(text);
    action->setShortcut(keys);
    // The shortcuts belong to the window, not to a menu that is closed.
    addAction(action);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  QMenu* file = bar->addMenu(QStringLiteral("文件(&F)"));
  add(file, QStringLiteral("打开文件…"), QKeySequence::Open, [this] { OnOpenFile(); });
  add(file, QStringLiteral("保存"), QKeySequence::Save, [this] { OnSave(); });
  add(file, QStringLiteral("另存为…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
      [this] { OnSaveAs(); });
  add(file, QStringLiteral("保存Excel…"), {}, [this] { OnSaveExcel(); });
  BuildRecentMenu(file);
  file->addSeparator();
  add(file, QStringLiteral("退出"), {}, [this] { reject(); });

  QMenu* edit = bar->addMenu(QStringLiteral("编辑(&E)"));
  m_undoAction = add(edit, QStringLiteral("撤销"), QKeySequence::Undo, [this] { OnUndo(); });
  m_redoAction = add(edit, QStringLiteral("重做"), QKeySequence(Qt::CTRL | Qt::Key_Y),
                     [this] { OnRedo(); });
  // Ctrl+Y as in Excel, and the desktop's own redo keys where they differ.
  QList<QKeySequence> redoKeys = {QKeySequence(Qt::CTRL | Qt::Key_Y)};
  for (const QKeySequence& keys : QKeySequence::keyBindings(QKeySequence::Redo))
    if (!redoKeys.contains(keys)) redoKeys << keys;
  m_redoAction->setShortcuts(redoKeys);
  m_undoAction->setEnabled(false);
  m_redoAction->setEnabled(false);
  edit->addSeparator();
  add(edit, QStringLiteral("复制"), QKeySequence::Copy, [this] { OnCopy(); });
  add(edit, QStringLiteral("粘贴"), QKeySequence::Paste, [this] { OnPaste(); });
  add(edit, QStringLiteral("编辑单元格"), QKeySequence(Qt::Key_F2), [this] { OnEditCurrent(); });
  add(edit, QStringLiteral("删除选中行…"), QKeySequence::Delete, [this] { OnDeleteKey(); });
  edit->addSeparator();
  add(edit, QStringLiteral("查找…"), QKeySequence::Find, [this] { OnFind(); });
  add(edit, QStringLiteral("按当前列升序排序"), {}, [this] {
    OnSort(m_grid->currentIndex().column(), true);
  });
  add(edit, QStringLiteral("按当前列降序排序"), {}, [this] {
    OnSort(m_grid->currentIndex().column(), false);
  });

  QMenu* view = bar->addMenu(QStringLiteral("视图(&V)"));
  add(view, QString::fromUtf16(kPlanViewTitle), QKeySequence(Qt::CTRL | Qt::Key_M), [this] {
    if (auto* plan = findChild<PlanView*>()) {
      plan->show();
      plan->raise();
      plan->activateWindow();
    }
  });

  QMenu* help = bar->addMenu(QStringLiteral("帮助(&H)"));
  add(help, QStringLiteral("帮助"), QKeySequence::HelpContents, [this] { OnHelp(); });
  add(help, ToQ(kAboutMenuText), {}, [this] { OnSysCommand(kIdmAboutBox); });
}

void CTabrixDlg::ApplyColumnWidths() {
  for (int column = 0; column < m_table.ColumnCount(); ++column)
    m_grid->setColumnWidth(column, m_table.ColumnWidth(column));
}

void CTabrixDlg::FitColumnsToContent() {
  // By every row's text, not the last row's, and never narrower than the
  // header.
  m_grid->resizeColumnsToContents();
  const QFontMetrics metrics(m_grid->font());
  // The last column stretches to the grid's edge by itself.
  for (int column = 0; column + 1 < m_table.ColumnCount(); ++column)
    m_grid->setColumnWidth(column, std::max(m_grid->columnWidth(column) + 16,
                                            m_grid->horizontalHeader()->sectionSizeHint(column)));
}

void CTabrixDlg::ShowStatus(const QString& text) { m_status->setText(text); }

QString CTabrixDlg::StatusText() const { return m_status->text(); }

void CTabrixDlg::RestoreLayout() {
  if (!m_services.rememberLayout) return;
  TABRIX_SETTINGS(settings);
  const QByteArray geometry = settings.value(QStringLiteral("window/geometry")).toByteArray();
  if (!geometry.isEmpty()) restoreGeometry(geometry);
  const QVariantList widths = settings.value(QStringLiteral("grid/columnWidths")).toList();
  for (int column = 0; column < widths.size() && column < m_table.ColumnCount(); ++column) {
    const int width = widths[column].toInt();
    if (width > 0) m_grid->setColumnWidth(column, width);
  }
}

void CTabrixDlg::LoadFileMemory() {
  if (!m_services.rememberLayout) return;
  TABRIX_SETTINGS(settings);
  std::vector<std::string> stored;
  for (const QString& file : settings.value(QStringLiteral("files/recent")).toStringList())
    stored.push_back(file.toStdString());
  m_recent = RecentFiles(stored);
  m_pickerFolder = PickerFolder(settings.value(QStringLiteral("files/pickerFolder")).toString().toStdString());
}

void CTabrixDlg::StoreRecentFiles() {
  if (!m_services.rememberLayout) return;
  QStringList files;
  for (const std::string& file : m_recent.Items()) files << QString::fromStdString(file);
  TABRIX_SETTINGS(settings);
  settings.setValue(QStringLiteral("files/recent"), files);
}

// May run on a long work's thread (the open and save pickers are asked from
// there); QSettings objects are not shared between threads.
void CTabrixDlg::StorePickerFolder() {
  if (!m_services.rememberLayout) return;
  TABRIX_SETTINGS(settings);
  settings.setValue(QStringLiteral("files/pickerFolder"), QString::fromStdString(m_pickerFolder.Last()));
}

void CTabrixDlg::SaveLayout() {
  if (!m_services.rememberLayout) return;
  TABRIX_SETTINGS(settings);
  settings.setValue(QStringLiteral("window/geometry"), saveGeometry());
  QVariantList widths;
  for (int column = 0; column < m_table.ColumnCount(); ++column)
    widths << m_grid->columnWidth(column);
  settings.setValue(QStringLiteral("grid/columnWidths"), widths);
}

}  // namespace tabrix
