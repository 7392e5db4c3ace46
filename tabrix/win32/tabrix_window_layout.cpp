// The main window's arrangement: the template's buttons along the top (退出
// keeps to the right edge), the grid taking the space, the problems panel
// under it, the find bar and a status line; the menus and their keys; the
// size, place, column widths, recent files and the pickers' folder kept per
// user in the registry (the specified program keeps no settings; this is a
// deliberate addition).
#include <algorithm>
#include <vector>

#include "common/platform/utf8_text.h"
#include "common/win32/wide_text.h"
#include "tabrix/presenter/grid_keys.h"
#include "tabrix/presenter/tabrix_dialog_template.h"
#include "tabrix/win32/control_ids.h"
#include "tabrix/win32/plan_window.h"
#include "tabrix/win32/tabrix_window.h"

namespace tabrix::win32 {
namespace {

using common::win32::Wide;

// Finds a control's template entry by its id. An unknown id gives the first control, so the
// template must hold at least one; the reference points into the template and is not a copy.
const common::DialogControl& TemplateControl(int id) {
  for (const common::DialogControl& control : kMainDialogTemplate.controls)
    if (control.id == id) return control;
  return kMainDialogTemplate.controls.front();
}

// Owns one registry key under HKEY_CURRENT_USER for the length of a scope. Callers test it with
// operator bool before reading or writing, since an empty path or a failed open leaves m_key null.
class SettingsKey {
 public:
  // Writing creates a missing key; reading does not, so a first start finds none. The rights are
  // either read or write, so an object opened for one is not used for the other.
  SettingsKey(const std::wstring& path, bool write) {
    if (path.empty()) return;
    if (write)
      RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &m_key, nullptr);
    else
      RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &m_key);
  }
  ~SettingsKey() {
    if (m_key) RegCloseKey(m_key);
  }
  // Two copies would close the same handle twice.
  SettingsKey(const SettingsKey&) = delete;
  SettingsKey& operator=(const SettingsKey&) = delete;
  explicit operator bool() const { return m_key != nullptr; }

  // Asks for the size first, then for the data. A missing value gives an empty vector, and so does
  // one that grew between the two calls; the final resize covers one that shrank.
  std::vector<BYTE> Bytes(const wchar_t* name) const {
    DWORD size = 0;
    if (RegQueryValueExW(m_key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return {};
    std::vector<BYTE> bytes(size);
    if (RegQueryValueExW(m_key, name, nullptr, nullptr, bytes.data(), &size) != ERROR_SUCCESS) return {};
    bytes.resize(size);
    return bytes;
  }
  // Registry strings normally carry their terminating zero: "abc" is stored as 8 bytes, read as 4
  // units and trimmed to 3. An odd last byte is dropped by the division.
  std::string Text(const wchar_t* name) const {
    const std::vector<BYTE> bytes = Bytes(name);
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return common::win32::Utf8FromWide(text);
  }
  void SetBytes(const wchar_t* name, DWORD type, const void* data, std::size_t size) {
    RegSetValueExW(m_key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size));
  }
  void SetText(const wchar_t* name, const std::string& utf8) {
    const std::wstring text = common::win32::WideFromUtf8(utf8);
    // REG_SZ data counts its terminating zero, hence size() + 1.
    SetBytes(name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  }

 private:
  HKEY m_key = nullptr;
};

// Names count from one: index 0 is stored as Recent1.
std::wstring RecentValueName(std::size_t index) { return L"Recent" + std::to_wstring(index + 1); }

}  // namespace

// Works from the top down: 退出, the optional find bar, the grid, the problems heading and its
// panel, with the status line fixed to the bottom. It can be called again at any time, since
// positions are computed from the template and the client area.
void TabrixWindow::Layout() {
  // Size messages can come before the child controls exist.
  if (m_window == nullptr || m_grid == nullptr || m_problems == nullptr) return;
  RECT client;
  GetClientRect(m_window, &client);
  struct Pixels {
    int x;
    int y;
  };
  // Turns dialog units into pixels with the window's own font. Horizontal and vertical units scale
  // differently, so x and y are converted as a pair.
  auto du = [this](int x, int y) {
    RECT rect{0, 0, x, y};
    MapDialogRect(m_window, &rect);
    return Pixels{static_cast<int>(rect.right), static_cast<int>(rect.bottom)};
  };
  const auto margin = du(7, 4);
  const int width = static_cast<int>(client.right);
  const int height = static_cast<int>(client.bottom);

  // 退出 keeps its distance from the right edge; the other buttons keep the
  // template's places.
  const common::DialogControl& exitControl = TemplateControl(kIdCancel);
  // The distance from the button's left edge to the template's right edge. In a template 300 units
  // wide with the button at 240, that is 60 units, kept however wide the window grows.
  const auto exitRight = du(kMainDialogTemplate.cx - exitControl.rect.x, exitControl.rect.y);
  RECT exitRect;
  GetWindowRect(GetDlgItem(m_window, kIdCancel), &exitRect);
  // From screen to client coordinates; only the top is used afterwards, to leave the button at its
  // present height.
  MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&exitRect), 2);
  // A window narrower than the template is treated as if it had the template's width, so 退出 does
  // not slide over the buttons to its left.
  const int templateWidth = du(kMainDialogTemplate.cx, 0).x;
  SetWindowPos(GetDlgItem(m_window, kIdCancel), nullptr,
               std::max(width, templateWidth) - exitRight.x, exitRect.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

  const common::DialogControl& gridControl = TemplateControl(kIdGrid);
  int top = du(0, gridControl.rect.y).y;
  const int left = margin.x;
  // The lower limit keeps the width positive in a very narrow window.
  const int inner = std::max(width - 2 * margin.x, 10);
  const int line = du(0, 12).y;
  const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;

  const int findShow = m_findShown ? SW_SHOW : SW_HIDE;
  for (int id : {kIdFindLabel, kIdFindBox, kIdFindNext}) ShowWindow(GetDlgItem(m_window, id), findShow);
  if (m_findShown) {
    const auto label = du(24, 0);
    const auto button = du(40, 0);
    SetWindowPos(GetDlgItem(m_window, kIdFindLabel), nullptr, left, top, label.x, line, flags);
    SetWindowPos(GetDlgItem(m_window, kIdFindBox), nullptr, left + label.x, top,
                 std::max(inner - label.x - button.x - margin.x, 20), line, flags);
    SetWindowPos(GetDlgItem(m_window, kIdFindNext), nullptr, left + inner - button.x, top, button.x,
                 line, flags);
    // Everything below moves down by the find bar's height and gap, so the bar's space is taken
    // from what the grid and panel share.
    top += line + margin.y;
  }

  const int statusHeight = du(0, 10).y;
  const int headingHeight = du(0, 10).y;
  const int bottom = height - margin.y - statusHeight;
  // What is left for the grid and the panel together, after the heading, the gap between them and
  // the status line.
  const int available = std::max(bottom - top - headingHeight - margin.y, 20);
  // A grown window's extra height goes to the grid while the panel has
  // nothing to list; a panel listing problems grows with it.
  const HeightShare share = ShareOfExtraHeight(static_cast<int>(m_problemsList.Entries().size()));
  const int basePanel = du(0, 50).y;
  const int baseGrid = du(0, gridControl.rect.cy).y;
  int panel = basePanel;
  const int extra = available - basePanel - baseGrid;
  // Divides only the height beyond the template's. If the shares were 2 for the grid and 1 for the
  // panel, 90 extra pixels would give the panel 30. The test on the sum prevents a division by
  // zero.
  if (extra > 0 && share.grid + share.panel > 0) panel += extra * share.panel / (share.grid + share.panel);
  // In a low window the panel gives way: it gets at most half of the height, and the grid takes
  // the rest.
  panel = std::min(panel, available / 2);
  const int gridHeight = available - panel;
  SetWindowPos(m_grid, nullptr, left, top, inner, gridHeight, flags);
  top += gridHeight + margin.y;
  SetWindowPos(GetDlgItem(m_window, kIdProblemsHeading), nullptr, left, top, inner, headingHeight, flags);
  top += headingHeight;
  SetWindowPos(m_problems, nullptr, left, top, inner, panel, flags);
  SetWindowPos(GetDlgItem(m_window, kIdStatus), nullptr, left, bottom, inner, statusHeight, flags);
  // An open editor stays over its cell.
  PlaceEditor();
  InvalidateRect(m_window, nullptr, TRUE);
}

// Builds the menu bar and both accelerator tables. The key names after the tab in the menu texts
// are display only; the keys work through the table below, except Del, which OnNotify handles for
// the grid. A changed shortcut therefore needs changing in both places.
void TabrixWindow::BuildMenus() {
  m_menu = CreateMenu();
  m_fileMenu = CreatePopupMenu();
  // Once appended to the bar, the popups belong to it and are destroyed with it. Only the file
  // menu's handle is kept, for UpdateRecentMenu.
  HMENU edit = CreatePopupMenu();
  HMENU view = CreatePopupMenu();
  HMENU help = CreatePopupMenu();
  AppendMenuW(m_fileMenu, MF_STRING, kCmdOpen, L"打开文件…\tCtrl+O");
  AppendMenuW(m_fileMenu, MF_STRING, kCmdSave, L"保存\tCtrl+S");
  AppendMenuW(m_fileMenu, MF_STRING, kCmdSaveAs, L"另存为…\tCtrl+Shift+S");
  AppendMenuW(m_fileMenu, MF_STRING, kCmdSaveExcel, L"保存Excel…");
  AppendMenuW(m_fileMenu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(m_fileMenu, MF_STRING, IDCANCEL, L"退出");
  AppendMenuW(edit, MF_STRING, kCmdUndo, L"撤销\tCtrl+Z");
  AppendMenuW(edit, MF_STRING, kCmdRedo, L"重做\tCtrl+Y");
  AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(edit, MF_STRING, kCmdCopy, L"复制\tCtrl+C");
  AppendMenuW(edit, MF_STRING, kCmdPaste, L"粘贴\tCtrl+V");
  AppendMenuW(edit, MF_STRING, kCmdEditCell, L"编辑单元格\tF2");
  AppendMenuW(edit, MF_STRING, kCmdDeleteRows, L"删除选中行…\tDel");
  AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(edit, MF_STRING, kCmdFind, L"查找…\tCtrl+F");
  AppendMenuW(edit, MF_STRING, kCmdSortUp, L"按当前列升序排序");
  AppendMenuW(edit, MF_STRING, kCmdSortDown, L"按当前列降序排序");
  AppendMenuW(view, MF_STRING, kCmdPlan, (Wide(kPlanWindowTitle) + L"\tCtrl+M").c_str());
  AppendMenuW(help, MF_STRING, kCmdHelp, L"帮助\tF1");
  AppendMenuW(help, MF_STRING, kCmdAbout, Wide(kAboutMenuText).c_str());
  AppendMenuW(m_menu, MF_POPUP, reinterpret_cast<UINT_PTR>(m_fileMenu), L"文件(&F)");
  AppendMenuW(m_menu, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), L"编辑(&E)");
  AppendMenuW(m_menu, MF_POPUP, reinterpret_cast<UINT_PTR>(view), L"视图(&V)");
  AppendMenuW(m_menu, MF_POPUP, reinterpret_cast<UINT_PTR>(help), L"帮助(&H)");
  SetMenu(m_window, m_menu);

  ACCEL keys[] = {
      {FVIRTKEY | FCONTROL, 'O', kCmdOpen},
      {FVIRTKEY | FCONTROL, 'S', kCmdSave},
      {FVIRTKEY | FCONTROL | FSHIFT, 'S', kCmdSaveAs},
      {FVIRTKEY | FCONTROL, 'F', kCmdFind},
      {FVIRTKEY | FCONTROL, 'M', kCmdPlan},
      {FVIRTKEY, VK_F1, kCmdHelp},
      // The ones an edit box has for itself come last (see TranslateKeys).
      {FVIRTKEY | FCONTROL, 'Z', kCmdUndo},
      {FVIRTKEY | FCONTROL, 'Y', kCmdRedo},
      {FVIRTKEY | FCONTROL, 'C', kCmdCopy},
      {FVIRTKEY | FCONTROL, 'V', kCmdPaste},
      {FVIRTKEY, VK_F2, kCmdEditCell},
  };
  m_keys = CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));
  // Takes just the first six entries, from Ctrl+O to F1. A key added to or removed from that group
  // changes this number, otherwise an edit box would lose a key of its own or the window one of
  // its shortcuts.
  m_editKeys = CreateAcceleratorTableW(keys, 6);
  UpdateRecentMenu();
}

// Called for a message before it is dispatched; true means that a command was sent and the message
// is used up.
bool TabrixWindow::TranslateKeys(MSG& message) {
  if (message.message < WM_KEYFIRST || message.message > WM_KEYLAST) return false;
  // Keys for other top-level windows, such as an open dialog, are left alone.
  if (message.hwnd != m_window && !IsChild(m_window, message.hwnd)) return false;
  // In an edit box, its own undo, copy and paste; the window's in the grid.
  wchar_t name[16] = {};
  GetClassNameW(message.hwnd, name, 16);
  // The window class decides which table applies, so Ctrl+Z in a text box undoes typing there,
  // while in the grid it runs the table's undo.
  const bool inEdit = lstrcmpiW(name, L"Edit") == 0;
  return TranslateAcceleratorW(m_window, inEdit ? m_editKeys : m_keys, &message) != 0;
}

// Reflects what the history can do now, so it has to run again after the history changes.
void TabrixWindow::UpdateMenuStates() {
  if (m_menu == nullptr) return;
  EnableMenuItem(m_menu, kCmdUndo, MF_BYCOMMAND | (m_history.CanUndo() ? MF_ENABLED : MF_GRAYED));
  EnableMenuItem(m_menu, kCmdRedo, MF_BYCOMMAND | (m_history.CanRedo() ? MF_ENABLED : MF_GRAYED));
}

// Removes the old entries and builds them anew from m_recent. Entry i has the command
// kCmdRecentFirst + i, the same index that OnOpenRecent uses in the list. Deleting an entry that
// is not there simply fails.
void TabrixWindow::UpdateRecentMenu() {
  if (m_fileMenu == nullptr) return;
  // Entries and their separator stand above 退出.
  for (std::size_t i = 0; i < kRecentFilesMax; ++i)
    DeleteMenu(m_fileMenu, kCmdRecentFirst + static_cast<UINT>(i), MF_BYCOMMAND);
  // With the recent entries gone, 6 items remain if no recent separator was added before and 7 if
  // one was. Adding a fixed item to the file menu shifts both this count and position 5 below.
  const int separators = GetMenuItemCount(m_fileMenu);
  // Items: 打开, 保存, 另存为, 保存Excel, [sep], [recent sep?], 退出.
  if (separators == 7) DeleteMenu(m_fileMenu, 5, MF_BYPOSITION);
  const std::vector<std::string>& items = m_recent.Items();
  if (items.empty()) return;
  // Position 5 is where 退出 stands at this point; each insertion pushes it further down.
  UINT position = 5;
  InsertMenuW(m_fileMenu, position++, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
  for (std::size_t i = 0; i < items.size(); ++i)
    InsertMenuW(m_fileMenu, position++, MF_BYPOSITION | MF_STRING, kCmdRecentFirst + static_cast<UINT>(i),
                Wide(RecentFileLabel(i, items[i])).c_str());
}

void TabrixWindow::OnOpenRecent(std::size_t index) {
  if (index >= m_recent.Items().size()) return;
  // The list may change while the file is read: its own entry's file.
  const std::string path = m_recent.Items()[index];
  // Stored before MayLeaveTable is asked, so that the text still in the editor counts as part of
  // the table being left.
  CommitPendingEdit();
  if (!MayLeaveTable()) return;
  SavePresenter::OpenedTable opened = m_saver->OpenRecent(common::FromUtf8(path));
  if (opened.outcome == SavePresenter::OpenedTable::kNotOpened) {
    // A file that did not open leaves the list, and both the registry and the menu follow at once;
    // the table on screen stays as it was.
    m_recent.Remove(path);
    StoreFileMemory();
    UpdateRecentMenu();
    return;
  }
  ShowOpened(std::move(opened));
}

// List, registry and menu are updated in that order, because the later two are written from
// m_recent. An empty path is ignored.
void TabrixWindow::RememberFile(const std::u16string& path) {
  if (path.empty()) return;
  m_recent.Add(common::ToUtf8(path));
  StoreFileMemory();
  UpdateRecentMenu();
}

// Without a stored key the recent files and the picker folder keep their initial state. Missing
// single values arrive as empty strings.
void TabrixWindow::LoadSettings() {
  SettingsKey key(m_services.settingsKey, false);
  if (!key) return;
  std::vector<std::string> stored;
  for (std::size_t i = 0; i < kRecentFilesMax; ++i) stored.push_back(key.Text(RecentValueName(i).c_str()));
  m_recent = RecentFiles(stored);
  m_pickerFolder = PickerFolder(key.Text(L"PickerFolder"));
}

void TabrixWindow::StoreFileMemory() {
  SettingsKey key(m_services.settingsKey, true);
  if (!key) return;
  const std::vector<std::string>& items = m_recent.Items();
  // Every slot is written, the unused ones as empty text. Otherwise an entry that was removed or
  // moved up would come back from its old slot at the next start.
  for (std::size_t i = 0; i < kRecentFilesMax; ++i)
    key.SetText(RecentValueName(i).c_str(), i < items.size() ? items[i] : std::string());
  key.SetText(L"PickerFolder", m_pickerFolder.Last());
}

void TabrixWindow::RestoreLayout() {
  SettingsKey key(m_services.settingsKey, false);
  if (!key) return;
  const std::vector<BYTE> placement = key.Bytes(L"Placement");
  // The bytes are copied straight into the structure, so a value of any other size is passed over.
  if (placement.size() == sizeof(WINDOWPLACEMENT)) {
    WINDOWPLACEMENT kept;
    std::copy(placement.begin(), placement.end(), reinterpret_cast<BYTE*>(&kept));
    kept.length = sizeof(kept);
    // Never minimised, and never off every screen after a monitor went.
    if (kept.showCmd == SW_SHOWMINIMIZED) kept.showCmd = SW_SHOWNORMAL;
    // Null means that the rectangle touches no monitor now connected; the window then keeps its
    // present place.
    if (MonitorFromRect(&kept.rcNormalPosition, MONITOR_DEFAULTTONULL) != nullptr) {
      // SW_HIDE sets the place and size without making the window appear yet.
      kept.showCmd = SW_HIDE;
      SetWindowPlacement(m_window, &kept);
    }
  }
  const std::vector<BYTE> widths = key.Bytes(L"ColumnWidths");
  const int count = static_cast<int>(widths.size() / sizeof(int));
  // Stops at the shorter of the stored widths and the present columns, so a table with a different
  // number of columns is handled. Bytes short of a whole int at the end are ignored.
  for (int column = 0; column < count && column < m_table.ColumnCount(); ++column) {
    int width = 0;
    std::copy_n(widths.begin() + column * static_cast<int>(sizeof(int)), sizeof(int),
                reinterpret_cast<BYTE*>(&width));
    if (width > 0) ListView_SetColumnWidth(m_grid, column, width);
  }
}

// Writes the two values RestoreLayout reads back. Both are raw memory images, so a change in their
// layout here must be matched there.
void TabrixWindow::SaveLayout() {
  SettingsKey key(m_services.settingsKey, true);
  if (!key) return;
  WINDOWPLACEMENT placement{};
  // GetWindowPlacement needs the length filled in beforehand. The structure includes the normal
  // rectangle even while the window is maximised.
  placement.length = sizeof(placement);
  if (GetWindowPlacement(m_window, &placement))
    key.SetBytes(L"Placement", REG_BINARY, &placement, sizeof(placement));
  // One int per column in table order, as shown now in pixels; the position in the array is the
  // only link to the column.
  std::vector<int> widths;
  for (int column = 0; column < m_table.ColumnCount(); ++column)
    widths.push_back(ListView_GetColumnWidth(m_grid, column));
  key.SetBytes(L"ColumnWidths", REG_BINARY, widths.data(), widths.size() * sizeof(int));
}

}  // namespace tabrix::win32
