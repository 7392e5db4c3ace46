// tabrix.exe's window, driven as a user drives it: through its controls'
// ids, with clicks, keys and characters posted to the controls and handled
// by the program's own message loop, and every box and file dialog answered
// on screen from a thread of the test's own (the real common dialogs and
// message boxes, not stand-ins).
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "common/platform/file_open.h"
#include "common/platform/utf8_text.h"
#include "common/workbook/zip_archive.h"
#include "common/win32/wide_text.h"
#include "tabrix/presenter/plan_texts.h"
#include "tabrix/presenter/problems_list.h"
#include "tabrix/presenter/tabrix_dialog_template.h"
#include "tabrix/spreadsheet/spreadsheet_commands.h"
#include "tabrix/win32/control_ids.h"
#include "tabrix/win32/plan_window.h"
#include "tabrix/win32/tabrix_window.h"
#include "window_driver.h"

namespace {

namespace fs = std::filesystem;
using common::win32::TextFromPath;
using namespace tabrix;
using namespace tabrix::win32;
using windows_test::Answerer;

// A path of the source tree as Wine sees it (its Z: drive is /).
fs::path SourcePath(const std::string& path) {
  // Only a path with a leading slash gets the drive: "/src/a.xlsx" becomes "Z:/src/a.xlsx". A
  // relative path stays relative and is resolved against the current folder, which SetUp changes.
  return common::PathFromUtf8(path.starts_with('/') ? "Z:" + path : path);
}

// Binary mode keeps line ends as they are on disk, so the comparison is byte for byte. A file that
// cannot be opened reads as an empty string.
std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using Parts = std::map<std::string, std::string>;

// Maps each entry's name to its unpacked data, so two archives compare by content whatever the
// order of their entries. The checks are EXPECT because ASSERT needs a function returning void.
Parts ReadParts(const fs::path& file) {
  workbook::ZipReader zip;
  EXPECT_TRUE(zip.Open(common::Utf8FromPath(file), "book").ok());
  Parts parts;
  // parts[name] makes the entry before the read, so a part that fails to read still appears in the
  // map.
  for (const std::string& name : zip.Names()) EXPECT_TRUE(zip.Read(name, parts[name]).ok()) << name;
  return parts;
}

// Writes the parts in the map's order, sorted by name. A failed ASSERT leaves this function only;
// the calling test goes on.
void WriteParts(const fs::path& file, const Parts& parts) {
  workbook::ZipWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Create(common::Utf8FromPath(file), error)) << error;
  for (const auto& [name, data] : parts) ASSERT_TRUE(writer.Add(name, data, error)) << error;
  ASSERT_TRUE(writer.Close(error)) << error;
}

// Presses `button` (a caption, or an id when the caption is empty) in the box
// titled `title` once it shows; `text` gets the box's message.
std::function<void()> AnswerBox(std::u16string title, std::u16string button, int id = 0,
                                std::u16string* text = nullptr) {
  // Captures by copy because the function runs on the answering thread after AnswerBox has
  // returned. Only the pointer `text` is copied, so the string it points to must outlive the
  // Answerer.
  return [=] {
    HWND box = windows_test::WaitForDialog(title);
    if (box == nullptr) return;
    // The message is read before the press, since the box is gone afterwards. An icon is a Static
    // too but has no text, hence the test for empty; with several texts the last one stays.
    if (text != nullptr) {
      for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (windows_test::ClassOf(child) == u"Static" && !windows_test::TextOfWindow(child).empty())
          *text = windows_test::TextOfWindow(child);
    }
    // A caption picks out a button whose id the test does not know, such as 删除; an empty caption
    // with IDOK presses by id.
    if (button.empty()) windows_test::Press(box, id);
    else windows_test::PressButton(box, windows_test::FindButton(box, button));
  };
}

// Pixels of a window's client area as it is on screen.
std::vector<COLORREF> ClientPixels(HWND window) {
  // Copies the client area into a memory bitmap, then samples every third pixel both ways: an area
  // of 300 by 150 gives 100 by 50, or 5000 samples.
  RECT client;
  GetClientRect(window, &client);
  HDC source = GetDC(window);
  HDC memory = CreateCompatibleDC(source);
  HBITMAP bitmap = CreateCompatibleBitmap(source, client.right, client.bottom);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, client.right, client.bottom, source, 0, 0, SRCCOPY);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < client.bottom; y += 3)
    for (int x = 0; x < client.right; x += 3) pixels.push_back(GetPixel(memory, x, y));
  // The old bitmap goes back first: a bitmap still selected into a device context cannot be
  // deleted properly.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, source);
  return pixels;
}

// Counts the distinct colours. std::unique drops only equal neighbours, so the copy is sorted
// first: red, white, red counts as 2. An area of a single colour gives 1.
std::size_t Colours(const std::vector<COLORREF>& pixels) {
  std::vector<COLORREF> distinct = pixels;
  std::sort(distinct.begin(), distinct.end());
  return static_cast<std::size_t>(std::unique(distinct.begin(), distinct.end()) - distinct.begin());
}

// Gives each test its own folder, registry key and window. The window lives on the test's thread,
// so nothing posted to it is handled until Settle runs; the input helpers therefore post and then
// settle, and a check after them sees the result. Call Start before any helper that uses m_main or
// m_grid.
class TabrixWindowTest : public testing::Test {
 protected:
  // The test's name keeps folders and keys apart, and the Chinese letters and the space in the
  // folder's name put every path used by the test through the Unicode handling.
  void SetUp() override {
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    m_folder = fs::temp_directory_path() / common::PathFromUtf8("tabrix 窗口 " + name);
    // With an error code, remove_all does not throw over leftovers it cannot remove;
    // create_directories below has none and throws if the folder cannot be made.
    std::error_code ec;
    fs::remove_all(m_folder, ec);
    fs::create_directories(m_folder);
    m_previous = fs::current_path();
    fs::current_path(m_folder);  // the working folder: test.xml and tabrix.txt go here
    m_settingsKey = L"Software\\Tabrix\\WindowTest\\" + common::win32::WideFromUtf8(name);
    // A run that was cut short may have left its key behind, and its stored settings would show up
    // in this one.
    RegDeleteTreeW(HKEY_CURRENT_USER, m_settingsKey.c_str());
  }
  // The order matters: the window goes first, then the messages it left in the queue, and the
  // working folder is changed back before the removal, because Windows does not delete a folder
  // that is a process's current one.
  void TearDown() override {
    m_window.reset();
    Settle();
    fs::current_path(m_previous);
    std::error_code ec;
    fs::remove_all(m_folder, ec);
    RegDeleteTreeW(HKEY_CURRENT_USER, m_settingsKey.c_str());
  }

  // With keepSettings the window uses the test's own registry key, so a second Start in the same
  // test finds what the first window stored there.
  void Start(bool keepSettings = false) {
    WindowServices services;
    services.autosaveFolder = m_folder;
    // One hour, far longer than a test runs, so no timed autosave falls in the middle of one.
    services.autosaveIntervalMs = 3600 * 1000;
    services.settingsKey = keepSettings ? m_settingsKey : L"";
    m_window = std::make_unique<TabrixWindow>(services);
    ASSERT_TRUE(m_window->Create(SW_SHOW));
    // Both handles belong to the window just created; a second Start replaces those of the first.
    m_main = m_window->Handle();
    m_grid = GetDlgItem(m_main, kIdGrid);
    Settle();
  }

  // Handles what arrived, as the program's loop does, until the queue has
  // stayed empty for a moment.
  static void Settle(int quietMs = 150) {
    // Each message handled restarts the quiet time. The unsigned subtraction stays right when the
    // tick count wraps to zero. A modal box opened by a handler runs its own loop inside Dispatch,
    // so Settle returns only after the box is closed; whatever answers it must be waiting before
    // the click or key is sent.
    DWORD quietSince = GetTickCount();
    while (GetTickCount() - quietSince < static_cast<DWORD>(quietMs)) {
      MSG message;
      if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TabrixWindow::Dispatch(message);
        quietSince = GetTickCount();
      } else {
        // Sleeps until input arrives, but for 10 ms at most, so that the quiet time is checked
        // again without a busy loop.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      }
    }
  }
  // Posts the notification a button sends to its parent: id in the low word, BN_CLICKED in the
  // high word, the control's handle as lParam. No mouse message is involved and the focus does not
  // move.
  void Click(int id) {
    PostMessageW(m_main, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(m_main, id)));
    Settle();
  }
  // A menu choice has the same form as a click, since BN_CLICKED is 0 as well; the zero lParam is
  // what tells them apart.
  void Menu(int id) {
    PostMessageW(m_main, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    Settle();
  }
  // The lParam of the key-up has bits 30 and 31 set, as for a key that was down and is now
  // released. The messages go to `to` whether or not it has the focus.
  static void Key(HWND to, UINT key) {
    PostMessageW(to, WM_KEYDOWN, key, 1);
    PostMessageW(to, WM_KEYUP, key, 0xC0000001);
    Settle();
  }
  // Sends one WM_CHAR for each UTF-16 unit, so a character outside the basic plane arrives as two
  // messages. In an edit control the text replaces the selection, or goes in at the caret.
  static void Type(HWND to, const std::u16string& text) {
    for (char16_t unit : text) PostMessageW(to, WM_CHAR, unit, 1);
    Settle();
  }
  // For column 0, LVIR_BOUNDS gives the whole row, whose centre would lie in some other column;
  // LVIR_LABEL keeps to the first cell. The point is in the grid's client coordinates, as mouse
  // messages need.
  POINT CellCentre(int row, int column) {
    RECT rect{};
    ListView_GetSubItemRect(m_grid, row, column, column == 0 ? LVIR_LABEL : LVIR_BOUNDS, &rect);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  }
  // Windows reports a double click as down, up, double click, up, with no second down message. All
  // of them are queued before Settle, because a list view may wait for the release while it
  // handles the press.
  void ClickCell(int row, int column, bool twice) {
    const POINT at = CellCentre(row, column);
    const LPARAM where = MAKELPARAM(at.x, at.y);
    PostMessageW(m_grid, WM_LBUTTONDOWN, MK_LBUTTON, where);
    PostMessageW(m_grid, WM_LBUTTONUP, 0, where);
    if (twice) {
      PostMessageW(m_grid, WM_LBUTTONDBLCLK, MK_LBUTTON, where);
      PostMessageW(m_grid, WM_LBUTTONUP, 0, where);
    }
    Settle();
  }
  // The zeroed buffer makes a cell that yields nothing read as empty; text beyond 1023 units is
  // cut off.
  std::u16string Cell(int row, int column) {
    wchar_t text[1024] = {};
    ListView_GetItemText(m_grid, row, column, text, 1024);
    return common::win32::FromWide(text);
  }
  int Rows() { return ListView_GetItemCount(m_grid); }
  // Searching from -1 includes row 0; the result is -1 when no row has the focus.
  int FocusedRow() { return ListView_GetNextItem(m_grid, -1, LVNI_FOCUSED); }
  std::u16string Title() { return windows_test::TextOfWindow(m_main); }
  std::u16string Text(int id) { return windows_test::TextOfWindow(GetDlgItem(m_main, id)); }
  // The cell editor is found as a child of the main window, not of the grid. The tests tell
  // whether an edit is open by its visibility.
  HWND Editor() { return GetDlgItem(m_main, kIdCellEditor); }
  std::vector<std::u16string> ProblemEntries() {
    Settle(400);  // the panel lists problems a moment after the last change
    HWND list = GetDlgItem(m_main, kIdProblems);
    std::vector<std::u16string> entries;
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      // LB_GETTEXTLEN leaves out the terminating null that LB_GETTEXT writes, hence the extra
      // unit: 5 units of text need a buffer of 6. Reading through c_str() drops it again.
      std::wstring text(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
      SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
      entries.push_back(common::win32::FromWide(text.c_str()));
    }
    return entries;
  }

  // The sample workbook under a name with Chinese and a space.
  fs::path SampleBook() {
    // Works on a copy, so that saving in a test leaves the sample in the source tree alone.
    const fs::path book = m_folder / common::PathFromUtf8("设备表 1.xlsx");
    fs::copy_file(SourcePath(TABRIX_SAMPLES "/devices.xlsx"), book, fs::copy_options::overwrite_existing);
    return book;
  }
  // 打开文件, the file chosen in the common dialog as a user types it.
  void OpenThroughDialog(const fs::path& file) {
    // The answering thread is set up before the click, because the dialog holds up Click until a
    // file has been chosen.
    Answerer user([file] {
      if (HWND dialog = windows_test::WaitForDialog(u"打开Excel文件"))
        windows_test::ChooseFile(dialog, TextFromPath(file));
    });
    Click(kIdOpenFile);
  }
  // 生成配置表 and its verdict box, answered.
  std::u16string Generate() {
    // Click returns only once the box is closed, and the message was stored before the press, so
    // the verdict is complete here.
    std::u16string verdict;
    Answerer user(AnswerBox(u"提示！", u"", IDOK, &verdict));
    Click(kIdGenerate);
    return verdict;
  }

  fs::path m_folder;
  // The working folder from before the test, restored by TearDown.
  fs::path m_previous;
  std::wstring m_settingsKey;
  std::unique_ptr<TabrixWindow> m_window;
  // Borrowed handles: m_window owns the window, and they are stale once it is destroyed.
  HWND m_main = nullptr;
  HWND m_grid = nullptr;
};

TEST_F(TabrixWindowTest, OpensThroughTheFileDialogAndEditsInsertsDeletesAndUndoes) {
  Start();
  EXPECT_EQ(Title(), u"Tabrix v2.3");
  const fs::path book = SampleBook();
  OpenThroughDialog(book);
  EXPECT_EQ(Title(), u"设备表 1.xlsx - Tabrix v2.3");
  const int rows = Rows();
  ASSERT_GT(rows, 2);
  const std::u16string original = Cell(1, kColumnName);

  // A double click opens the editor over the cell; Enter stores and moves down.
  ClickCell(1, kColumnName, true);
  ASSERT_TRUE(IsWindowVisible(Editor()));
  EXPECT_EQ(common::win32::TextOf(Editor()), original);
  // Selects the old text so that the typing replaces it.
  SendMessageW(Editor(), EM_SETSEL, 0, -1);
  Type(Editor(), u"东门岗（新）");
  Key(Editor(), VK_RETURN);
  EXPECT_FALSE(IsWindowVisible(Editor()));
  EXPECT_EQ(Cell(1, kColumnName), u"东门岗（新）");
  EXPECT_EQ(FocusedRow(), 2);
  EXPECT_EQ(Title(), u"*设备表 1.xlsx - Tabrix v2.3");

  // Typing on a cell starts editing it with what was typed; Tab stores and
  // edits the next cell; Esc there gives its text back.
  const std::u16string nextCell = Cell(2, kColumnName + 1);
  // Enter left the focus on row 2, so this character opens the editor there; the next one goes to
  // the editor itself, and together they make 甲乙.
  Type(m_grid, u"甲");
  ASSERT_TRUE(IsWindowVisible(Editor()));
  Type(Editor(), u"乙");
  Key(Editor(), VK_TAB);
  EXPECT_EQ(Cell(2, kColumnName), u"甲乙");
  ASSERT_TRUE(IsWindowVisible(Editor()));
  Type(Editor(), u"x");
  Key(Editor(), VK_ESCAPE);
  EXPECT_FALSE(IsWindowVisible(Editor()));
  EXPECT_EQ(Cell(2, kColumnName + 1), nextCell);
  EXPECT_TRUE(IsWindow(m_main));  // Esc in the editor is not 退出

  // F2 edits the current cell.
  Key(m_grid, VK_F2);
  EXPECT_TRUE(IsWindowVisible(Editor()));
  Key(Editor(), VK_ESCAPE);

  Click(kIdInsertRow);
  ASSERT_EQ(Rows(), rows + 1);
  // Rows count from 0, so the old count is the index of the last row now that there is one more.
  ClickCell(rows, kColumnName, false);
  std::u16string question;
  {
    // Must exist before the key is sent: the question keeps Key from returning until someone
    // answers it.
    Answerer user(AnswerBox(u"Tabrix", u"删除", 0, &question));
    Key(m_grid, VK_DELETE);
  }
  EXPECT_EQ(question, u"删除选中的 1 行？");
  EXPECT_EQ(Rows(), rows);

  // Undo takes back the deletion, the insertion and both edits, in turn.
  Menu(kCmdUndo);
  EXPECT_EQ(Rows(), rows + 1);
  Menu(kCmdUndo);
  EXPECT_EQ(Rows(), rows);
  // Two steps for the two stored edits, 甲乙 and then 东门岗（新）. The edits ended with Esc must have
  // left no step of their own, or the original name would not be back.
  Menu(kCmdUndo);
  Menu(kCmdUndo);
  EXPECT_EQ(Cell(1, kColumnName), original);
  // Undoing back to the state that was opened also takes the star out of the title.
  EXPECT_EQ(Title(), u"设备表 1.xlsx - Tabrix v2.3");
  Menu(kCmdRedo);
  EXPECT_EQ(Cell(1, kColumnName), u"东门岗（新）");
}

TEST_F(TabrixWindowTest, PastesATabSeparatedBlockFromTheClipboard) {
  Start();
  OpenThroughDialog(SampleBook());
  const int rows = Rows();
  ClickCell(0, kColumnName, false);
  // Tabs part the cells and line ends part the rows: two rows of two cells, the last row also
  // closed by a line end.
  const std::wstring block = L"一号\t10.0.0.1\r\n二号\t10.0.0.2\r\n";
  ASSERT_TRUE(OpenClipboard(m_main));
  EmptyClipboard();
  // The clipboard takes only movable memory, and the size includes the terminating null that marks
  // the end of CF_UNICODETEXT.
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, (block.size() + 1) * sizeof(wchar_t));
  std::copy(block.c_str(), block.c_str() + block.size() + 1, static_cast<wchar_t*>(GlobalLock(data)));
  GlobalUnlock(data);
  // From here the system owns the memory, so the test does not free it.
  SetClipboardData(CF_UNICODETEXT, data);
  // Closed before the command, since the program has to open the clipboard itself in order to
  // paste.
  CloseClipboard();
  Menu(kCmdPaste);
  // The block overwrites existing cells and adds no rows.
  EXPECT_EQ(Rows(), rows);
  EXPECT_EQ(Cell(0, kColumnName), u"一号");
  EXPECT_EQ(Cell(0, kColumnName + 1), u"10.0.0.1");
  EXPECT_EQ(Cell(1, kColumnName), u"二号");
  EXPECT_EQ(Cell(1, kColumnName + 1), u"10.0.0.2");
  // Copy gives the selected rows back as a block.
  Menu(kCmdCopy);
  ASSERT_TRUE(OpenClipboard(m_main));
  // The text is copied into a string while the memory is locked; the handle stays the clipboard's.
  // No click came between paste and copy, so both pasted rows must have been left selected.
  const std::wstring copied = static_cast<const wchar_t*>(GlobalLock(GetClipboardData(CF_UNICODETEXT)));
  GlobalUnlock(GetClipboardData(CF_UNICODETEXT));
  CloseClipboard();
  EXPECT_NE(copied.find(L"一号\t10.0.0.1"), std::wstring::npos);
  EXPECT_NE(copied.find(L"二号\t10.0.0.2"), std::wstring::npos);
}

TEST_F(TabrixWindowTest, GeneratesTheSameFilesAsTheLinuxBuildAndShowsThePlan) {
  Start();
  OpenThroughDialog(SampleBook());
  EXPECT_EQ(Generate(), u"success！");
  // Made by the Linux tabrix-cli from the same workbook (tests/windows/data).
  EXPECT_EQ(Bytes(m_folder / "test.xml"), Bytes(SourcePath(WINDOWS_TEST_DATA "/devices.test.xml")));
  // Both files are named without a folder by the program and land in m_folder because SetUp made
  // it the working folder.
  EXPECT_EQ(Bytes(m_folder / "tabrix.txt"), Bytes(SourcePath(WINDOWS_TEST_DATA "/devices.tabrix.txt")));

  // The plan window: the run it shows, drawn, a device under the pointer
  // named, a click choosing its row, and the picture exported as PNG.
  Menu(kCmdPlan);
  HWND plan = m_window->PlanHandle();
  ASSERT_TRUE(IsWindowVisible(plan));
  EXPECT_NE(windows_test::TextOfWindow(GetDlgItem(plan, kIdPlanHeader)).find(u"设备表 1.xlsx"),
            std::u16string::npos);
  HWND canvas = GetDlgItem(plan, kIdPlanCanvas);
  // Paints at once whatever is still due, so the pixels read below are those of a drawn plan.
  UpdateWindow(canvas);
  Settle();
  EXPECT_GT(Colours(ClientPixels(canvas)), 3u);
  RECT area;
  GetClientRect(canvas, &area);
  std::u16string tip;
  POINT device{};
  // Scans the canvas in steps of 2 pixels until the hover text is filled. The moves are sent, not
  // posted, so the text is up to date when it is read, and `device` keeps the point that hit.
  for (int y = 0; y < area.bottom && tip.empty(); y += 2)
    for (int x = 0; x < area.right && tip.empty(); x += 2) {
      SendMessageW(canvas, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
      tip = windows_test::TextOfWindow(GetDlgItem(plan, kIdPlanHover));
      device = {x, y};
    }
  ASSERT_FALSE(tip.empty());
  const std::size_t rowAt = tip.find(u"表格第 ");
  ASSERT_NE(rowAt, std::u16string::npos) << common::ToUtf8(tip);
  // The words searched for are 4 units long, counting the space; stoi reads the digits after them
  // and stops at the first other character. The text counts rows from 1 and the grid from 0, so 3
  // becomes 2.
  const int row = std::stoi(common::ToUtf8(tip.substr(rowAt + 4))) - 1;
  PostMessageW(canvas, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(device.x, device.y));
  Settle();
  EXPECT_EQ(FocusedRow(), row);

  const fs::path png = m_folder / common::PathFromUtf8("规划 图.png");
  {
    Answerer user([&] {
      if (HWND dialog = windows_test::WaitForDialog(u"导出地址规划图")) windows_test::ChooseFile(dialog, TextFromPath(png));
    });
    PostMessageW(plan, WM_COMMAND, MAKEWPARAM(kIdPlanExport, BN_CLICKED), 0);
    Settle();
  }
  // The eight bytes every PNG file starts with; the explicit length makes the string exactly that
  // long.
  EXPECT_EQ(Bytes(png).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

  // A change of the table makes the plan out of date.
  ClickCell(0, kColumnName, true);
  Type(Editor(), u"z");
  Key(Editor(), VK_RETURN);
  // Found at 0, so the notice must stand at the very start of the header.
  EXPECT_EQ(windows_test::TextOfWindow(GetDlgItem(plan, kIdPlanHeader)).find(kPlanOutOfDateText), 0u);
}

TEST_F(TabrixWindowTest, AFaultyTableShowsEveryFaultInThePanelAndAClickJumpsToTheRow) {
  const fs::path csv = m_folder / "faulty.csv";
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // it is imported. The rows hold a number used twice, an address part of 999, a missing number,
  // and a gateway in 10.20.0 for a device in 10.10.0 under the mask 255.255.255.0.
  std::ofstream(csv, std::ios::binary)
      << "6010000001,管理中心,10.10.0.10,255.255.255.0,10.10.0.1\n"
         "6010000001,重复编号,10.10.0.11,255.255.255.0,10.10.0.1\n"
         "5010000002,坏地址,10.10.0.999,255.255.255.0,10.10.0.1\n"
         ",无编号,10.10.0.12,255.255.255.0,10.10.0.1\n"
         "5010000003,网关不在网段,10.10.0.13,255.255.255.0,10.20.0.1\n";
  // What the panel must list: every problem the presenter finds in the same table.
  DeviceTable table;
  ASSERT_TRUE(ImportWorkbook(common::Utf8FromPath(csv), table, {}).ok());
  ProblemsList expected;
  expected.Refresh(table);
  // Keeps the comparison below from passing on a list that is empty or too short.
  ASSERT_GE(expected.Entries().size(), 4u);

  Start();
  OpenThroughDialog(csv);
  const std::vector<std::u16string> entries = ProblemEntries();
  ASSERT_EQ(entries.size(), expected.Entries().size());
  for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i], expected.Entries()[i].text);
  EXPECT_EQ(Text(kIdProblemsHeading), expected.Heading());

  // A click on an entry goes to its row.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Entries that lead to no row are skipped; for the others the presenter says which row the
    // window must go to.
    const ProblemChoice choice = expected.Choose(static_cast<int>(i));
    if (choice.kind == ProblemChoice::kNothing) continue;
    // LB_SETCURSEL does not notify the parent, so the notification a real click would cause is
    // posted by hand.
    SendMessageW(GetDlgItem(m_main, kIdProblems), LB_SETCURSEL, i, 0);
    PostMessageW(m_main, WM_COMMAND, MAKEWPARAM(kIdProblems, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(m_main, kIdProblems)));
    Settle();
    EXPECT_EQ(FocusedRow(), choice.row) << i;
    // Ends an edit the jump may have opened. The key goes to the editor because Esc in the grid
    // would close the window.
    Key(Editor(), VK_ESCAPE);
  }
}

TEST_F(TabrixWindowTest, SaveWritesBackIntoTheWorkbookKeepingOtherSheetsAndColumns) {
  // The sample with what a technician adds: a note beside the table and a
  // second sheet.
  const fs::path book = SampleBook();
  Parts parts = ReadParts(book);
  std::string& sheet = parts.at("xl/worksheets/sheet1.xml");
  const std::string rowEnd = "</c></row>";
  // The +4 steps over "</c>", so the new cell goes in after the first row's last cell and before
  // "</row>". An inline string keeps the note inside this part, without an entry among the shared
  // strings.
  sheet.insert(sheet.find(rowEnd) + 4, "<c r=\"F1\" t=\"inlineStr\"><is><t>备注一</t></is></c>");
  parts["xl/worksheets/sheet2.xml"] =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>施工记录</t></is></c></row></sheetData></worksheet>";
  std::string& workbook = parts.at("xl/workbook.xml");
  // The second sheet hangs together by its id: this entry names rId9, and the relationship added
  // below leads from rId9 to the new part.
  workbook.insert(workbook.find("</sheets>"),
                  "<sheet xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                  "name=\"施工记录\" sheetId=\"2\" r:id=\"rId9\"/>");
  std::string& rels = parts.at("xl/_rels/workbook.xml.rels");
  rels.insert(rels.find("</Relationships>"),
              "<Relationship Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
              "worksheet\" Target=\"/xl/worksheets/sheet2.xml\" Id=\"rId9\"/>");
  WriteParts(book, parts);
  // Read back from the file, so that both sides of the comparison come from the same reader.
  const Parts before = ReadParts(book);

  Start();
  OpenThroughDialog(book);
  ClickCell(0, kColumnName, true);
  SendMessageW(Editor(), EM_SETSEL, 0, -1);
  Type(Editor(), u"值班室");
  Key(Editor(), VK_RETURN);
  Menu(kCmdSave);  // Ctrl+S
  EXPECT_EQ(Title(), u"设备表 1.xlsx - Tabrix v2.3");

  const Parts after = ReadParts(book);
  // With equal counts and every old name found again below, no part can have been added or lost.
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, data] : before)
    if (name != "xl/worksheets/sheet1.xml") EXPECT_EQ(after.at(name), data) << name;
  EXPECT_NE(after.at("xl/worksheets/sheet1.xml").find("备注一"), std::string::npos);
  DeviceTable reread;
  ASSERT_TRUE(ImportWorkbook(common::Utf8FromPath(book), reread, {}).ok());
  EXPECT_EQ(reread.CellText(0, kColumnName), u"值班室");
  EXPECT_TRUE(fs::exists(common::PathFromUtf8(common::Utf8FromPath(book) + ".bak")));
}

TEST_F(TabrixWindowTest, EscWithUnsavedChangesAsksAndCancelKeepsTheWindow) {
  Start();
  // The inserted row counts as an unsaved change, though no workbook has been opened.
  Click(kIdInsertRow);
  std::u16string question;
  {
    Answerer user(AnswerBox(u"Tabrix", u"取消", 0, &question));
    Key(m_grid, VK_ESCAPE);
  }
  EXPECT_EQ(question, u"表格已修改，是否保存？");
  EXPECT_TRUE(IsWindow(m_main));
  {
    Answerer user(AnswerBox(u"Tabrix", u"不保存"));
    Key(m_grid, VK_ESCAPE);
  }
  // The window is destroyed, but the object in m_window remains until TearDown.
  EXPECT_FALSE(IsWindow(m_main));
}

TEST_F(TabrixWindowTest, FindMovesToTheNextCellHoldingTheText) {
  Start();
  OpenThroughDialog(SampleBook());
  // The search has to reach row 3 first, so this name must not occur in a cell that comes before
  // it on the way.
  const std::u16string wanted = Cell(3, kColumnName);
  Menu(kCmdFind);
  HWND box = GetDlgItem(m_main, kIdFindBox);
  ASSERT_TRUE(IsWindowVisible(box));
  EXPECT_EQ(GetFocus(), box);
  Type(box, wanted);
  Key(box, VK_RETURN);
  EXPECT_EQ(FocusedRow(), 3);
  Key(box, VK_ESCAPE);  // closes the find bar, not the window
  EXPECT_FALSE(IsWindowVisible(box));
  EXPECT_TRUE(IsWindow(m_main));
}

TEST_F(TabrixWindowTest, AHeaderClickSortsAndASecondOneTurnsTheOrder) {
  Start();
  OpenThroughDialog(SampleBook());
  auto column = [this] {
    std::vector<std::u16string> names;
    for (int row = 0; row < Rows(); ++row) names.push_back(Cell(row, kColumnName));
    return names;
  };
  // Sorted by UTF-16 units; used below only to check that sorting keeps the same set of names.
  std::vector<std::u16string> ascending = column();
  std::sort(ascending.begin(), ascending.end());
  HWND header = ListView_GetHeader(m_grid);
  RECT rect;
  Header_GetItemRect(header, kColumnName, &rect);
  const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  for (int click = 0; click < 2; ++click) {
    PostMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(header, WM_LBUTTONUP, 0, at);
    Settle();
    const std::vector<std::u16string> shown = column();
    // Either direction passes here; the reversed iterators test for descending order. After the
    // second click ascending is ruled out below, which leaves descending, provided the column
    // holds two different names.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()) || std::is_sorted(shown.rbegin(), shown.rend()));
    std::vector<std::u16string> sorted = shown;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, ascending);  // the same rows, only moved
    if (click == 1) EXPECT_FALSE(std::is_sorted(shown.begin(), shown.end()));
  }
}

TEST_F(TabrixWindowTest, RecentFilesAreKeptAndOpenFromTheFileMenu) {
  const fs::path book = SampleBook();
  Start(/*keepSettings=*/true);
  OpenThroughDialog(book);
  const int rows = Rows();
  // Destroys the first window, so the second can know the workbook only from the stored settings.
  m_window.reset();
  Settle();

  Start(/*keepSettings=*/true);
  // The new window starts empty, so the rows counted later must come from the menu entry.
  EXPECT_EQ(Rows(), 0);
  HMENU file = GetSubMenu(GetMenu(m_main), 0);
  wchar_t label[512] = {};
  // Returns 0 when the menu has no item with this id.
  ASSERT_GT(GetMenuStringW(file, kCmdRecentFirst, label, 512, MF_BYCOMMAND), 0);
  EXPECT_NE(std::wstring(label).find(L"设备表 1.xlsx"), std::wstring::npos);
  Menu(kCmdRecentFirst);
  EXPECT_EQ(Rows(), rows);
  EXPECT_EQ(Title(), u"设备表 1.xlsx - Tabrix v2.3");
}

TEST_F(TabrixWindowTest, TheSystemMenuOpensTheAboutBox) {
  Start();
  bool iconShown = false;
  {
    Answerer user([&] {
      HWND about = windows_test::WaitForDialog(u"关于 Tabrix");
      if (about == nullptr) return;
      // Asks each child for an icon; only a static control that has one returns a handle, so one
      // hit is enough.
      for (HWND child = GetWindow(about, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        iconShown = iconShown || SendMessageW(child, STM_GETICON, 0, 0) != 0;
      windows_test::Press(about, IDOK);
    });
    PostMessageW(m_main, WM_SYSCOMMAND, kIdmAboutBox, 0);
    Settle();
  }
  EXPECT_TRUE(iconShown);
  EXPECT_TRUE(IsWindow(m_main));
}

TEST_F(TabrixWindowTest, TheWindowIsDrawnFromTheTemplateAndFollowsItsSize) {
  Start();
  OpenThroughDialog(SampleBook());
  for (int id : {kIdOpenFile, kIdInsertRow, kIdDeleteSelected, kIdNameChain, kIdGenerate,
                 kIdSaveExcel, kIdHelp, kIdCancel, kIdGrid})
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(m_main, id))) << id;
  EXPECT_EQ(Text(kIdOpenFile), u"打开文件");
  EXPECT_EQ(Text(kIdNameChain), u"设备名称是否逐级叠加");
  EXPECT_EQ(IsDlgButtonChecked(m_main, kIdNameChain), BST_CHECKED);
  // RDW_UPDATENOW has the window and its children painted before the call returns, ahead of
  // reading the pixels.
  RedrawWindow(m_main, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Settle();
  EXPECT_GT(Colours(ClientPixels(m_main)), 3u);
  // WINDOWS_SCREENSHOTS=<folder>: the window's picture for the documentation.
  if (const wchar_t* folder = _wgetenv(L"WINDOWS_SCREENSHOTS"))
    EXPECT_TRUE(windows_test::SaveScreenshot(m_main, std::wstring(folder) + L"\\tabrix.bmp"));

  // Resizing: the grid and the panel follow the window.
  auto bottomOf = [this](int id) {
    // Gives the whole rectangle, not just its bottom, in screen coordinates, so different controls
    // can be compared.
    RECT rect;
    GetWindowRect(GetDlgItem(m_main, id), &rect);
    return rect;
  };
  const RECT gridBefore = bottomOf(kIdGrid);
  RECT frame;
  GetWindowRect(m_main, &frame);
  SetWindowPos(m_main, nullptr, 0, 0, frame.right - frame.left + 200, frame.bottom - frame.top + 150,
               SWP_NOMOVE | SWP_NOZORDER);
  Settle();
  const RECT gridAfter = bottomOf(kIdGrid);
  // The added width goes entirely to the grid, while its height only has to grow.
  EXPECT_EQ(gridAfter.right - gridAfter.left, gridBefore.right - gridBefore.left + 200);
  EXPECT_GT(gridAfter.bottom - gridAfter.top, gridBefore.bottom - gridBefore.top);
  // A rectangle's bottom lies just past its last pixel row, so the panel may start exactly at the
  // grid's bottom but no higher.
  EXPECT_GT(bottomOf(kIdProblems).top, gridAfter.bottom - 1);
  RECT client;
  GetClientRect(m_main, &client);
  // Treats the rectangle as two points and turns client into screen coordinates, the ones
  // GetWindowRect uses for the status line.
  MapWindowPoints(m_main, nullptr, reinterpret_cast<POINT*>(&client), 2);
  EXPECT_LE(bottomOf(kIdStatus).bottom, client.bottom);
}

}  // namespace
