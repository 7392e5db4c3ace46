#include "tabrix/app/tabrix_dlg.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QUrl>

#include "tabrix/app/about_dlg.h"
#include "tabrix/app/cell_editor.h"
#include "tabrix/app/device_table_model.h"
#include "tabrix/app/dialog_builder.h"
#include "tabrix/app/long_work.h"
#include "tabrix/app/qt_file_picker.h"
#include "tabrix/app/qt_prompter.h"
#include "tabrix/app/qt_text.h"
#include "tabrix/engine/engine_run.h"
#include "tabrix/generate/generate_command.h"
#include "tabrix/spreadsheet/spreadsheet_commands.h"

namespace tabrix {
namespace {

// As in a list view without "show selection always": the selection is drawn
// only while the grid has the focus.
class FocusSelectionDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->widget && !option->widget->hasFocus()) option->state &= ~QStyle::State_Selected;
  }
};

class RepaintOnFocus : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
      static_cast<QAbstractItemView*>(watched)->viewport()->update();
    return false;
  }
};

class QtDesktopOpener : public DesktopOpener {
 public:
  void OpenFile(const std::filesystem::path& file) override {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
  }
};

}  // namespace

CTabrixDlg::CTabrixDlg(TabrixServices services, QWidget* parent)
    : QDialog(parent), m_icon(ApplicationIcon()), m_services(std::move(services)) {
  if (!m_services.engine) m_services.engine = [] { return GenerateConfigTable(); };
  m_editor = new CellEditor(this);
  BuildDialog(*this, kMainDialogTemplate, m_icon, m_editor);
  m_grid = ControlById<QTableView>(*this, kIdGrid);
  m_nameChainBox = ControlById<QCheckBox>(*this, kIdNameChain);
  m_model = new DeviceTableModel(m_table, this);
  m_grid->setModel(m_model);
  // A click on the row number of a selected row starts a label edit, which the
  // model then refuses.
  m_grid->setEditTriggers(QAbstractItemView::SelectedClicked);
  m_grid->setItemDelegate(new FocusSelectionDelegate(m_grid));
  m_grid->installEventFilter(new RepaintOnFocus(m_grid));

  auto button = [this](int id) { return ControlById<QPushButton>(*this, id); };
  connect(button(kIdCancel), &QPushButton::clicked, this, &QDialog::reject);
  connect(button(kIdOpenFile), &QPushButton::clicked, this, &CTabrixDlg::OnOpenFile);
  connect(button(kIdGenerate), &QPushButton::clicked, this, &CTabrixDlg::OnGenerate);
  connect(button(kIdInsertRow), &QPushButton::clicked, this, &CTabrixDlg::OnInsertRow);
  connect(button(kIdDeleteSelected), &QPushButton::clicked, this, &CTabrixDlg::OnDeleteSelected);
  connect(button(kIdSaveExcel), &QPushButton::clicked, this, &CTabrixDlg::OnSaveExcel);
  connect(button(kIdHelp), &QPushButton::clicked, this, &CTabrixDlg::OnHelp);
  connect(m_nameChainBox, &QCheckBox::clicked, this, &CTabrixDlg::OnNameChain);
  connect(m_grid, &QTableView::doubleClicked, this, &CTabrixDlg::OnGridDoubleClick);
  connect(m_editor, &CellEditor::focusLost, this, &CTabrixDlg::OnEditorKillFocus);
  connect(m_editor, &CellEditor::commitRequested, this, [this] {
    OnEditorKillFocus();
    m_grid->setFocus();
  });
  connect(m_editor, &CellEditor::cancelRequested, this, &CTabrixDlg::OnEditorCancel);

  OnInitDialog();
}

CTabrixDlg::~CTabrixDlg() {
  // The table dies with this object, before the base class hides and takes
  // down the widgets: the editor's focus loss must not commit into it then,
  // nor the grid paint from it.
  m_editing = false;
  disconnect(m_editor, nullptr, this, nullptr);
  m_grid->setModel(nullptr);
  delete m_model;
}

void CTabrixDlg::OnInitDialog() {
  // The about entry lives in the context menu (contextMenuEvent): on Linux the
  // window manager owns the system menu.
  m_editor->hide();
  m_model->ResetTable(kDeviceColumnCount);
  ApplyColumnWidths();
  m_segments.Clear();
  m_nameChain = 1;
  m_nameChainBox->setChecked(true);
}

MessagePrompter& CTabrixDlg::Prompter() {
  if (m_services.prompter) return *m_services.prompter;
  if (!m_qtPrompter) m_qtPrompter = std::make_unique<QtMessagePrompter>(this);
  return *m_qtPrompter;
}

FilePicker& CTabrixDlg::Picker() {
  if (m_services.picker) return *m_services.picker;
  if (!m_qtPicker) m_qtPicker = std::make_unique<QtFilePicker>(this);
  return *m_qtPicker;
}

bool CTabrixDlg::RunLongWork(const QString& label, bool withProgress,
                             const std::function<void()>& work) {
  const QString failure = LongWork::Run(this, label, withProgress, work);
  if (failure.isEmpty()) return true;
  Prompter().ShowMessage(FromQString(QStringLiteral("操作未完成：%1").arg(failure)),
                         u"错误提示！", MessageIcon::kStop, true);
  return false;
}

void CTabrixDlg::ApplyColumnWidths() {
  for (int column = 0; column < m_table.ColumnCount(); ++column)
    m_grid->setColumnWidth(column, m_table.ColumnWidth(column));
}

void CTabrixDlg::OnGridDoubleClick(const QModelIndex& index) {
  CommitPendingEdit();
  m_grid->setFocus();
  update();
  m_editedRow = index.isValid() ? index.row() : -1;
  m_editedColumn = index.isValid() ? index.column() : -1;
  // The row number is the row's position: never edited in place.
  if (m_editedRow < 0 || m_editedColumn <= kColumnRowNumber) return;

  const QRect cell = m_grid->visualRect(index);
  const QPoint topLeft = m_grid->viewport()->mapTo(this, cell.topLeft());
  m_editor->setGeometry(QRect(topLeft, cell.size()));
  m_editor->setText(ToQString(m_table.CellText(m_editedRow, m_editedColumn)));
  m_editing = true;
  m_editor->show();
  m_editor->raise();
  m_editor->setFocus(Qt::MouseFocusReason);
  m_editor->deselect();
  m_editor->end(false);
}

void CTabrixDlg::OnEditorKillFocus() {
  if (!m_editing) return;
  m_editing = false;
  // No check, no trimming: the generate command judges the text.
  m_model->SetCell(m_editedRow, m_editedColumn, FromQString(m_editor->text()));
  m_editor->hide();
}

void CTabrixDlg::OnEditorCancel() {
  if (!m_editing) return;
  m_editing = false;
  m_editor->hide();
  m_grid->setFocus();
}

void CTabrixDlg::CommitPendingEdit() { OnEditorKillFocus(); }

void CTabrixDlg::OnInsertRow() {
  CommitPendingEdit();
  m_model->AppendPlaceholderRow();
}

void CTabrixDlg::OnDeleteSelected() {
  CommitPendingEdit();
  std::vector<int> rows;
  for (const QModelIndex& index : m_grid->selectionModel()->selectedRows()) rows.push_back(index.row());
  m_model->DeleteRows(rows);
}

void CTabrixDlg::OnOpenFile() {
  CommitPendingEdit();
  // The import fills a copy: the grid keeps painting the table it shows, and
  // a failed import leaves that table as it was.
  DeviceTable imported = m_table;
  SpreadsheetHost host{imported, Prompter(), Picker()};
  if (!RunLongWork(QStringLiteral("正在读取工作簿…"), true, [&host] { tabrix::OnOpenFile(host); }))
    return;  // a half-filled copy never reaches the grid
  if (m_model->ReplaceTable(std::move(imported))) ApplyColumnWidths();
}

void CTabrixDlg::OnSaveExcel() {
  CommitPendingEdit();
  // The export only reads the table, as does the grid meanwhile.
  SpreadsheetHost host{m_table, Prompter(), Picker()};
  RunLongWork(QStringLiteral("正在保存工作簿…"), true, [&host] { tabrix::OnSaveExcel(host); });
}

void CTabrixDlg::OnGenerate() {
  CommitPendingEdit();
  MessagePrompter& prompter = Prompter();
  const bool nameChain = m_nameChain != 0;
  RunLongWork(QStringLiteral("正在生成配置表…"), false, [&] {
    GenerateConfiguration(m_table, m_segments, nameChain, prompter, m_services.engine);
  });
}

void CTabrixDlg::OnHelp() {
  CommitPendingEdit();
  const std::filesystem::path file =
      FindHelpFile(std::filesystem::current_path(), m_services.programFolder);
  if (file.empty()) return;
  DesktopOpener* opener = m_services.opener;
  if (!opener) {
    if (!m_qtOpener) m_qtOpener = std::make_unique<QtDesktopOpener>();
    opener = m_qtOpener.get();
  }
  opener->OpenFile(file);
}

void CTabrixDlg::OnNameChain() {
  CommitPendingEdit();
  if (m_nameChain) {
    m_nameChain = 0;
    m_nameChainBox->setChecked(false);
  } else {
    m_nameChain = 1;
    m_nameChainBox->setChecked(true);
  }
}

void CTabrixDlg::OnSysCommand(int id) {
  if ((id & 0xFFF0) != kIdmAboutBox) return;
  CAboutDlg about(this);
  about.exec();
}

void CTabrixDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter on a focused push button presses it; anywhere else it is the
      // accept command, which ends the dialog.
      if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
        button->click();
      } else {
        accept();
      }
      return;
    default:
      QDialog::keyPressEvent(event);  // Esc: the cancel command
  }
}

void CTabrixDlg::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* about = menu.addAction(ToQString(kAboutMenuText));
  if (menu.exec(event->globalPos()) == about) OnSysCommand(kIdmAboutBox);
}

}  // namespace tabrix
