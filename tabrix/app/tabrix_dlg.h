// CTabrixDlg, Tabrix's main window (resource 102): the device table grid with
// its in-place editor, the buttons that run the table editor's commands, a
// menu with the editing commands (undo, paste, find, sort, save), the
// problems panel under the grid and a status line.
//
// The dialog owns the device table with its undo history, the segment list
// of the last generation and the name-chain option; the commands themselves
// are UI-free and reach the user only through the services below. Long
// commands run through common::BackgroundWork. Nothing is lost on the way out:
// a table with unsaved changes is offered for saving on every road that ends
// the window, and is autosaved every few seconds meanwhile.
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QIcon>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "tabrix/presenter/help_file.h"
#include "tabrix/app/question_asker.h"
#include "tabrix/generate/segments.h"
#include "tabrix/presenter/generate_presenter.h"
#include "tabrix/presenter/grid_editing.h"
#include "tabrix/presenter/save_presenter.h"
#include "tabrix/presenter/picker_folder.h"
#include "tabrix/presenter/recent_files.h"
#include "tabrix/spreadsheet/file_picker.h"
#include "tabrix/table/device_table.h"
#include "tabrix/table/message_prompter.h"
#include "tabrix/table/table_history.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QModelIndex;
class QTableView;
class QTimer;

namespace common {
class BackgroundWork;
}

namespace tabrix {

class CellEditor;
class DeviceTableModel;
class ProblemsPanel;

// What the dialog's commands talk to. Empty members get the Qt versions
// (message boxes, the desktop's open handler, the configuration engine).
// Tests put recorders in. Pointers are not owned and must outlive the dialog.
struct TabrixServices {
  MessagePrompter* prompter = nullptr;
  FilePicker* picker = nullptr;
  DesktopOpener* opener = nullptr;
  QuestionAsker* asker = nullptr;
  std::function<int()> engine;  // GenerateConfigTable: 1 success, 0 failure
  std::filesystem::path programFolder;  // where the shipped help.html lies
  // Where autosaves go; empty: the working folder at start.
  std::filesystem::path autosaveFolder;
  int autosaveIntervalMs = 5000;
  // Window size, column widths, recent files and the pickers' last folder
  // kept between runs (per user, QSettings).
  bool rememberLayout = true;
};

class CTabrixDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CTabrixDlg(TabrixServices services = {}, QWidget* parent = nullptr);
  ~CTabrixDlg() override;
  CTabrixDlg(const CTabrixDlg&) = delete;
  CTabrixDlg& operator=(const CTabrixDlg&) = delete;

  const DeviceTable& Table() const { return m_table; }
  const TableHistory& History() const { return m_history; }
  int NameChain() const { return m_nameChain; }
  DeviceTableModel* Model() const { return m_model; }
  ProblemsPanel* Problems() const { return m_problems; }
  common::BackgroundWork& Work() const { return *m_work; }
  // The workbook the table was opened from or last saved to; empty if none.
  const std::u16string& FilePath() const { return m_saver->FilePath(); }
  const std::filesystem::path& AutosaveFile() const { return m_saver->AutosaveFile(); }
  QString StatusText() const;

  // Command handlers, by the control that runs them.
  void OnOpenFile();        // 1001
  void OnGenerate();        // 1003
  void OnInsertRow();       // 1004
  void OnDeleteSelected();  // 1006, asks first, naming how many rows
  void OnSaveExcel();       // 1007
  void OnHelp();            // 1008
  void OnNameChain();       // 1010
  void OnSysCommand(int id);  // the about entry, 16
  void OnGridDoubleClick(const QModelIndex& index);
  void OnEditorKillFocus();  // commits the edit
  void OnEditorCancel();

  // The menu's commands. Save and SaveAs tell whether the table was written.
  bool OnSave();
  bool OnSaveAs();
  void OnUndo();
  void OnRedo();
  void OnCopy();
  void OnPaste();
  void OnDeleteKey();  // as 删除选中项
  void OnEditCurrent();  // F2
  void OnFind();
  bool FindNext(const QString& text);
  void OnSort(int column, bool ascending);
  // Typing on the grid's current cell while nothing is edited: starts the
  // editor with `text` where the typing rule allows; true when it did.
  bool StartEditByTyping(const QString& text, bool commandModifier);
  // A recent file chosen in the 文件 menu: asks about unsaved changes, then
  // opens it as 打开文件 does; one that no longer opens leaves the list.
  void OnOpenRecent(const std::string& path);
  const RecentFiles& Recent() const { return m_recent; }
  // The 文件 menu's entries for the recent files, newest first (the hidden
  // ones stand for no file).
  const std::vector<QAction*>& RecentActions() const { return m_recentActions; }
  const PickerFolder& Pickers() const { return m_pickerFolder; }
  // Looks for autosaves a crash left in the autosave folder and offers each
  // back until one is taken. Called once the window shows.
  void OfferRecovery();
  // Writes the autosave now if the table changed since the last one.
  void Autosave();

  void done(int result) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // Typing on the grid (keys and an input method's text) starts editing.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void OnInitDialog();
  void BuildLayout();
  void BuildMenus(QMenuBar* bar);
  // Stores what the editor holds before any command looks at the table, even
  // where a button click does not take the focus from the editor.
  void CommitPendingEdit();
  void StartEdit(const QModelIndex& index);
  // Enter (`down`) or Tab (Shift+Tab: `backwards`) in the editor.
  void MoveEditor(bool down, bool backwards);
  GridCell CurrentCell() const;
  void ApplyColumnWidths();
  void FitColumnsToContent();
  void OnHistoryChanged();
  void UpdateTitle();
  void ShowStatus(const QString& text);
  // The close rule: work running, then unsaved changes. True: may close.
  bool MayClose();
  // The unsaved-changes rule before the table is left. True: may go on.
  bool MayLeaveTable();
  // Shows a table an open road read (nothing unless it opened).
  void ShowOpened(SavePresenter::OpenedTable opened);
  // After the presenter wrote or read the table's file: nothing unsaved.
  void MarkSaved();
  void RestoreLayout();
  void SaveLayout();
  void BuildRecentMenu(QMenu* file);
  void UpdateRecentMenu();
  // Recent files and the pickers' folder, between runs (tabrix_dlg_recent.cpp).
  void LoadFileMemory();
  void RememberFile(const std::u16string& path);
  void StoreRecentFiles();
  void StorePickerFolder();
  std::vector<int> SelectedRows() const;
  MessagePrompter& Prompter();
  FilePicker& Picker();
  QuestionAsker& Asker();
  // Runs a long command off the user-interface thread; a failure that
  // escaped it is reported instead of ending the program (false then).
  bool RunLongWork(const QString& label, bool withProgress, const std::function<void()>& work);

  QIcon m_icon;
  DeviceTable m_table;
  TableHistory m_history{m_table};
  DeviceTableModel* m_model = nullptr;
  QTableView* m_grid = nullptr;
  int m_editedRow = -1;
  int m_editedColumn = -1;
  CellEditor* m_editor = nullptr;
  bool m_editing = false;
  NetItemList m_segments;
  int m_nameChain = 1;
  QCheckBox* m_nameChainBox = nullptr;

  common::BackgroundWork* m_work = nullptr;
  ProblemsPanel* m_problems = nullptr;
  QWidget* m_findBar = nullptr;
  QLineEdit* m_findBox = nullptr;
  QLabel* m_status = nullptr;
  QAction* m_undoAction = nullptr;
  QAction* m_redoAction = nullptr;

  QTimer* m_autosaveTimer = nullptr;
  int m_windowNumber = 0;

  RecentFiles m_recent;
  std::vector<QAction*> m_recentActions;
  QAction* m_recentSeparator = nullptr;
  // Written from a long work's thread while the picker shows (the window
  // waits meanwhile), read on the window's thread otherwise.
  PickerFolder m_pickerFolder;

  TabrixServices m_services;
  std::unique_ptr<MessagePrompter> m_qtPrompter;
  std::unique_ptr<FilePicker> m_qtPicker;
  std::unique_ptr<FilePicker> m_folderPicker;
  std::unique_ptr<DesktopOpener> m_qtOpener;
  std::unique_ptr<QuestionAsker> m_qtAsker;
  std::unique_ptr<LongWork> m_longWork;
  std::unique_ptr<LongWork> m_generateWork;  // without a progress bar
  std::unique_ptr<GeneratePresenter> m_generator;
  // Last: it reads the table and the services above, and removes the
  // autosave when it goes.
  std::unique_ptr<SavePresenter> m_saver;
};

}  // namespace tabrix
