// The grid's editing habits: the cell editor laid over a cell and its keys,
// typing to start an edit, undo and redo, copy and paste of tab-separated
// blocks as spreadsheet programs exchange them, find, sort, the Delete key,
// and the grid as an owner-data list view drawing the table's cells.
#include <windowsx.h>

#include <algorithm>

#include "common/win32/wide_text.h"
#include "tabrix/presenter/grid_keys.h"
#include "tabrix/presenter/tabrix_dialog_template.h"
#include "tabrix/table/table_edits.h"
#include "tabrix/win32/control_ids.h"
#include "tabrix/win32/plan_window.h"
#include "tabrix/win32/tabrix_window.h"

namespace tabrix::win32 {
namespace {

using common::win32::FromWide;
using common::win32::Wide;

constexpr COLORREF kFaultTint = RGB(255, 205, 205);
constexpr COLORREF kWarningTint = RGB(255, 240, 190);

// GetKeyState gives a negative value while a key is down, as of the message now being handled.
// GridProcedure passes the result on so that a shortcut's letter can be told from typed text.
bool CommandModifierHeld() {
  return GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0 || GetKeyState(VK_LWIN) < 0 ||
         GetKeyState(VK_RWIN) < 0;
}

// Empty text stands for every failure: clipboard held by another program, no Unicode text, or a
// lock that fails. The handle from GetClipboardData belongs to the clipboard, so it is unlocked
// but not freed, and its text is copied out before the clipboard closes.
std::u16string ClipboardText(HWND owner) {
  std::u16string text;
  if (!OpenClipboard(owner)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = FromWide(units);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// Returns true only once the clipboard has taken the block. EmptyClipboard must come before
// SetClipboardData, as it makes this window the clipboard's owner.
bool SetClipboardText(HWND owner, const std::u16string& text) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  bool placed = false;
  // Room for the terminating zero is included: three UTF-16 units need (3 + 1) * 2 = 8 bytes.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* units = GlobalLock(data)) {
      std::copy(text.begin(), text.end(), static_cast<char16_t*>(units));
      static_cast<char16_t*>(units)[text.size()] = 0;
      GlobalUnlock(data);
      placed = SetClipboardData(CF_UNICODETEXT, data) != nullptr;
    }
    // After a successful SetClipboardData the system owns the memory and it must not be freed
    // here; in the other cases it is still ours.
    if (!placed) GlobalFree(data);
  }
  CloseClipboard();
  return placed;
}

}  // namespace

// Subclass procedure of the cell editor; data carries the window object. Whether a key is taken
// depends on m_editing, which is valid just while the editor lies over a cell.
LRESULT CALLBACK TabrixWindow::EditorProcedure(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<TabrixWindow*>(data);
  const bool editing = self->m_editing.Valid();
  switch (message) {
    case WM_GETDLGCODE:
      // While editing, Enter, Tab and Esc belong to the editor, not the dialog.
      if (editing) return DefSubclassProc(window, message, wParam, lParam) | DLGC_WANTALLKEYS;
      break;
    case WM_KEYDOWN:
      if (!editing) break;
      if (wParam == VK_RETURN) {
        self->MoveEditor(true, false);
        return 0;
      }
      if (wParam == VK_TAB) {
        // Shift is read at the moment of the Tab key and turns the direction round.
        self->MoveEditor(false, GetKeyState(VK_SHIFT) < 0);
        return 0;
      }
      if (wParam == VK_ESCAPE) {
        self->CancelEdit();
        return 0;
      }
      break;
    case WM_CHAR:
      // The character message for Enter, Tab or Esc follows the key that was already handled
      // above. By then m_editing may be clear again, so this test does not depend on it.
      if (wParam == L'\r' || wParam == L'\t' || wParam == 27) return 0;  // no beep
      break;
    case WM_KILLFOCUS:
      // Losing the focus stores the edit. MoveEditor and CancelEdit move the focus themselves, but
      // both clear m_editing first, so this call then finds nothing to store.
      self->CommitPendingEdit();
      break;
    case WM_NCDESTROY:
      // The subclass has to be gone before the window is; the message itself still goes on to
      // DefSubclassProc below.
      RemoveWindowSubclass(window, EditorProcedure, 1);
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK TabrixWindow::GridProcedure(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<TabrixWindow*>(data);
  // Keeps the first half of a surrogate pair between two WM_CHAR messages; zero means none is
  // waiting.
  static thread_local char16_t highSurrogate = 0;
  switch (message) {
    case WM_CHAR: {
      // Typing on a cell starts editing it with what was typed (Chinese
      // comes from the input method as characters, a pair for some).
      const auto unit = static_cast<char16_t>(wParam);
      // U+20000 arrives as 0xD840 and then 0xDC00. The first unit is only remembered here; the
      // second falls through, and both are handed to StartEditByTyping as one string.
      if (unit >= 0xD800 && unit < 0xDC00) {
        highSurrogate = unit;
        return 0;
      }
      std::u16string typed;
      if (unit >= 0xDC00 && unit < 0xE000 && highSurrogate != 0) typed.push_back(highSurrogate);
      // Cleared after every unit that is not a high surrogate, so an unfinished pair cannot join a
      // later character.
      highSurrogate = 0;
      typed.push_back(unit);
      // When no edit starts, printable characters are still swallowed below, while control
      // characters below 0x20 go on to the list view.
      if (self->StartEditByTyping(typed, CommandModifierHeld())) return 0;
      if (wParam >= 0x20) return 0;  // no incremental search of the first column
      break;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_MOUSEWHEEL:
      // The edit is stored before its cell moves away under the editor.
      self->CommitPendingEdit();
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, GridProcedure, 1);
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

// Handles notifications from the grid alone. The list view holds no cell text and knows only rows,
// so this is where it gets its text from m_table and where m_currentColumn, the column half of the
// current cell, follows mouse and arrow keys.
LRESULT TabrixWindow::OnNotify(NMHDR* header) {
  if (header->hwndFrom != m_grid) return 0;
  switch (header->code) {
    case LVN_GETDISPINFOW: {
      LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(header)->item;
      if ((item.mask & LVIF_TEXT) != 0 && item.pszText != nullptr && item.cchTextMax > 0) {
        std::u16string_view text;
        // A request outside the table leaves text empty, and the cell is drawn blank.
        if (item.iItem >= 0 && item.iItem < m_table.RowCount() && item.iSubItem >= 0 &&
            item.iSubItem < m_table.ColumnCount())
          text = m_table.CellText(item.iItem, item.iSubItem);
        // cchTextMax counts the terminating zero too: a buffer of 260 takes at most 259 units, and
        // longer text is cut for display only.
        const std::size_t count = std::min<std::size_t>(text.size(), static_cast<std::size_t>(item.cchTextMax - 1));
        std::copy_n(text.data(), count, reinterpret_cast<char16_t*>(item.pszText));
        item.pszText[count] = 0;
      }
      return 0;
    }
    case NM_CLICK:
    case NM_DBLCLK: {
      auto* activate = reinterpret_cast<NMITEMACTIVATE*>(header);
      LVHITTESTINFO hit{};
      hit.pt = activate->ptAction;
      // The hit test supplies the column as well as the row. A click below the last row gives
      // iItem -1 and changes nothing.
      ListView_SubItemHitTest(m_grid, &hit);
      if (hit.iItem < 0) return 0;
      m_currentColumn = std::max(hit.iSubItem, 0);
      InvalidateRect(m_grid, nullptr, FALSE);
      if (header->code == NM_DBLCLK) {
        CommitPendingEdit();
        // Once the list view is done with the click: it takes the focus
        // back as it ends, which would close the editor at once.
        PostMessageW(m_window, kStartEditMessage, static_cast<WPARAM>(hit.iItem),
                     static_cast<LPARAM>(hit.iSubItem));
      }
      return 0;
    }
    case LVN_KEYDOWN: {
      const WORD key = reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey;
      if (key == VK_DELETE) OnDeleteSelected();
      if (key == VK_LEFT && m_currentColumn > 0) --m_currentColumn;
      // Stops at the last column: with 5 columns the index goes no higher than 4.
      if (key == VK_RIGHT && m_currentColumn + 1 < m_table.ColumnCount()) ++m_currentColumn;
      if (key == VK_LEFT || key == VK_RIGHT) InvalidateRect(m_grid, nullptr, FALSE);
      return 0;
    }
    case LVN_COLUMNCLICK: {
      // A header click sorts by that column; clicking it again turns the order.
      const int column = reinterpret_cast<NMLISTVIEW*>(header)->iSubItem;
      if (!IsSortableColumn(column)) return 0;
      // A first click on column 2 sorts ascending, a second descending, and a click on column 3
      // starts ascending again. OnSort does not touch m_sortColumn, so only header clicks count
      // for this toggle.
      m_sortAscending = column == m_sortColumn ? !m_sortAscending : true;
      m_sortColumn = column;
      OnSort(column, m_sortAscending);
      return 0;
    }
    case NM_CUSTOMDRAW:
      return OnGridCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
  }
  return 0;
}

// The list view asks in stages, and each stage must request the next: the whole grid, then the
// item, then the subitem, where the colour is set. CDRF_NEWFONT makes it use the changed colours.
LRESULT TabrixWindow::OnGridCustomDraw(NMLVCUSTOMDRAW* draw) {
  switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      const int row = static_cast<int>(draw->nmcd.dwItemSpec);
      const int column = draw->iSubItem;
      // Set afresh for each subitem, so that the tint of one cell does not carry over to the next.
      draw->clrTextBk = CLR_DEFAULT;
      // The binary search relies on m_tints being sorted by row. With tints on rows 1, 3, 3 and 7,
      // drawing row 3 starts at the second entry and stops on reaching 7.
      const auto first = std::lower_bound(m_tints.begin(), m_tints.end(), row,
                                          [](const ProblemTint& tint, int r) { return tint.row < r; });
      for (auto it = first; it != m_tints.end() && it->row == row; ++it) {
        // A negative column tints the whole row. The first match wins, so the order of tints
        // within a row decides which colour shows.
        if (it->column == column || it->column < 0) {
          draw->clrTextBk = it->fault ? kFaultTint : kWarningTint;
          break;
        }
      }
      return CDRF_NEWFONT;
    }
  }
  return CDRF_DODEFAULT;
}

// The row comes from the list view's focus and the column from m_currentColumn. Without a focused
// row inside the table the result is a default GridCell, so callers that need a cell test Valid()
// first.
GridCell TabrixWindow::CurrentCell() const {
  const int row = ListView_GetNextItem(m_grid, -1, LVNI_FOCUSED);
  if (row < 0 || row >= m_table.RowCount()) return {};
  return {row, m_currentColumn};
}

// Moves the focus, selection mark and current column together, so that CurrentCell gives this cell
// back. Invalid cells and rows past the end are ignored. With selectRow false the selection stays,
// which OnPaste needs after selecting the pasted rows.
void TabrixWindow::SetCurrentCell(GridCell cell, bool selectRow) {
  if (!cell.Valid() || cell.row >= m_table.RowCount()) return;
  if (selectRow) {
    // Index -1 addresses all items, so this clears the old selection in one call.
    ListView_SetItemState(m_grid, -1, 0, LVIS_SELECTED);
    ListView_SetItemState(m_grid, cell.row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  } else {
    ListView_SetItemState(m_grid, cell.row, LVIS_FOCUSED, LVIS_FOCUSED);
  }
  ListView_SetSelectionMark(m_grid, cell.row);
  m_currentColumn = cell.column;
  ListView_EnsureVisible(m_grid, cell.row, FALSE);
  InvalidateRect(m_grid, nullptr, FALSE);
}

// Replaces the selection without moving the focus; rows outside the table are skipped.
void TabrixWindow::SelectRows(const std::vector<int>& rows) {
  ListView_SetItemState(m_grid, -1, 0, LVIS_SELECTED);
  for (int row : rows)
    if (row >= 0 && row < m_table.RowCount()) ListView_SetItemState(m_grid, row, LVIS_SELECTED, LVIS_SELECTED);
}

// The search runs forward from the row last found, so the rows come out in ascending order.
std::vector<int> TabrixWindow::SelectedRows() const {
  std::vector<int> rows;
  for (int row = ListView_GetNextItem(m_grid, -1, LVNI_SELECTED); row >= 0;
       row = ListView_GetNextItem(m_grid, row, LVNI_SELECTED))
    if (row < m_table.RowCount()) rows.push_back(row);
  return rows;
}

// The list view is told just the row count and asks for text through LVN_GETDISPINFOW as it
// paints. LVSICF_NOSCROLL keeps the scroll position when the count changes.
void TabrixWindow::ShowTable() {
  ListView_SetItemCountEx(m_grid, m_table.RowCount(), LVSICF_NOSCROLL);
  InvalidateRect(m_grid, nullptr, FALSE);
}

// An edit still open must be stored before this call, because m_editing and the editor's text are
// overwritten.
void TabrixWindow::StartEdit(GridCell cell) {
  if (!IsEditableCell(cell) || cell.row >= m_table.RowCount() || cell.column >= m_table.ColumnCount())
    return;
  // Scrolling comes first, as PlaceEditor takes the cell's rectangle from where it lies on screen
  // now.
  ListView_EnsureVisible(m_grid, cell.row, FALSE);
  // Has to be set before PlaceEditor, which does nothing without a valid cell, and before the
  // editor gets the focus and its keys.
  m_editing = cell;
  m_currentColumn = cell.column;
  common::win32::SetText(m_editor, m_table.CellText(cell.row, cell.column));
  PlaceEditor();
  SetFocus(m_editor);
  const int end = GetWindowTextLengthW(m_editor);
  SendMessageW(m_editor, EM_SETSEL, end, end);
}

void TabrixWindow::PlaceEditor() {
  if (!m_editing.Valid()) return;
  RECT rect{};
  // The first column's bounds are the whole row's; its label is the cell.
  ListView_GetSubItemRect(m_grid, m_editing.row, m_editing.column,
                          m_editing.column == 0 ? LVIR_LABEL : LVIR_BOUNDS, &rect);
  // A RECT is passed as its two corner points, turning grid coordinates into those of the main
  // window.
  MapWindowPoints(m_grid, m_window, reinterpret_cast<POINT*>(&rect), 2);
  SetWindowPos(m_editor, HWND_TOP, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_SHOWWINDOW);
}

// Returns true only if the editor is open with the typed text in it; GridProcedure then consumes
// the character.
bool TabrixWindow::StartEditByTyping(const std::u16string& typed, bool commandModifier) {
  if (m_editing.Valid()) return false;
  const GridCell current = CurrentCell();
  if (!current.Valid() || !TypingStartsEdit(current.column, typed, commandModifier)) return false;
  StartEdit(current);
  // StartEdit may refuse the cell without saying so; m_editing tells whether it did.
  if (!m_editing.Valid()) return false;
  // What was typed replaces the cell's text, as in a spreadsheet program;
  // Esc still gives the old text back.
  common::win32::SetText(m_editor, typed);
  const int end = GetWindowTextLengthW(m_editor);
  SendMessageW(m_editor, EM_SETSEL, end, end);
  return true;
}

void TabrixWindow::CommitPendingEdit() {
  if (!m_editing.Valid()) return;
  // The cell is copied and m_editing cleared before anything else happens, so a focus loss caused
  // by hiding the editor finds no open edit and cannot store the text twice.
  const GridCell cell = m_editing;
  m_editing = {};
  ShowWindow(m_editor, SW_HIDE);
  // No check, no trimming: the generate command judges the text.
  if (cell.column == kColumnRowNumber) return;
  // Only when SetCell reports true is the row redrawn and the rest of the window told; false
  // passed on means that one cell changed, not the whole table.
  if (m_history.SetCell(cell.row, cell.column, common::win32::TextOf(m_editor), u"编辑单元格")) {
    ListView_RedrawItems(m_grid, cell.row, cell.row);
    OnHistoryChanged(false);
  }
}

void TabrixWindow::CancelEdit() {
  if (!m_editing.Valid()) return;
  // Must come before SetFocus: the editor's WM_KILLFOCUS would otherwise commit the very text
  // being given up.
  m_editing = {};
  ShowWindow(m_editor, SW_HIDE);
  SetFocus(m_grid);
}

// Enter (one row down) ends the edit where a spreadsheet program would;
// Tab and Shift+Tab go on editing the next or previous data cell, across row
// ends.
void TabrixWindow::MoveEditor(bool down, bool backwards) {
  // Remembered first, because CommitPendingEdit clears m_editing and the next cell is worked out
  // from this one.
  const GridCell edited = m_editing;
  CommitPendingEdit();
  SetFocus(m_grid);
  if (down) {
    const GridCell below = CellBelow(edited, m_table.RowCount());
    if (below.Valid()) SetCurrentCell(below, true);
    return;
  }
  const TabStep step = CellAfterTab(edited, backwards, m_table.RowCount());
  SetCurrentCell(step.cell, true);
  // Without step.edit the current cell still moves, but no editor opens.
  if (step.edit) StartEdit(step.cell);
}

void TabrixWindow::OnEditCurrent() {
  if (m_editing.Valid()) return;
  const GridCell current = CurrentCell();
  if (!current.Valid()) return;
  // The cell to edit may differ from the current one, so the current cell is moved along before
  // the editor opens.
  const GridCell cell = CellToEdit(current);
  SetCurrentCell(cell, true);
  StartEdit(cell);
}

void TabrixWindow::OnUndo() {
  // An open edit is stored first and so becomes the step that is undone.
  CommitPendingEdit();
  if (!m_history.CanUndo()) return;
  // Label and extent are read before Undo, since afterwards they would describe the next step in
  // the history.
  const std::u16string label = m_history.UndoLabel();
  const bool whole = m_history.UndoIsWholeTable();
  if (!m_history.Undo()) return;
  OnHistoryChanged(whole);
  ShowStatus(UndoneStatus(label));
}

void TabrixWindow::OnRedo() {
  CommitPendingEdit();
  // Asked only after the pending edit is stored, as that edit can itself change the history.
  if (!m_history.CanRedo()) return;
  const std::u16string label = m_history.RedoLabel();
  const bool whole = m_history.RedoIsWholeTable();
  if (!m_history.Redo()) return;
  OnHistoryChanged(whole);
  ShowStatus(RedoneStatus(label));
}

void TabrixWindow::OnCopy() {
  CommitPendingEdit();
  const TextBlock block = CopiedBlock(m_table, SelectedRows(), CurrentCell());
  // With nothing to copy, the clipboard keeps what it had.
  if (block.empty()) return;
  SetClipboardText(m_window, FormatTabText(block));
  ShowStatus(CopiedStatus(static_cast<int>(block.size())));
}

void TabrixWindow::OnPaste() {
  CommitPendingEdit();
  const TextBlock block = ParseTabText(ClipboardText(m_window));
  if (block.empty()) return;
  const PasteSpot spot = PasteSpotAt(CurrentCell(), m_table.RowCount());
  const int rows = static_cast<int>(block.size());
  // The paste is made on a copy and handed to the history as one step, so a single undo takes back
  // the whole block. If no cell differs, no step is recorded.
  DeviceTable after = m_table;
  const int leftOut = PasteBlock(after, spot.origin.row, spot.origin.column, block);
  if (!SameTable(m_table, after)) {
    m_history.Replace(std::move(after), u"粘贴");
    OnHistoryChanged(true);
  }
  const int lastRow = LastPastedRow(spot.origin, rows, m_table.RowCount());
  std::vector<int> pasted;
  for (int row = spot.origin.row; row <= lastRow; ++row) pasted.push_back(row);
  SelectRows(pasted);
  // Passing false keeps the pasted rows selected while the focus moves to the paste's current
  // cell.
  SetCurrentCell(spot.current, false);
  ShowStatus(PastedStatus(rows, leftOut));
}

void TabrixWindow::OnFind() {
  CommitPendingEdit();
  // Set before Layout, which shows or hides the find controls by this flag; a hidden box could not
  // take the focus.
  m_findShown = true;
  Layout();
  HWND box = GetDlgItem(m_window, kIdFindBox);
  SetFocus(box);
  SendMessageW(box, EM_SETSEL, 0, -1);
}

void TabrixWindow::FindNext() {
  const std::u16string text = common::win32::TextOf(GetDlgItem(m_window, kIdFindBox));
  // The qualifier is needed because this method's name hides the free function. The search is
  // given the current cell, and a hit becomes the current cell, so repeated calls move on from it.
  const FindHit hit = tabrix::FindNext(m_table, text, CurrentCell());
  if (hit.found) SetCurrentCell(hit.cell, true);
  if (!hit.status.empty()) ShowStatus(hit.status);
}

void TabrixWindow::OnSort(int column, bool ascending) {
  // Stored before rows move: m_editing holds a row number, which would name a different record
  // after the sort.
  CommitPendingEdit();
  if (!IsSortableColumn(column)) return;
  DeviceTable after = m_table;
  SortRows(after, column, ascending);
  if (!SameTable(m_table, after)) {
    m_history.Replace(std::move(after), u"排序");
    OnHistoryChanged(true);
  }
  ShowStatus(SortedStatus(m_table, column, ascending));
}

// Table widths are taken as pixels at 96 dpi and scaled to the screen: 80 becomes 120 at 144 dpi.
void TabrixWindow::ApplyColumnWidths() {
  HDC screen = GetDC(m_window);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(m_window, screen);
  for (int column = 0; column < m_table.ColumnCount(); ++column)
    ListView_SetColumnWidth(m_grid, column, MulDiv(m_table.ColumnWidth(column), dpi, 96));
}

void TabrixWindow::FitColumnsToContent() {
  // By every row's text, not the last row's, and never narrower than the
  // header. Only the longest texts of a column are measured: a table of a
  // hundred thousand rows opens at once.
  HDC dc = GetDC(m_grid);
  // Text is measured in the device context's selected font, so the grid's own font goes in first.
  // The old one is put back before the context is released.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(m_grid, WM_GETFONT, 0, 0)));
  auto width = [&](std::u16string_view text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(text.data()), static_cast<int>(text.size()), &size);
    return static_cast<int>(size.cx);
  };
  const int rows = m_table.RowCount();
  for (int column = 0; column + 1 < m_table.ColumnCount(); ++column) {
    std::size_t longest = 0;
    for (int row = 0; row < rows; ++row) longest = std::max(longest, m_table.CellText(row, column).size());
    // The header sets the minimum width; the 16 added pixels leave room around the text.
    int widest = width(m_table.ColumnHeader(column)) + 16;
    int measured = 0;
    for (int row = 0; row < rows && measured < 200; ++row) {
      const std::u16string_view text = m_table.CellText(row, column);
      // Text shorter than three quarters of the longest is skipped. With a longest of 20 units, 15
      // is measured (60 against 60) and 14 is not (56). Near-longest texts count too, because in a
      // proportional font fewer characters can be wider. At most 200 are measured per column.
      if (text.size() * 4 < longest * 3) continue;
      widest = std::max(widest, width(text) + 16);
      ++measured;
    }
    ListView_SetColumnWidth(m_grid, column, widest);
  }
  SelectObject(dc, old);
  ReleaseDC(m_grid, dc);
  // The last column reaches to the grid's edge.
  ListView_SetColumnWidth(m_grid, m_table.ColumnCount() - 1, LVSCW_AUTOSIZE_USEHEADER);
}

}  // namespace tabrix::win32
