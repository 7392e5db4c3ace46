// CTabrixDlg, Tabrix's main window (resource 102): the device table grid with
// its in-place editor and the buttons that run the table editor's commands.
// The dialog owns the device table, the segment list of the last generation
// and the name-chain option; the commands themselves are UI-free and reach
// the user only through the services below. User-interface thread only.
#pragma once

#include <QDialog>
#include <QIcon>
#include <functional>
#include <memory>

#include "tabrix/app/help_file.h"
#include "tabrix/generate/segments.h"
#include "tabrix/spreadsheet/file_picker.h"
#include "tabrix/table/device_table.h"
#include "tabrix/table/message_prompter.h"

class QCheckBox;
class QTableView;
class QModelIndex;

namespace tabrix {

class CellEditor;
class DeviceTableModel;

// What the dialog's commands talk to. Empty members get the Qt versions
// (message boxes, the desktop's open handler, the configuration engine).
// Tests put recorders in. Pointers are not owned and must outlive the dialog.
struct TabrixServices {
  MessagePrompter* prompter = nullptr;
  FilePicker* picker = nullptr;
  DesktopOpener* opener = nullptr;
  std::function<int()> engine;  // GenerateConfigTable: 1 success, 0 failure
  std::filesystem::path programFolder;  // where the shipped help.html lies
};

class CTabrixDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CTabrixDlg(TabrixServices services = {}, QWidget* parent = nullptr);
  ~CTabrixDlg() override;
  CTabrixDlg(const CTabrixDlg&) = delete;
  CTabrixDlg& operator=(const CTabrixDlg&) = delete;

  const DeviceTable& Table() const { return m_table; }
  int NameChain() const { return m_nameChain; }
  DeviceTableModel* Model() const { return m_model; }

  // Command handlers, by the control that runs them.
  void OnOpenFile();        // 1001
  void OnGenerate();        // 1003
  void OnInsertRow();       // 1004
  void OnDeleteSelected();  // 1006
  void OnSaveExcel();       // 1007
  void OnHelp();            // 1008
  void OnNameChain();       // 1010
  void OnSysCommand(int id);  // the about entry, 16
  void OnGridDoubleClick(const QModelIndex& index);
  void OnEditorKillFocus();  // commits the edit
  void OnEditorCancel();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void OnInitDialog();
  // Stores what the editor holds before any command looks at the table, even
  // where a button click does not take the focus from the editor.
  void CommitPendingEdit();
  void ApplyColumnWidths();
  MessagePrompter& Prompter();
  FilePicker& Picker();
  // Runs a long command off the user-interface thread; a failure that
  // escaped it is reported instead of ending the program (false then).
  bool RunLongWork(const QString& label, bool withProgress, const std::function<void()>& work);

  QIcon m_icon;
  DeviceTable m_table;
  DeviceTableModel* m_model = nullptr;
  QTableView* m_grid = nullptr;
  int m_editedRow = -1;
  int m_editedColumn = -1;
  CellEditor* m_editor = nullptr;
  bool m_editing = false;
  NetItemList m_segments;
  int m_nameChain = 1;
  QCheckBox* m_nameChainBox = nullptr;

  TabrixServices m_services;
  std::unique_ptr<MessagePrompter> m_qtPrompter;
  std::unique_ptr<FilePicker> m_qtPicker;
  std::unique_ptr<DesktopOpener> m_qtOpener;
};

}  // namespace tabrix
