/*
 * Assembles the device table window and carries out its top-level commands. The constructor builds
 * the presenters, controls and model in dependency order, then connects their signals to the
 * handlers. A command that looks at or changes the table first commits the open cell edit, then
 * lets the model or a presenter do the work. Title, undo actions and problems panel follow from
 * the shared undo history. Closing goes through done(), which may refuse, and the destructor
 * detaches grid and model before the table dies.
 */
#include "tabrix/app/tabrix_dlg.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QItemSelection>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <system_error>

#include "common/platform/process.h"
#include "common/platform/file_open.h"
#include "common/qt/background_work.h"
#include "tabrix/app/about_dlg.h"
#include "tabrix/app/cell_editor.h"
#include "tabrix/app/device_table_model.h"
#include "tabrix/app/dialog_builder.h"
#include "tabrix/app/help_window.h"
#include "tabrix/app/plan_view.h"
#include "tabrix/app/problems_panel.h"
#include "tabrix/app/qt_file_picker.h"
#include "tabrix/app/qt_prompter.h"
#include "tabrix/app/qt_text.h"
#include "tabrix/engine/engine_run.h"
#include "tabrix/presenter/grid_editing.h"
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

// The delegate above draws differently with and without focus, so a focus change has to redraw the
// whole viewport, not just the current cell. Install it on item views only, because the cast of
// the watched object is unchecked.
class RepaintOnFocus : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
      static_cast<QAbstractItemView*>(watched)->viewport()->update();
    // The event is only observed; returning true would keep the view from handling its own focus
    // change.
    return false;
  }
};

class QtDesktopOpener : public DesktopOpener {
 public:
  explicit QtDesktopOpener(QWidget* owner) : m_owner(owner) {}
  void OpenFile(const std::filesystem::path& file) override {
    const QString path = PathToQ(file);
    // Where the desktop has no handler for the guide, Tabrix shows it itself.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) ShowHelpWindow(m_owner, path);
  }

 private:
  // Becomes null by itself if the owner widget is destroyed first.
  QPointer<QWidget> m_owner;
};

// The presenters' long work, run as the window runs its own.
class WindowLongWork : public LongWork {
 public:
  explicit WindowLongWork(std::function<bool(const QString&, const std::function<void()>&)> run)
      : m_run(std::move(run)) {}
  bool Run(const std::u16string& label, const std::function<void()>& work) override {
    return m_run(ToQ(label), work);
  }

 private:
  std::function<bool(const QString&, const std::function<void()>&)> m_run;
};

// The real engine hands back where it stopped and why; a stand-in only its
// verdict.
EngineRun EngineOf(const std::function<int()>& standIn) {
  if (!standIn) return [](EngineResult& result) { return RunEngine(result); };
  return [standIn](EngineResult&) { return standIn(); };
}

// Counts windows within this process, starting at 1. Together with the process id it tells the
// autosave places of several windows apart. The counter has no lock, so call it from the
// user-interface thread only.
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
  auto* plan = new PlanView(this);
  std::error_code ec;
  // An empty folder setting falls back to the working folder as it is now, so a later change of
  // directory does not move the autosave. With the error code overload a failure gives an empty
  // path instead of an exception.
  AutosavePlace autosave{m_services.autosaveFolder.empty() ? std::filesystem::current_path(ec)
                                                           : m_services.autosaveFolder,
                         common::CurrentProcessId(), m_windowNumber};
  m_work = new common::BackgroundWork(this);
  // The two wrappers differ only in the progress flag: saving and opening run with progress,
  // generating without.
  m_longWork = std::make_unique<WindowLongWork>(
      [this](const QString& label, const std::function<void()>& work) {
        return RunLongWork(label, true, work);
      });
  m_generateWork = std::make_unique<WindowLongWork>(
      [this](const QString& label, const std::function<void()>& work) {
        return RunLongWork(label, false, work);
      });
  // Needs m_longWork to exist already, and the three accessors create their Qt versions here if no
  // service was supplied.
  m_saver = std::make_unique<SavePresenter>(
      m_table, SaveServices{Prompter(), Picker(), Asker(), *m_longWork, {}}, std::move(autosave));
  m_generator = std::make_unique<GeneratePresenter>(Prompter(), *m_generateWork, EngineOf(m_services.engine));
  m_editor = new CellEditor(this);
  // Creates the template's controls, so it has to run before the FindControl lookups below.
  BuildDialog(*this, kMainDialogTemplate, m_icon, m_editor);
  m_grid = FindControl<QTableView>(*this, kIdGrid);
  m_nameChainBox = FindControl<QCheckBox>(*this, kIdNameChain);
  m_model = new DeviceTableModel(m_table, m_history, this);
  m_grid->setModel(m_model);
  // A click on the row number of a selected row starts a label edit, which the
  // model then refuses.
  m_grid->setEditTriggers(QAbstractItemView::SelectedClicked);
  m_grid->setItemDelegate(new FocusSelectionDelegate(m_grid));
  m_grid->installEventFilter(new RepaintOnFocus(m_grid));
  // Qt calls the filter installed last first, so the dialog sees grid events before RepaintOnFocus
  // does. Focus events still reach that one because the dialog's filter returns false for them.
  m_grid->installEventFilter(this);
  m_problems = new ProblemsPanel(m_table, this);
  m_problems->SetModel(m_model);
  LoadFileMemory();
  // Creates the undo and redo actions and the status label. OnHistoryChanged uses the actions
  // without a null check, so this must come before the historyChanged connection and the table
  // reset in OnInitDialog.
  BuildLayout();

  auto button = [this](int id) { return FindControl<QPushButton>(*this, id); };
  connect(button(kIdCancel), &QPushButton::clicked, this, &QDialog::reject);
  connect(button(kIdOpenFile), &QPushButton::clicked, this, &CTabrixDlg::OnOpenFile);
  connect(button(kIdGenerate), &QPushButton::clicked, this, &CTabrixDlg::OnGenerate);
  connect(button(kIdInsertRow), &QPushButton::clicked, this, &CTabrixDlg::OnInsertRow);
  connect(button(kIdDeleteSelected), &QPushButton::clicked, this, &CTabrixDlg::OnDeleteSelected);
  connect(button(kIdSaveExcel), &QPushButton::clicked, this, &CTabrixDlg::OnSaveExcel);
  connect(button(kIdHelp), &QPushButton::clicked, this, &CTabrixDlg::OnHelp);
  // Connected to clicked, not toggled: the setChecked calls in OnNameChain do not emit clicked, so
  // the handler cannot trigger itself.
  connect(m_nameChainBox, &QCheckBox::clicked, this, &CTabrixDlg::OnNameChain);
  connect(m_grid, &QTableView::doubleClicked, this, &CTabrixDlg::OnGridDoubleClick);
  connect(m_editor, &CellEditor::focusLost, this, &CTabrixDlg::OnEditorKillFocus);
  connect(m_editor, &CellEditor::commitRequested, this, [this] { MoveEditor(true, false); });
  connect(m_editor, &CellEditor::tabRequested, this,
          [this](bool backwards) { MoveEditor(false, backwards); });
  connect(m_editor, &CellEditor::cancelRequested, this, &CTabrixDlg::OnEditorCancel);
  connect(m_model, &DeviceTableModel::historyChanged, this, &CTabrixDlg::OnHistoryChanged);
  connect(m_problems, &ProblemsPanel::cellChosen, this, [this](int row, int column) {
    CommitPendingEdit();
    const QModelIndex index = m_model->index(row, column);
    m_grid->selectRow(row);
    // NoUpdate moves the current cell but keeps the row selection just made. For row 4, column 2,
    // the whole of row 4 stays selected while cell (4, 2) becomes current and, if editable, opens
    // in the editor.
    m_grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    m_grid->scrollTo(index);
    if (IsEditableCell({row, column})) StartEdit(index);
  });
  connect(m_problems, &ProblemsPanel::rowsChosen, this, [this](const QList<int>& rows, int row, int column) {
    CommitPendingEdit();
    QItemSelection selection;
    for (int r : rows) {
      // Rows outside the table are skipped: with 10 rows, a list of 2, 5 and 40 selects rows 2 and
      // 5. If none remain, the ClearAndSelect below just clears the selection.
      if (r >= 0 && r < m_model->rowCount())
        selection.select(m_model->index(r, 0), m_model->index(r, m_model->columnCount() - 1));
    }
    m_grid->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    const QModelIndex index = m_model->index(row, column);
    m_grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    m_grid->scrollTo(index);
  });

  plan->WatchModel(m_model);
  // Plan exports share the remembered folder with the open and save pickers: the first function
  // supplies the starting folder, the second records where an export went and stores it.
  plan->SetExportFolder(
      [this] { return PathToQ(common::PathFromUtf8(m_pickerFolder.StartFolder())); },
      [this](const QString& file) {
        m_pickerFolder.Used(common::Utf8FromPath(PathFromQ(file)));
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

  // Must precede RestoreLayout: it applies the table's default column widths, which would
  // otherwise overwrite the stored ones.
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
  // The model is also a child of this dialog, but the base class deletes children only after
  // m_table and m_history are gone. Deleting it here removes it from the child list, so it is not
  // deleted twice.
  delete m_model;
  m_saver.reset();  // with the autosave, before the table goes
}

void CTabrixDlg::OnInitDialog() {
  // The about entry lives in the context menu (contextMenuEvent): on Linux the
  // window manager owns the system menu.
  m_editor->hide();
  m_model->ResetTable(kDeviceColumnCount);
  // Loops over the table's columns, so it follows the reset that sets them up.
  ApplyColumnWidths();
  m_segments.Clear();
  m_nameChain = 1;
  m_nameChainBox->setChecked(true);
}

// A supplied service wins; otherwise the Qt version is made on first use and kept, so the
// reference stays valid as long as the dialog. Asker() works the same way.
MessagePrompter& CTabrixDlg::Prompter() {
  if (m_services.prompter) return *m_services.prompter;
  if (!m_qtPrompter) m_qtPrompter = std::make_unique<QtMessagePrompter>(this);
  return *m_qtPrompter;
}

// Unlike the other accessors, this wraps even a supplied picker, so folder remembering works with
// either kind. The wrapper is built once and reused.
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
  // An empty string means the work finished; other text is the reason it failed, shown to the user
  // below.
  const QString failure = m_work->Run({label, withProgress, false}, work);
  if (failure.isEmpty()) return true;
  Prompter().ShowMessage(FromQ(QStringLiteral("操作未完成：%1").arg(failure)),
                         u"错误提示！", MessageIcon::kStop, true);
  return false;
}

// Runs on the model's signal, and is called directly where the history's saved state changes
// without the model, as in MarkSaved.
void CTabrixDlg::OnHistoryChanged() {
  UpdateTitle();
  m_undoAction->setEnabled(m_history.CanUndo());
  m_redoAction->setEnabled(m_history.CanRedo());
  m_problems->TableChanged();
}

void CTabrixDlg::UpdateTitle() {
  setWindowTitle(ToQ(MainWindowTitle(FilePath(), m_history.IsModified())));
}

void CTabrixDlg::OnInsertRow() {
  CommitPendingEdit();
  m_model->AppendPlaceholderRow();
}

void CTabrixDlg::OnDeleteSelected() {
  CommitPendingEdit();
  // Taken after the commit and sorted ascending; the question is asked before anything changes.
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  // Deliberately asks where the original removed rows at once: four rows
  // went with one stray click. The step stays undoable.
  if (!ConfirmDeleteRows(Asker(), static_cast<int>(rows.size()))) return;
  m_model->DeleteRows(rows);
}

void CTabrixDlg::OnOpenFile() {
  CommitPendingEdit();
  ShowOpened(m_saver->OpenChosen());
}

void CTabrixDlg::ShowOpened(SavePresenter::OpenedTable opened) {
  if (opened.outcome != SavePresenter::OpenedTable::kOpened) return;
  // One undoable step: the table before the import stays reachable.
  m_model->ReplaceTable(std::move(opened.table), u"打开文件");
  FitColumnsToContent();
  // Has to come before MarkSaved, which takes the file path from the saver for the recent list and
  // the title. MarkSaved in turn follows ReplaceTable, so that the imported table, not the
  // previous one, counts as the saved state.
  m_saver->Opened(opened.path, opened.fingerprint);
  MarkSaved();
  if (!opened.notice.empty()) ShowStatus(ToQ(opened.notice));
}

void CTabrixDlg::OnSaveExcel() {
  CommitPendingEdit();
  // A cancelled or failed save leaves the table marked as modified.
  if (m_saver->SaveExcel()) MarkSaved();
}

bool CTabrixDlg::OnSave() {
  CommitPendingEdit();
  if (!m_saver->Save()) return false;
  MarkSaved();
  return true;
}

bool CTabrixDlg::OnSaveAs() {
  CommitPendingEdit();
  if (!m_saver->SaveAs()) return false;
  MarkSaved();
  return true;
}

void CTabrixDlg::MarkSaved() {
  m_history.MarkSaved();
  RememberFile(m_saver->FilePath());
  OnHistoryChanged();
}

void CTabrixDlg::OnGenerate() {
  CommitPendingEdit();
  const GenerateView view = m_generator->Generate(m_table, m_segments, m_nameChain != 0);
  if (!view.ran) return;
  if (!view.status.empty()) ShowStatus(ToQ(view.status));
  // Passed on after each run that took place, not just failed ones, so the panel is always given
  // the latest outcome.
  m_problems->SetEngineFailure(view.engineFailure, view.engineFailureRows);
  if (!view.showPlan) return;
  // The plan window is not kept in a member; it is found as a child of this dialog.
  if (auto* plan = findChild<PlanView*>()) plan->GenerateFinished(m_generator->Result(), ToQ(FilePath()));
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

// m_nameChain decides and the box follows. Qt has already flipped the box when clicked arrives,
// and setChecked then forces it to match: from 1 and checked, a click gives 0 and unchecked.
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
  // The low four bits are ignored, as is usual for Windows system commands: 19 (0x13) masks to 16
  // (0x10) and still opens the about box.
  if ((id & 0xFFF0) != kIdmAboutBox) return;
  CAboutDlg about(this);
  about.exec();
}

bool CTabrixDlg::MayClose() {
  // Without this, text still in the editor would not count as an unsaved change and would be lost
  // on closing.
  CommitPendingEdit();
  if (!m_work->AskToClose()) return false;
  return MayLeaveTable();
}

bool CTabrixDlg::MayLeaveTable() {
  switch (m_saver->BeforeLeaving(m_history.IsModified())) {
    case SavePresenter::Leave::kStay: return false;
    // The saver has already written the file; this brings history, recent files and title into
    // line with it.
    case SavePresenter::Leave::kSavedThenGo: MarkSaved(); return true;
    case SavePresenter::Leave::kGo: return true;
  }
  return false;
}

// Returning without calling the base class keeps the dialog open. The autosave is removed only
// once closing is settled, so a refused close still leaves it in place.
void CTabrixDlg::done(int result) {
  // 退出, Esc, the close box and the window manager all end here.
  if (!MayClose()) return;
  SaveLayout();
  m_saver->RemoveAutosave();
  QDialog::done(result);
}

void CTabrixDlg::Autosave() {
  const std::u16string failure = m_saver->AutosaveTick(m_history.Revision(), m_history.IsModified());
  // Reported in the status line because this runs on a timer: a message box could come back with
  // each tick.
  if (!failure.empty()) ShowStatus(ToQ(failure));
}

void CTabrixDlg::OfferRecovery() {
  DeviceTable recovered;
  if (!m_saver->OfferRecovery(recovered)) return;
  // Goes through the history as one step, and MarkSaved is deliberately not called, so closing
  // will still offer to save the recovered table.
  m_model->ReplaceTable(std::move(recovered), u"恢复自动保存");
  FitColumnsToContent();
  // Still unsaved: this window's own autosave takes it over.
  Autosave();
  OnHistoryChanged();
}

void CTabrixDlg::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(m_undoAction);
  menu.addAction(m_redoAction);
  menu.addSeparator();
  QAction* about = menu.addAction(ToQ(kAboutMenuText));
  // Undo and redo are the menu bar's own actions, so they carry the right enabled state and run
  // through their own connections. Only the about entry is handled here; a dismissed menu returns
  // null and does nothing.
  if (menu.exec(event->globalPos()) == about) OnSysCommand(kIdmAboutBox);
}

}  // namespace tabrix
