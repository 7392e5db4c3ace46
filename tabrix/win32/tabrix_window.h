// Tabrix's main window on Windows: the dialog of the main template (resource
// 102) built by the dialog manager, the grid as an owner-data report list
// view (a table of any length opens and scrolls at once), the template's
// edit box laid over a cell to edit it, the 文件/编辑/视图/帮助 menus, the
// problems panel under the grid, a find bar and a status line.
//
// It shows and wires; every rule is asked of the presenters
// (tabrix/presenter), which reach the user through the Windows boxes and
// dialogs of win32_services.h. A table with unsaved changes is offered for
// saving on every road that ends the window, and autosaved meanwhile.
// Window thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tabrix/generate/segments.h"
#include "tabrix/presenter/generate_presenter.h"
#include "tabrix/presenter/grid_editing.h"
#include "tabrix/presenter/help_file.h"
#include "tabrix/presenter/picker_folder.h"
#include "tabrix/presenter/problems_list.h"
#include "tabrix/presenter/recent_files.h"
#include "tabrix/presenter/save_presenter.h"
#include "tabrix/table/device_table.h"
#include "tabrix/table/table_history.h"
#include "tabrix/win32/win32_services.h"

namespace tabrix::win32 {

class PlanWindow;

// What the window talks to. Empty members get the Windows ones; pointers are
// not owned and must outlive the window.
struct WindowServices {
  MessagePrompter* prompter = nullptr;
  FilePicker* picker = nullptr;
  QuestionAsker* asker = nullptr;
  DesktopOpener* opener = nullptr;
  std::function<int()> engine;  // a stand-in for the configuration engine
  std::filesystem::path programFolder;   // where the shipped help.html lies
  std::filesystem::path autosaveFolder;  // empty: the working folder at start
  int autosaveIntervalMs = 5000;
  // Where size, place, column widths, recent files and the pickers' folder
  // are kept per user (HKEY_CURRENT_USER); empty: nothing is kept.
  std::wstring settingsKey = L"Software\\Tabrix\\Tabrix";
  bool quitWhenClosed = false;  // the program's window ends the message loop
};

class TabrixWindow {
 public:
  explicit TabrixWindow(WindowServices services = {});
  ~TabrixWindow();
  TabrixWindow(const TabrixWindow&) = delete;
  TabrixWindow& operator=(const TabrixWindow&) = delete;

  // Makes and shows the window; false when Windows refused.
  bool Create(int showCommand = SW_SHOW);
  HWND Handle() const { return m_window; }
  HWND PlanHandle() const;

  // Handles one message as the program's loop does (the accelerators, the
  // dialog keys of whichever of our windows it is for).
  static void Dispatch(MSG& message);
  // The program's loop, until the window asked to quit.
  static int RunMessageLoop();

 private:
  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK EditorProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR id, DWORD_PTR self);
  static LRESULT CALLBACK GridProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR id, DWORD_PTR self);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  bool TranslateKeys(MSG& message);

  void OnInitDialog();
  void OnCommand(int id, int code);
  LRESULT OnNotify(NMHDR* header);
  LRESULT OnGridCustomDraw(NMLVCUSTOMDRAW* draw);
  void Layout();
  void BuildMenus();
  void BuildFindBar();
  void UpdateRecentMenu();
  void UpdateMenuStates();

  // Commands, as the Qt window names them.
  void OnOpenFile();
  void OnGenerate();
  void OnInsertRow();
  void OnDeleteSelected();
  void OnSaveExcel();
  void OnHelp();
  void OnNameChain();
  void OnAbout();
  bool OnSave();
  bool OnSaveAs();
  void OnUndo();
  void OnRedo();
  void OnCopy();
  void OnPaste();
  void OnEditCurrent();
  void OnFind();
  void FindNext();
  void OnSort(int column, bool ascending);
  void OnOpenRecent(std::size_t index);
  void OfferRecovery();
  void Autosave();

  // The grid and its editor.
  void StartEdit(GridCell cell);
  void PlaceEditor();  // over the edited cell, wherever the grid now shows it
  bool StartEditByTyping(const std::u16string& typed, bool commandModifier);
  void CommitPendingEdit();
  void CancelEdit();
  void MoveEditor(bool down, bool backwards);
  GridCell CurrentCell() const;
  void SetCurrentCell(GridCell cell, bool selectRow);
  void SelectRows(const std::vector<int>& rows);
  std::vector<int> SelectedRows() const;
  void ShowTable();  // the grid starts afresh from the table
  void FitColumnsToContent();
  void ApplyColumnWidths();

  // After every change of the table.
  void OnHistoryChanged(bool wholeTable);
  void RefreshProblems();
  void ChooseProblem(int entry);
  void UpdateTitle();
  void ShowStatus(const std::u16string& text);
  void ShowOpened(SavePresenter::OpenedTable opened);
  void MarkSaved();
  bool MayLeaveTable();
  bool MayClose();
  void Close();

  // Between runs (per user).
  void LoadSettings();
  void RestoreLayout();
  void SaveLayout();
  void RememberFile(const std::u16string& path);
  void StoreFileMemory();

  MessagePrompter& Prompter();
  FilePicker& Picker();
  QuestionAsker& Asker();

  WindowServices m_services;
  HWND m_window = nullptr;
  HWND m_grid = nullptr;
  HWND m_editor = nullptr;
  HWND m_problems = nullptr;
  HMENU m_menu = nullptr;
  HMENU m_fileMenu = nullptr;
  HACCEL m_keys = nullptr;
  HACCEL m_editKeys = nullptr;
  HICON m_icon = nullptr;
  HICON m_smallIcon = nullptr;
  bool m_findShown = false;

  DeviceTable m_table;
  TableHistory m_history{m_table};
  NetItemList m_segments;
  int m_nameChain = 1;
  GridCell m_editing;          // valid while the editor is open
  int m_currentColumn = 1;     // the list view knows rows only
  int m_sortColumn = -1;
  bool m_sortAscending = true;
  std::wstring m_cellText;     // what the grid was last handed to draw
  ProblemsList m_problemsList;
  std::vector<ProblemTint> m_tints;  // by row
  RecentFiles m_recent;
  PickerFolder m_pickerFolder;
  int m_windowNumber = 0;

  std::unique_ptr<WindowThread> m_thread;
  std::unique_ptr<MessagePrompter> m_ownPrompter;
  std::unique_ptr<FilePicker> m_ownPicker;
  std::unique_ptr<FilePicker> m_folderPicker;
  std::unique_ptr<QuestionAsker> m_ownAsker;
  std::unique_ptr<DesktopOpener> m_ownOpener;
  std::unique_ptr<ThreadLongWork> m_work;
  std::unique_ptr<GeneratePresenter> m_generator;
  std::unique_ptr<PlanWindow> m_plan;
  std::unique_ptr<SavePresenter> m_saver;  // last: removes the autosave as it goes
};

}  // namespace tabrix::win32
