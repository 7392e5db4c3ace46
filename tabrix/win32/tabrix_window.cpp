/*
 * Runs the main window from construction to its message loop. Create makes the dialog, Procedure
 * ties it to its object on WM_INITDIALOG, and Handle passes what follows on to the command
 * methods. Opening, saving, generating, inserting and deleting first commit the open cell edit, so
 * they work on what the user sees. New table contents go through m_history as one replacement,
 * after which OnHistoryChanged brings the grid, title, menus, problems and plan into line. The
 * presenters and the plan window are made in OnInitDialog, so the commands depend on it having
 * run.
 */
#include "tabrix/win32/tabrix_window.h"

#include <windowsx.h>

#include <algorithm>
#include <system_error>

#include "common/platform/file_open.h"
#include "common/platform/process.h"
#include "common/platform/utf8_text.h"
#include "common/win32/dialog_resource.h"
#include "common/win32/message_box.h"
#include "common/win32/wide_text.h"
#include "tabrix/engine/engine_run.h"
#include "tabrix/presenter/tabrix_dialog_template.h"
#include "tabrix/presenter/working_folder.h"
#include "tabrix/table/table_edits.h"
#include "tabrix/win32/control_ids.h"
#include "tabrix/win32/plan_window.h"

namespace tabrix::win32 {
namespace {

using common::win32::Wide;

// Must differ from kCallOnWindowThread and kStartEditMessage, which Handle tells apart in the same
// switch.
constexpr UINT kOfferRecoveryMessage = WM_APP + 2;
constexpr UINT_PTR kAutosaveTimer = 1;
constexpr UINT_PTR kProblemsTimer = 2;
// Problems are listed again this long after the last change: a paste of
// thousands of rows is checked once, not once per step.
constexpr UINT kProblemsDelayMs = 200;

// Pointers to the windows between constructor and destructor, not owned. Dispatch walks this list
// to find which window a message belongs to.
std::vector<TabrixWindow*>& LiveWindows() {
  static std::vector<TabrixWindow*> windows;
  return windows;
}

// Counts from 1 within the process. Together with the process id the number goes into the autosave
// place, which tells two windows of one process apart. The counter has no lock, so windows are
// constructed on one thread.
int NextWindowNumber() {
  static int count = 0;
  return ++count;
}

// The real engine hands back where it stopped and why; a stand-in only its
// verdict.
EngineRun EngineOf(const std::function<int()>& standIn) {
  if (!standIn) return [](EngineResult& result) { return RunEngine(result); };
  return [standIn](EngineResult&) { return standIn(); };
}

// The icon comes in as the lParam of WM_INITDIALOG and is only borrowed: the main window keeps
// ownership, so nothing is destroyed here. IDCANCEL covers Esc and the close box.
INT_PTR CALLBACK AboutProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
          SendMessageW(child, STM_SETICON, static_cast<WPARAM>(lParam), 0);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
      return TRUE;
  }
  return FALSE;
}

}  // namespace

// Only registers the object. There is no window, control or presenter until Create has run.
TabrixWindow::TabrixWindow(WindowServices services)
    : m_services(std::move(services)), m_windowNumber(NextWindowNumber()) {
  LiveWindows().push_back(this);
}

TabrixWindow::~TabrixWindow() {
  // After Close the handle is already dead and this is skipped. Otherwise the edit is forgotten
  // first, so that messages sent while the window is destroyed find no cell being edited and write
  // nothing into the table.
  if (m_window != nullptr && IsWindow(m_window)) {
    m_editing = {};
    DestroyWindow(m_window);
  }
  m_saver.reset();  // with the autosave, before the table goes
  // Accelerator tables and icons go after the window that uses them. The icons need DestroyIcon
  // because they were loaded without LR_SHARED.
  if (m_keys) DestroyAcceleratorTable(m_keys);
  if (m_editKeys) DestroyAcceleratorTable(m_editKeys);
  if (m_icon) DestroyIcon(m_icon);
  if (m_smallIcon) DestroyIcon(m_smallIcon);
  std::erase(LiveWindows(), this);
}

bool TabrixWindow::Create(int showCommand) {
  common::win32::DialogFrame frame;
  frame.resizable = true;
  frame.minimizeBox = true;
  // Owner data: the grid asks for the cells it draws. Clipped siblings: the
  // cell editor lies over it. The selection shows while it has the focus.
  frame.controlStyles.push_back(
      {kIdGrid, LVS_OWNERDATA | WS_CLIPSIBLINGS, LVS_SHOWSELALWAYS, 0});
  frame.controlStyles.push_back({kIdCellEditor, 0, WS_VISIBLE | WS_TABSTOP, 0});
  // WM_INITDIALOG arrives inside this call, so OnInitDialog has finished and m_window is already
  // set by the time it returns.
  m_window = common::win32::CreateTemplateDialog(GetModuleHandleW(nullptr), nullptr,
                                                 kMainDialogTemplate, frame, Procedure,
                                                 reinterpret_cast<LPARAM>(this));
  if (m_window == nullptr) return false;
  ShowWindow(m_window, showCommand);
  UpdateWindow(m_window);
  // Once the window shows: what a crash left behind is offered back.
  PostMessageW(m_window, kOfferRecoveryMessage, 0, 0);
  return true;
}

// Null before OnInitDialog and again once Close has dropped the plan window.
HWND TabrixWindow::PlanHandle() const { return m_plan ? m_plan->Handle() : nullptr; }

INT_PTR CALLBACK TabrixWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<TabrixWindow*>(lParam);
    // Stored before OnInitDialog, because that method itself causes messages, such as WM_SIZE from
    // its SetWindowPos, which must reach Handle.
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    self->m_window = window;
    self->OnInitDialog();
    return FALSE;  // the focus was set
  }
  auto* self = reinterpret_cast<TabrixWindow*>(GetWindowLongPtrW(window, DWLP_USER));
  // The dialog manager sends some messages before WM_INITDIALOG. No object is attached yet, so
  // they get the default handling.
  if (self == nullptr) return FALSE;
  return self->Handle(message, wParam, lParam);
}

INT_PTR TabrixWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      const LRESULT result = OnNotify(header);
      // A dialog procedure's return value only says whether the message was handled. The
      // notification's own answer, such as the custom draw flags, has to travel through
      // DWLP_MSGRESULT together with TRUE.
      SetWindowLongPtrW(m_window, DWLP_MSGRESULT, result);
      return TRUE;
    }
    case WM_SIZE:
      Layout();
      return TRUE;
    case WM_GETMINMAXINFO: {
      // In dialog units, so the smallest size follows the dialog's font. The result limits the
      // whole window, frame included.
      RECT smallest{0, 0, 300, 160};
      MapDialogRect(m_window, &smallest);
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      info->ptMinTrackSize = {smallest.right, smallest.bottom};
      return TRUE;
    }
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of a system command itself, so they are masked off.
      // kIdmAboutBox must therefore have those bits clear, or it would not match here.
      if ((wParam & 0xFFF0) == static_cast<WPARAM>(kIdmAboutBox)) {
        OnAbout();
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      Close();
      return TRUE;
    case WM_TIMER:
      if (wParam == kAutosaveTimer) Autosave();
      if (wParam == kProblemsTimer) RefreshProblems();
      return TRUE;
    case kCallOnWindowThread:
      WindowThread::Handle(lParam);
      return TRUE;
    case kStartEditMessage:
      SetFocus(m_grid);
      StartEdit({static_cast<int>(wParam), static_cast<int>(lParam)});
      return TRUE;
    case kOfferRecoveryMessage:
      OfferRecovery();
      return TRUE;
    case WM_DESTROY:
      // Only a window with quitWhenClosed ends the message loop; closing any other leaves the loop
      // running for the rest.
      KillTimer(m_window, kAutosaveTimer);
      KillTimer(m_window, kProblemsTimer);
      if (m_services.quitWhenClosed) PostQuitMessage(0);
      return FALSE;
  }
  return FALSE;
}

void TabrixWindow::OnInitDialog() {
  // The order below matters. m_thread comes first because the Windows prompter, picker and asker
  // are built on it, and m_work comes before the two presenters that are given it.
  m_grid = GetDlgItem(m_window, kIdGrid);
  m_editor = GetDlgItem(m_window, kIdCellEditor);
  m_thread = std::make_unique<WindowThread>(m_window);
  m_work = std::make_unique<ThreadLongWork>(
      m_window, [](MSG& message) { Dispatch(message); },
      // The label shows while the work runs; the status line is as it was after.
      [this, kept = std::u16string()](const std::u16string& label) mutable {
        if (!label.empty()) kept = common::win32::TextOf(GetDlgItem(m_window, kIdStatus));
        ShowStatus(label.empty() ? kept : label);
      },
      [this](const std::u16string& text) {
        Prompter().ShowMessage(text, u"错误提示！", MessageIcon::kStop, true);
      });
  std::error_code ec;
  // An empty folder setting means the working folder as it is now; a later change of directory
  // does not move the autosave. The error_code form yields an empty path on failure instead of
  // throwing.
  AutosavePlace autosave{m_services.autosaveFolder.empty() ? std::filesystem::current_path(ec)
                                                           : m_services.autosaveFolder,
                         common::CurrentProcessId(), m_windowNumber};
  m_saver = std::make_unique<SavePresenter>(
      m_table, SaveServices{Prompter(), Picker(), Asker(), *m_work, {}}, std::move(autosave));
  m_generator = std::make_unique<GeneratePresenter>(Prompter(), *m_work, EngineOf(m_services.engine));
  m_plan = std::make_unique<PlanWindow>(
      m_window, Picker(),
      [this](int row) {
        // The plan stays on screen after the table has changed, so a clicked device may name a row
        // that no longer exists. Such a click is ignored.
        if (row < 0 || row >= m_table.RowCount()) return;
        CommitPendingEdit();
        SetCurrentCell({row, 0}, true);
      });

  const HINSTANCE instance = GetModuleHandleW(nullptr);
  m_icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                         GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  m_smallIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXSMICON),
                                              GetSystemMetrics(SM_CYSMICON), 0));
  if (m_icon) SendMessageW(m_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
  if (m_smallIcon) SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));
  // With FALSE, GetSystemMenu gives this window its own copy of the menu, so the added entry shows
  // up in no other window.
  if (HMENU system = GetSystemMenu(m_window, FALSE)) {
    AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(system, MF_STRING, kIdmAboutBox, Wide(kAboutMenuText).c_str());
  }

  // The problems panel, the find bar and the status line, in the dialog's font.
  const HFONT font = reinterpret_cast<HFONT>(SendMessageW(m_window, WM_GETFONT, 0, 0));
  // Position and size here are placeholders; Layout gives the controls their real places.
  auto add = [&](const wchar_t* windowClass, const wchar_t* text, DWORD style, DWORD exStyle, int id) {
    HWND control = CreateWindowExW(exStyle, windowClass, text, WS_CHILD | style, 0, 0, 10, 10,
                                   m_window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   instance, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
  };
  add(L"Static", L"", WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0, kIdProblemsHeading);
  // LBS_NOTIFY is what makes the list send the selection codes OnCommand waits for.
  // LBS_NOINTEGRALHEIGHT keeps the height Layout sets instead of rounding it down to whole lines.
  m_problems = add(L"ListBox", L"",
                   WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY |
                       LBS_NOINTEGRALHEIGHT,
                   WS_EX_CLIENTEDGE, kIdProblems);
  add(L"Static", L"", WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0, kIdStatus);
  // The three find bar controls are created without WS_VISIBLE, matching m_findShown, which starts
  // false.
  add(L"Static", L"查找：", SS_LEFT | SS_CENTERIMAGE, 0, kIdFindLabel);
  add(L"Edit", L"", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, kIdFindBox);
  add(L"Button", L"下一个", WS_TABSTOP | BS_PUSHBUTTON, 0, kIdFindNext);
  SendDlgItemMessageW(m_window, kIdFindBox, EM_SETCUEBANNER, TRUE,
                      reinterpret_cast<LPARAM>(L"在所有单元格中查找，回车查找下一个"));

  ListView_SetExtendedListViewStyle(m_grid, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES |
                                                LVS_EX_DOUBLEBUFFER);
  SetWindowSubclass(m_editor, EditorProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
  SetWindowSubclass(m_grid, GridProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
  ShowWindow(m_editor, SW_HIDE);

  LoadSettings();
  BuildMenus();
  // The history is reset after the table has its columns, so that the empty table is the starting
  // point and not a step to undo.
  m_table.ResetDeviceTable(kDeviceColumnCount);
  m_history.Reset();
  for (int column = 0; column < m_table.ColumnCount(); ++column) {
    const std::wstring header = Wide(m_table.ColumnHeader(column));
    LVCOLUMNW item{};
    // LVCF_WIDTH with a zeroed cx inserts the column with no width; ApplyColumnWidths sets the
    // widths after the loop.
    item.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
    item.fmt = LVCFMT_CENTER;
    item.pszText = const_cast<wchar_t*>(header.c_str());
    item.iSubItem = column;
    ListView_InsertColumn(m_grid, column, &item);
  }
  ApplyColumnWidths();
  m_nameChain = 1;
  CheckDlgButton(m_window, kIdNameChain, BST_CHECKED);

  // The template's size leaves no room for the panel and the status line:
  // the window opens taller by them, unless a kept size says otherwise.
  RECT client{0, 0, kMainDialogTemplate.cx, kMainDialogTemplate.cy + 90};
  // Dialog units become pixels, then the frame, caption and one menu line are added, because
  // SetWindowPos takes the outer size. The adjusted left and top are negative, hence the
  // differences. RestoreLayout runs afterwards so that a kept size wins.
  MapDialogRect(m_window, &client);
  AdjustWindowRectEx(&client, static_cast<DWORD>(GetWindowLongW(m_window, GWL_STYLE)), TRUE,
                     static_cast<DWORD>(GetWindowLongW(m_window, GWL_EXSTYLE)));
  SetWindowPos(m_window, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RestoreLayout();
  ShowTable();
  UpdateTitle();
  UpdateMenuStates();
  RefreshProblems();
  ShowStatus(WorkingFolderText(std::filesystem::current_path(ec)));
  SetTimer(m_window, kAutosaveTimer, static_cast<UINT>(m_services.autosaveIntervalMs), nullptr);
  SetFocus(m_grid);
}

void TabrixWindow::OnCommand(int id, int code) {
  // The recent file entries take a run of kRecentFilesMax ids. The id kCmdRecentFirst + 2, for
  // example, opens index 2, the third entry.
  if (id >= kCmdRecentFirst && id < kCmdRecentFirst + static_cast<int>(kRecentFilesMax)) {
    OnOpenRecent(static_cast<std::size_t>(id - kCmdRecentFirst));
    return;
  }
  switch (id) {
    case IDOK: {
      // Enter: a focused button is pressed by the dialog manager itself; in
      // the find box it finds the next; on the grid it moves one row down,
      // as in a spreadsheet program, and never ends the program.
      HWND focus = GetFocus();
      if (focus == GetDlgItem(m_window, kIdFindBox)) {
        FindNext();
      } else if (focus == m_grid) {
        const GridCell below = CellBelow(CurrentCell(), m_table.RowCount());
        if (below.Valid()) SetCurrentCell(below, true);
      }
      return;
    }
    case IDCANCEL:
      // Esc in the find box only closes the find bar. With the focus elsewhere it asks to close
      // the window.
      if (m_findShown && GetFocus() == GetDlgItem(m_window, kIdFindBox)) {
        m_findShown = false;
        Layout();
        SetFocus(m_grid);
        return;
      }
      Close();
      return;
    case kIdOpenFile:
    case kCmdOpen: OnOpenFile(); return;
    case kIdGenerate: OnGenerate(); return;
    case kIdInsertRow: OnInsertRow(); return;
    case kIdDeleteSelected:
    case kCmdDeleteRows: OnDeleteSelected(); return;
    case kIdSaveExcel:
    case kCmdSaveExcel: OnSaveExcel(); return;
    case kIdHelp:
    case kCmdHelp: OnHelp(); return;
    case kIdNameChain:
      // Other notification codes from the box must not flip the setting.
      if (code == BN_CLICKED) OnNameChain();
      return;
    case kIdProblems:
      // With nothing selected LB_GETCURSEL returns LB_ERR, which is negative, and ChooseProblem
      // ignores it.
      if (code == LBN_SELCHANGE || code == LBN_DBLCLK)
        ChooseProblem(static_cast<int>(SendMessageW(m_problems, LB_GETCURSEL, 0, 0)));
      return;
    case kIdFindNext: FindNext(); return;
    case kCmdSave: OnSave(); return;
    case kCmdSaveAs: OnSaveAs(); return;
    case kCmdUndo: OnUndo(); return;
    case kCmdRedo: OnRedo(); return;
    case kCmdCopy: OnCopy(); return;
    case kCmdPaste: OnPaste(); return;
    case kCmdEditCell: OnEditCurrent(); return;
    case kCmdFind: OnFind(); return;
    case kCmdSortUp: OnSort(CurrentCell().column, true); return;
    case kCmdSortDown: OnSort(CurrentCell().column, false); return;
    case kCmdPlan: m_plan->Show(); return;
    case kCmdAbout: OnAbout(); return;
    default: return;
  }
}

// A prompter from the caller wins; otherwise one is made on first use and kept, so the reference
// stays good for the presenters that were given it. The fallback needs m_thread, so it cannot be
// asked for before OnInitDialog has made that.
MessagePrompter& TabrixWindow::Prompter() {
  if (m_services.prompter) return *m_services.prompter;
  if (!m_ownPrompter) m_ownPrompter = std::make_unique<BoxPrompter>(*m_thread);
  return *m_ownPrompter;
}

// Wraps the caller's or the Windows picker once. Saving, opening and the plan's export share this
// one wrapper, and so the same remembered folder.
FilePicker& TabrixWindow::Picker() {
  if (!m_folderPicker) {
    FilePicker* picker = m_services.picker;
    if (!picker) {
      m_ownPicker = std::make_unique<CommonDialogPicker>(*m_thread);
      picker = m_ownPicker.get();
    }
    m_folderPicker = std::make_unique<FolderRememberingPicker>(
        *picker, m_pickerFolder, [this](const std::string&) {
          // Asked from a long work's thread: the store waits for the window.
          m_thread->Call([this] { StoreFileMemory(); });
        });
  }
  return *m_folderPicker;
}

QuestionAsker& TabrixWindow::Asker() {
  if (m_services.asker) return *m_services.asker;
  if (!m_ownAsker) m_ownAsker = std::make_unique<BoxAsker>(*m_thread);
  return *m_ownAsker;
}

void TabrixWindow::OnOpenFile() {
  CommitPendingEdit();
  ShowOpened(m_saver->OpenChosen());
}

void TabrixWindow::ShowOpened(SavePresenter::OpenedTable opened) {
  // A cancelled or failed opening leaves the table, the history and the file path as they were.
  if (opened.outcome != SavePresenter::OpenedTable::kOpened) return;
  // One undoable step: the table before the import stays reachable.
  if (!SameTable(m_table, opened.table)) m_history.Replace(std::move(opened.table), u"打开文件");
  // The path is set before OnHistoryChanged, whose UpdateTitle reads it back. MarkSaved comes
  // last, since the replacement above counts as a change and the table now equals its file.
  m_saver->Opened(opened.path, opened.fingerprint);
  OnHistoryChanged(true);
  FitColumnsToContent();
  MarkSaved();
}

void TabrixWindow::OnSaveExcel() {
  CommitPendingEdit();
  if (m_saver->SaveExcel()) MarkSaved();
}

// False means nothing was marked as saved, so the table still counts as modified if it did before.
bool TabrixWindow::OnSave() {
  CommitPendingEdit();
  if (!m_saver->Save()) return false;
  MarkSaved();
  return true;
}

bool TabrixWindow::OnSaveAs() {
  CommitPendingEdit();
  if (!m_saver->SaveAs()) return false;
  MarkSaved();
  return true;
}

void TabrixWindow::MarkSaved() {
  // Comes before the title and menu updates, which read the modified state.
  m_history.MarkSaved();
  RememberFile(m_saver->FilePath());
  UpdateTitle();
  UpdateMenuStates();
}

void TabrixWindow::OnGenerate() {
  CommitPendingEdit();
  const GenerateView view = m_generator->Generate(m_table, m_segments, m_nameChain != 0);
  // When the run did not take place, the status, the problems and the plan keep what they showed
  // before.
  if (!view.ran) return;
  if (!view.status.empty()) ShowStatus(view.status);
  // Set before RefreshProblems so that the new list includes it. It lasts until the next table
  // change, when OnHistoryChanged calls TableChanged.
  m_problemsList.SetEngineFailure(view.engineFailure, view.engineFailureRows);
  RefreshProblems();
  if (view.showPlan) m_plan->GenerateFinished(m_generator->Result(), m_saver->FilePath());
}

void TabrixWindow::OnInsertRow() {
  CommitPendingEdit();
  // The row goes into a copy, which the history then takes as one undoable step. m_table is not
  // edited directly.
  DeviceTable after = m_table;
  const int row = InsertPlaceholderRow(after);
  m_history.Replace(std::move(after), u"插入一行");
  OnHistoryChanged(true);
  // Must follow OnHistoryChanged: before ShowTable has run, the grid does not know the new row.
  ListView_EnsureVisible(m_grid, row, FALSE);
}

void TabrixWindow::OnDeleteSelected() {
  CommitPendingEdit();
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  // Asks where the original removed rows at once: rows went with one stray
  // click. The step stays undoable.
  if (!ConfirmDeleteRows(Asker(), static_cast<int>(rows.size()))) return;
  DeviceTable after = m_table;
  DeleteSelectedRows(after, rows);
  // Without this check a deletion that changed nothing would leave an undo step with no effect.
  if (SameTable(m_table, after)) return;
  m_history.Replace(std::move(after), u"删除行");
  // An owner-data list keeps its selection by index, and -1 addresses every row. If rows 2 and 3
  // were deleted, the old row 4 would slide to index 2 and appear selected, ready for the next
  // delete.
  ListView_SetItemState(m_grid, -1, 0, LVIS_SELECTED);
  OnHistoryChanged(true);
}

void TabrixWindow::OnHelp() {
  CommitPendingEdit();
  std::error_code ec;
  const std::filesystem::path file =
      FindHelpFile(std::filesystem::current_path(ec), m_services.programFolder);
  if (file.empty()) return;
  DesktopOpener* opener = m_services.opener;
  if (!opener) {
    if (!m_ownOpener) m_ownOpener = std::make_unique<ShellOpener>(m_window);
    opener = m_ownOpener.get();
  }
  opener->OpenFile(file);
}

void TabrixWindow::OnNameChain() {
  CommitPendingEdit();
  // m_nameChain holds the setting and the box is drawn from it, not read back, so the two stay in
  // step.
  m_nameChain = m_nameChain ? 0 : 1;
  CheckDlgButton(m_window, kIdNameChain, m_nameChain ? BST_CHECKED : BST_UNCHECKED);
}

void TabrixWindow::OnAbout() {
  common::win32::RunTemplateDialog(GetModuleHandleW(nullptr), m_window, kAboutDialogTemplate, {},
                                   AboutProcedure, reinterpret_cast<LPARAM>(m_icon));
}

bool TabrixWindow::MayLeaveTable() {
  // Saving on the way out marks the table as saved, so the title and recent files are right even
  // if the window stays. An answer outside the three cases counts as staying.
  switch (m_saver->BeforeLeaving(m_history.IsModified())) {
    case SavePresenter::Leave::kStay: return false;
    case SavePresenter::Leave::kSavedThenGo: MarkSaved(); return true;
    case SavePresenter::Leave::kGo: return true;
  }
  return false;
}

bool TabrixWindow::MayClose() {
  CommitPendingEdit();
  // Long work keeps messages flowing through Dispatch, so a close request can arrive in the middle
  // of it. It is refused, because closing would take away the window and plan the work still
  // reports to.
  if (m_work->Busy()) return false;
  return MayLeaveTable();
}

void TabrixWindow::Close() {
  // 退出, Esc, the close box and the system menu all end here.
  if (!MayClose()) return;
  // The layout is saved while the window still exists to be measured. The autosave goes only now
  // that the user has agreed to leave. The plan window is dropped before its owner, because
  // Windows destroys owned windows along with the owner and would leave m_plan with a dead handle.
  SaveLayout();
  m_saver->RemoveAutosave();
  m_plan.reset();
  DestroyWindow(m_window);
}

void TabrixWindow::Autosave() {
  // A failure goes to the status line, since a message box from a timer would interrupt typing and
  // could return at the next tick.
  const std::u16string failure = m_saver->AutosaveTick(m_history.Revision(), m_history.IsModified());
  if (!failure.empty()) ShowStatus(failure);
}

void TabrixWindow::OfferRecovery() {
  DeviceTable recovered;
  if (!m_saver->OfferRecovery(recovered)) return;
  if (!SameTable(m_table, recovered)) m_history.Replace(std::move(recovered), u"恢复自动保存");
  OnHistoryChanged(true);
  FitColumnsToContent();
  // Still unsaved: this window's own autosave takes it over.
  Autosave();
}

// Pass true when rows may have been added, removed or replaced, so that the grid starts afresh.
// False only repaints, and the grid asks again for the cells it draws.
void TabrixWindow::OnHistoryChanged(bool wholeTable) {
  if (wholeTable) ShowTable();
  else InvalidateRect(m_grid, nullptr, FALSE);
  UpdateTitle();
  UpdateMenuStates();
  // The engine's failure spoke of the table before.
  m_problemsList.TableChanged();
  // Setting a running timer again restarts it. Changes at 0, 100 and 250 ms therefore give one
  // check at about 450 ms.
  SetTimer(m_window, kProblemsTimer, kProblemsDelayMs, nullptr);
  if (m_plan) m_plan->MarkOutOfDate();
}

void TabrixWindow::RefreshProblems() {
  // Windows timers repeat, so this makes the check run once. It also cancels a pending check when
  // the refresh was called directly.
  KillTimer(m_window, kProblemsTimer);
  m_problemsList.Refresh(m_table);
  SendMessageW(m_problems, WM_SETREDRAW, FALSE, 0);
  SendMessageW(m_problems, LB_RESETCONTENT, 0, 0);
  // The list box has no LBS_SORT, so a line's index equals its index in Entries(), which is what
  // ChooseProblem hands to Choose.
  for (const ProblemEntry& entry : m_problemsList.Entries())
    SendMessageW(m_problems, LB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(Wide(entry.text).c_str()));
  SendMessageW(m_problems, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(m_problems, nullptr, TRUE);
  common::win32::SetText(GetDlgItem(m_window, kIdProblemsHeading), m_problemsList.Heading());
  m_tints = m_problemsList.Tints();
  // Ordered by row for the grid's drawing. The stable sort keeps tints of the same row in the
  // order the problems list gave them.
  std::stable_sort(m_tints.begin(), m_tints.end(),
                   [](const ProblemTint& a, const ProblemTint& b) { return a.row < b.row; });
  InvalidateRect(m_grid, nullptr, FALSE);
  Layout();  // a panel with problems takes a share of the height
}

void TabrixWindow::ChooseProblem(int entry) {
  if (entry < 0) return;
  // Taken as a copy, because CommitPendingEdit below can change the table and with it the list the
  // choice came from.
  const ProblemChoice choice = m_problemsList.Choose(entry);
  switch (choice.kind) {
    case ProblemChoice::kCell:
      CommitPendingEdit();
      SetCurrentCell({choice.row, choice.column}, true);
      if (IsEditableCell({choice.row, choice.column})) StartEdit({choice.row, choice.column});
      break;
    case ProblemChoice::kRows:
      CommitPendingEdit();
      SelectRows(choice.rows);
      // False leaves the rows just selected alone; true would select only this one.
      SetCurrentCell({choice.row, choice.column}, false);
      break;
    case ProblemChoice::kNothing: break;
  }
}

void TabrixWindow::UpdateTitle() {
  common::win32::SetText(m_window, MainWindowTitle(m_saver->FilePath(), m_history.IsModified()));
}

void TabrixWindow::ShowStatus(const std::u16string& text) {
  common::win32::SetText(GetDlgItem(m_window, kIdStatus), text);
}

void TabrixWindow::Dispatch(MSG& message) {
  // Accelerators are tried first, then the dialog keys of the plan window, then those of the main
  // window. Each handler that takes the message also delivers it, so the loop returns at once;
  // going on would deliver it twice, and the handling may have removed a window from the list
  // being walked.
  for (TabrixWindow* window : LiveWindows()) {
    if (window->m_window == nullptr || !IsWindow(window->m_window)) continue;
    if (window->TranslateKeys(message)) return;
    if (window->m_plan && window->m_plan->IsDialogMessageFor(message)) return;
    if (IsDialogMessageW(window->m_window, &message)) return;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

int TabrixWindow::RunMessageLoop() {
  // GetMessageW returns 0 for WM_QUIT and -1 on an error, and the loop ends on both. After
  // WM_QUIT, wParam holds the code given to PostQuitMessage, which is 0 from WM_DESTROY.
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) Dispatch(message);
  return static_cast<int>(message.wParam);
}

}  // namespace tabrix::win32
