#include "tabrix/app/tabrix_dlg.h"

#include <unistd.h>

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <system_error>

#include "common/qt/background_work.h"
#include "tabrix/app/about_dlg.h"
#include "tabrix/app/cell_editor.h"
#include "tabrix/app/device_table_model.h"
#include "tabrix/app/dialog_builder.h"
#include "tabrix/app/engine_failure_text.h"
#include "tabrix/app/help_window.h"
#include "tabrix/app/plan_view.h"
#include "tabrix/app/problems_panel.h"
#include "tabrix/app/qt_file_picker.h"
#include "tabrix/app/qt_prompter.h"
#include "tabrix/app/qt_text.h"
#include "tabrix/engine/engine_run.h"
#include "tabrix/generate/generate_command.h"
#include "tabrix/spreadsheet/spreadsheet_commands.h"
#include "tabrix/spreadsheet/xlsx_write_back.h"
#include "tabrix/table/autosave_file.h"
#include "tabrix/table/csv_write.h"
#include "common/platform/atomic_file.h"
#include "tabrix/table/text_codec.h"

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
  explicit QtDesktopOpener(QWidget* owner) : m_owner(owner) {}
  void OpenFile(const std::filesystem::path& file) override {
    const QString path = QString::fromStdString(file.string());
    // Where the desktop has no handler for the guide, Tabrix shows it itself.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) ShowHelpWindow(m_owner, path);
  }

 private:
  QPointer<QWidget> m_owner;
};

// Stands between 保存Excel and the file picker: a target that is the
// workbook open in the window would be replaced by a template copy, losing
// what lies outside the table, so the user is told and offered 保存 instead.
class SameFileGuard : public FilePicker {
 public:
  SameFileGuard(FilePicker& picker, QuestionAsker& asker, std::u16string openFile)
      : m_picker(picker), m_asker(asker), m_openFile(std::move(openFile)) {}
  bool PickOpenFile(const FileDialogRequest& request, std::u16string& path) override {
    return m_picker.PickOpenFile(request, path);
  }
  bool PickSaveFile(const FileDialogRequest& request, std::u16string& path) override {
    if (!m_picker.PickSaveFile(request, path)) return false;
    if (m_openFile.empty() || !SameFile(path, m_openFile)) return true;
    const int answer = m_asker.Ask(
        u"所选文件就是当前打开的工作簿。保存Excel会按模板重写它，表格以外的列和工作表将丢失。\n"
        u"要改用“保存”，只写回修改过的单元格吗？",
        u"保存Excel", {u"保存", u"取消"}, 0, 1);
    saveInstead = answer == 0;
    return false;
  }
  bool saveInstead = false;

 private:
  static bool SameFile(const std::u16string& a, const std::u16string& b) {
    std::error_code ec;
    const std::filesystem::path pa(ToUtf8(a)), pb(ToUtf8(b));
    if (std::filesystem::exists(pa, ec) && std::filesystem::exists(pb, ec))
      return std::filesystem::equivalent(pa, pb, ec);
    return std::filesystem::absolute(pa, ec).lexically_normal() ==
           std::filesystem::absolute(pb, ec).lexically_normal();
  }
  FilePicker& m_picker;
  QuestionAsker& m_asker;
  std::u16string m_openFile;
};

std::u16string LowerExtension(const std::u16string& path) {
  return FromQString(QFileInfo(ToQString(path)).suffix().toLower());
}

int NextWindowNumber() {
  static int count = 0;
  return ++count;
}

}  // namespace

CTabrixDlg::CTabrixDlg(TabrixServices services, QWidget* parent)
    : QDialog(parent),
      m_icon(ApplicationIcon()),
      m_windowNumber(NextWindowNumber()),
      m_services(std::move(services)) {
  // The real engine hands back where it stopped and why, for the panel.
  if (!m_services.engine) m_services.engine = [this] { return RunEngine(m_engineResult); };
  auto* plan = new PlanView(this);
  std::error_code ec;
  m_autosaveFolder = m_services.autosaveFolder.empty() ? std::filesystem::current_path(ec)
                                                       : m_services.autosaveFolder;
  m_work = new common::BackgroundWork(this);
  m_editor = new CellEditor(this);
  BuildDialog(*this, kMainDialogTemplate, m_icon, m_editor);
  m_grid = ControlById<QTableView>(*this, kIdGrid);
  m_nameChainBox = ControlById<QCheckBox>(*this, kIdNameChain);
  m_model = new DeviceTableModel(m_table, m_history, this);
  m_grid->setModel(m_model);
  // A click on the row number of a selected row starts a label edit, which the
  // model then refuses.
  m_grid->setEditTriggers(QAbstractItemView::SelectedClicked);
  m_grid->setItemDelegate(new FocusSelectionDelegate(m_grid));
  m_grid->installEventFilter(new RepaintOnFocus(m_grid));
  m_grid->installEventFilter(this);
  m_problems = new ProblemsPanel(m_table, this);
  m_problems->SetModel(m_model);
  LoadFileMemory();
  BuildLayout();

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
  connect(m_editor, &CellEditor::commitRequested, this, [this] { MoveEditor(1, 0); });
  connect(m_editor, &CellEditor::tabRequested, this,
          [this](bool backwards) { MoveEditor(0, backwards ? -1 : 1); });
  connect(m_editor, &CellEditor::cancelRequested, this, &CTabrixDlg::OnEditorCancel);
  connect(m_model, &DeviceTableModel::historyChanged, this, &CTabrixDlg::OnHistoryChanged);
  connect(m_problems, &ProblemsPanel::cellChosen, this, [this](int row, int column) {
    CommitPendingEdit();
    const QModelIndex index = m_model->index(row, column);
    m_grid->selectRow(row);
    m_grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    m_grid->scrollTo(index);
    if (column > kColumnRowNumber) StartEdit(index);
  });

  plan->WatchModel(m_model);
  plan->SetExportFolder(
      [this] { return QString::fromStdString(m_pickerFolder.StartFolder()); },
      [this](const QString& file) {
        m_pickerFolder.Used(file.toStdString());
        StorePickerFolder();
      });
  connect(plan, &PlanView::rowChosen, this, [this](int row) {
    if (row < 0 || row >= m_model->rowCount()) return;
    CommitPendingEdit();
    m_grid->selectRow(row);
    m_grid->scrollTo(m_model->index(row, 0));
  });

  m_autosaveTimer = new QTimer(this);
  connect(m_autosaveTimer, &QTimer::timeout, this, &CTabrixDlg::Autosave);
  m_autosaveTimer->start(m_services.autosaveIntervalMs);

  OnInitDialog();
  RestoreLayout();
}

CTabrixDlg::~CTabrixDlg() {
  // The table dies with this object, before the base class hides and takes
  // down the widgets: the editor's focus loss must not commit into it then,
  // nor the grid paint from it.
  m_editing = false;
  disconnect(m_editor, nullptr, this, nullptr);
  disconnect(m_model, nullptr, this, nullptr);
  m_grid->setModel(nullptr);
  delete m_model;
  RemoveAutosave();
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
  if (!m_folderPicker) {
    FilePicker* picker = m_services.picker;
    if (!picker) {
      m_qtPicker = std::make_unique<QtFilePicker>(this);
      picker = m_qtPicker.get();
    }
    m_folderPicker = std::make_unique<FolderRememberingPicker>(
        *picker, m_pickerFolder, [this](const std::string&) { StorePickerFolder(); });
  }
  return *m_folderPicker;
}

QuestionAsker& CTabrixDlg::Asker() {
  if (m_services.asker) return *m_services.asker;
  if (!m_qtAsker) m_qtAsker = std::make_unique<QtQuestionAsker>(this);
  return *m_qtAsker;
}

bool CTabrixDlg::RunLongWork(const QString& label, bool withProgress,
                             const std::function<void()>& work) {
  const QString failure = m_work->Run({label, withProgress, false}, work);
  if (failure.isEmpty()) return true;
  Prompter().ShowMessage(FromQString(QStringLiteral("操作未完成：%1").arg(failure)),
                         u"错误提示！", MessageIcon::kStop, true);
  return false;
}

void CTabrixDlg::OnHistoryChanged() {
  UpdateTitle();
  m_undoAction->setEnabled(m_history.CanUndo());
  m_redoAction->setEnabled(m_history.CanRedo());
  m_problems->TableChanged();
}

void CTabrixDlg::UpdateTitle() {
  QString title = QString::fromUtf16(kMainCaption);
  if (!m_filePath.empty())
    title = QFileInfo(ToQString(m_filePath)).fileName() + QStringLiteral(" - ") + title;
  if (m_history.IsModified()) title.prepend(QLatin1Char('*'));
  setWindowTitle(title);
}

void CTabrixDlg::OnInsertRow() {
  CommitPendingEdit();
  m_model->AppendPlaceholderRow();
}

void CTabrixDlg::OnDeleteSelected() {
  CommitPendingEdit();
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  // Deliberately asks where the original removed rows at once: four rows
  // went with one stray click. The step stays undoable.
  const QString text = QStringLiteral("删除选中的 %1 行？").arg(rows.size());
  if (Asker().Ask(FromQString(text), u"Tabrix", {u"删除", u"取消"}, 1, 1) != 0) return;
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
  if (!host.completed) return;
  // One undoable step: the table before the import stays reachable.
  m_model->ReplaceTable(std::move(imported), u"打开文件");
  FitColumnsToContent();
  MarkSavedAs(host.chosenPath);
}

void CTabrixDlg::OnSaveExcel() {
  CommitPendingEdit();
  SameFileGuard guard(Picker(), Asker(), m_filePath);
  // The export only reads the table, as does the grid meanwhile.
  SpreadsheetHost host{m_table, Prompter(), guard};
  RunLongWork(QStringLiteral("正在保存工作簿…"), true, [&host] { tabrix::OnSaveExcel(host); });
  if (guard.saveInstead) {
    OnSave();
    return;
  }
  if (host.completed) MarkSavedAs(host.chosenPath);
}

bool CTabrixDlg::OnSave() {
  CommitPendingEdit();
  if (m_filePath.empty()) return OnSaveAs();
  const std::u16string extension = LowerExtension(m_filePath);
  if (extension == u"xlsx") return SaveBackIntoWorkbook();
  // An .xls is written whole through the converter, which may not keep all
  // of it: the user picks where it goes.
  if (extension != u"csv") return OnSaveAs();
  // One generation of the replaced file is kept.
  std::error_code ec;
  const std::filesystem::path file(ToUtf8(m_filePath));
  if (std::filesystem::exists(file, ec))
    std::filesystem::copy_file(file, file.string() + ".bak",
                               std::filesystem::copy_options::overwrite_existing, ec);
  if (!WriteTableTo(m_filePath)) return false;
  MarkSavedAs(m_filePath);
  return true;
}

bool CTabrixDlg::SaveBackIntoWorkbook() {
  if (m_fileRowsUnknown) {
    // A recovered table: which sheet row holds which device is not known, so
    // writing into the workbook could put devices beside others' notes.
    const int answer = Asker().Ask(
        u"这个表格是从自动保存中恢复的，无法确定工作簿中每一行对应哪个设备，"
        u"不能只写回修改的单元格。\n请用“另存为”保存成新文件。",
        u"保存", {u"另存为…", u"取消"}, 0, 1);
    return answer == 0 && OnSaveAs();
  }
  workbook::WorkbookStatus status;
  const std::string path = ToUtf8(m_filePath);
  if (!RunLongWork(QStringLiteral("正在保存工作簿…"), true,
                   [&] { status = WriteBackXlsx(path, m_savedTable, m_table); }))
    return false;
  if (status.code == workbook::WorkbookError::kRowsReferenced) {
    // Moving rows under formulas or names that point at them by position
    // would silently change what they point at.
    const int answer = Asker().Ask(status.message + u"\n请用“另存为”保存成新文件。", u"保存",
                                   {u"另存为…", u"取消"}, 0, 1);
    return answer == 0 && OnSaveAs();
  }
  if (!status.ok()) {
    Prompter().ShowMessage(u"保存失败：" + status.message, u"错误提示！", MessageIcon::kStop, true);
    return false;
  }
  MarkSavedAs(m_filePath);
  return true;
}

bool CTabrixDlg::OnSaveAs() {
  CommitPendingEdit();
  FileDialogRequest request;
  request.title = u"另存为";
  request.filters = {{u"Excel 工作簿 (*.xlsx)", {u"*.xlsx"}},
                     {u"CSV 文件 (*.csv)", {u"*.csv"}},
                     {u"Excel 97-2003 工作簿 (*.xls)", {u"*.xls"}}};
  request.confirmOverwrite = true;
  request.initialName = m_filePath.empty()
                            ? std::u16string(u"设备表.xlsx")
                            : FromQString(QFileInfo(ToQString(m_filePath)).fileName());
  std::u16string path;
  if (!Picker().PickSaveFile(request, path)) return false;
  if (LowerExtension(path) == u"xls" &&
      Asker().Ask(u".xls 文件经 LibreOffice 转换写出：整张表按模板重写，"
                  u"表格以外的列、工作表和部分格式可能不会保留。继续吗？",
                  u"另存为", {u"继续", u"取消"}, 0, 1) != 0)
    return false;
  if (!WriteTableTo(path)) return false;
  MarkSavedAs(path);
  return true;
}

bool CTabrixDlg::WriteTableTo(const std::u16string& path) {
  if (LowerExtension(path) == u"csv") {
    std::string error;
    if (common::WriteFileAtomically(ToUtf8(path), FormatCsvTable(m_table), error)) return true;
    Prompter().ShowMessage(u"保存失败：" + FromUtf8(error), u"错误提示！", MessageIcon::kStop, true);
    return false;
  }
  bool written = false;
  MessagePrompter& prompter = Prompter();
  RunLongWork(QStringLiteral("正在保存工作簿…"), true, [&] {
    DeviceTable& table = m_table;
    ExcelContext context(table, prompter, workbook::kDefaultConverterProgram);
    written = ExportSpreadsheet(context, path);
  });
  return written;
}

void CTabrixDlg::MarkSavedAs(const std::u16string& path) {
  m_filePath = path;
  m_savedTable = m_table;
  m_fileRowsUnknown = false;
  m_history.MarkSaved();
  RemoveAutosave();
  RememberFile(path);
  OnHistoryChanged();
}

void CTabrixDlg::OnGenerate() {
  CommitPendingEdit();
  MessagePrompter& prompter = Prompter();
  const bool nameChain = m_nameChain != 0;
  m_engineResult = EngineResult{};
  m_engineResult.succeeded = true;  // a stand-in engine tells nothing more
  GenerateResult result;
  if (!RunLongWork(QStringLiteral("正在生成配置表…"), false, [&] {
        result = GenerateConfiguration(m_table, m_segments, nameChain, prompter, m_services.engine);
      }))
    return;
  if (!result.failure.empty()) ShowStatus(QString::fromStdString(result.failure));
  if (result.outcome == GenerateOutcome::kEngineFailed)
    m_problems->SetEngineFailure(DescribeEngineFailure(m_engineResult),
                                 EngineFailureRow(m_engineResult));
  else
    m_problems->SetEngineFailure(u"", -1);
  if (result.outcome == GenerateOutcome::kSuccess || result.outcome == GenerateOutcome::kEngineFailed) {
    if (auto* plan = findChild<PlanView*>()) plan->GenerateFinished(m_engineResult, ToQString(m_filePath));
  }
}

void CTabrixDlg::OnHelp() {
  CommitPendingEdit();
  const std::filesystem::path file =
      FindHelpFile(std::filesystem::current_path(), m_services.programFolder);
  if (file.empty()) return;
  DesktopOpener* opener = m_services.opener;
  if (!opener) {
    if (!m_qtOpener) m_qtOpener = std::make_unique<QtDesktopOpener>(this);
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

bool CTabrixDlg::MayClose() {
  CommitPendingEdit();
  if (!m_work->AskToClose()) return false;
  if (!m_history.IsModified()) return true;
  switch (Asker().Ask(kSaveQuestion, u"Tabrix", {u"保存", u"不保存", u"取消"}, kAnswerSave,
                      kAnswerCancel)) {
    case kAnswerSave: return OnSave();
    case kAnswerDiscard: return true;
    default: return false;
  }
}

void CTabrixDlg::done(int result) {
  // 退出, Esc, the close box and the window manager all end here.
  if (!MayClose()) return;
  SaveLayout();
  RemoveAutosave();
  QDialog::done(result);
}

void CTabrixDlg::Autosave() {
  if (m_history.Revision() == m_autosavedRevision) return;
  m_autosavedRevision = m_history.Revision();
  if (!m_history.IsModified()) {
    RemoveAutosave();
    return;
  }
  const std::filesystem::path file =
      AutosavePath(m_autosaveFolder, m_filePath, static_cast<long>(::getpid()), m_windowNumber);
  if (file != m_autosaveFile) RemoveAutosave();  // the table was saved under a new name
  std::string error;
  if (WriteAutosave(file, m_table, m_filePath, error)) {
    m_autosaveFile = file;
  } else {
    // Not worth a box every few seconds; the status line says it.
    ShowStatus(QStringLiteral("自动保存失败：%1").arg(QString::fromStdString(error)));
  }
}

void CTabrixDlg::RemoveAutosave() {
  if (m_autosaveFile.empty()) return;
  std::error_code ec;
  std::filesystem::remove(m_autosaveFile, ec);
  m_autosaveFile.clear();
}

void CTabrixDlg::OfferRecovery() {
  for (const auto& file : FindOrphanedAutosaves(m_autosaveFolder)) {
    DeviceTable table;
    std::u16string source;
    std::string error;
    if (!ReadAutosave(file, table, source, error)) continue;  // not ours to judge; left alone
    const QString name = source.empty() ? QStringLiteral("未命名的表格")
                                        : QFileInfo(ToQString(source)).fileName();
    const QString text = QStringLiteral("发现上次未保存的表格：%1（%2 行），是否恢复？")
                             .arg(name)
                             .arg(table.RowCount());
    const int answer = Asker().Ask(FromQString(text), u"Tabrix", {u"恢复", u"删除", u"以后再说"}, 0, 2);
    std::error_code ec;
    if (answer == 1) std::filesystem::remove(file, ec);
    if (answer != 0) continue;
    m_model->ReplaceTable(std::move(table), u"恢复自动保存");
    FitColumnsToContent();
    m_filePath = source;
    // What the file holds now is unknown: no cell-by-cell write-back.
    m_fileRowsUnknown = true;
    // Still unsaved: this window's own autosave takes it over.
    std::filesystem::remove(file, ec);
    m_autosavedRevision = 0;
    Autosave();
    OnHistoryChanged();
    return;
  }
}

void CTabrixDlg::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(m_undoAction);
  menu.addAction(m_redoAction);
  menu.addSeparator();
  QAction* about = menu.addAction(ToQString(kAboutMenuText));
  if (menu.exec(event->globalPos()) == about) OnSysCommand(kIdmAboutBox);
}

}  // namespace tabrix
