// The shared Windows layer, driven as a user would: dialogs built from a
// template, the message box with the caller's buttons, the common file
// dialogs, and the one text and path conversion.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/win32/dialog_resource.h"
#include "common/win32/file_dialogs.h"
#include "common/win32/message_box.h"
#include "common/win32/wide_text.h"
#include "window_driver.h"

namespace {

using common::ControlClass;
using common::DialogControl;
using common::DialogTemplate;
using namespace common::win32;
using windows_test::Answerer;

// wchar_t is 16 bits on Windows, so UTF-16 units carry over one to one. The emoji takes two of
// them, a surrogate pair, and would show a conversion that treats units singly.
TEST(WideText, ChineseAndSurrogatesKeepTheirUnitsAndPathsOpen) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / L"common_win32_text";
  std::filesystem::create_directories(folder);
  for (const std::u16string name : {u"设备表 1.xlsx", u"a b\u00e9.csv", u"\U0001F600表.txt"}) {
    SCOPED_TRACE(common::win32::Utf8FromWide(Wide(name)));
    EXPECT_EQ(FromWide(Wide(name)), name);
    // This goes the long way round, through UTF-8 and back, where the pair becomes one four-byte
    // sequence and must return as the same two units.
    EXPECT_EQ(FromWide(WideFromUtf8(Utf8FromWide(Wide(name)))), name);
    const std::filesystem::path path = PathFromText(TextFromPath(folder) + u"\\" + name);
    std::ofstream(path) << "x";
    // The file was made through a path joined as text and is looked up through one joined by the
    // library, so both must name the same file.
    EXPECT_TRUE(std::filesystem::exists(folder / Wide(name)));
    EXPECT_EQ(TextFromPath(path.filename()), name);
  }
  std::filesystem::remove_all(folder);
}

TEST(FileDialogs, FilterStringIsPairsEndedByAnEmptyOne) {
  const std::wstring got = FilterString({{u"Excel(*.xls *.xlsx)", {u"*.xls", u"*.xlsx"}},
                                         {u"所有文件", {u"*.*"}}});
  // The pattern's written NUL and the one the compiler adds make the double NUL that ends the
  // list.
  constexpr wchar_t kWanted[] = L"Excel(*.xls *.xlsx)\0*.xls;*.xlsx\0所有文件\0*.*\0";
  // Built from the pointer alone, the string would stop at the NUL after the first caption, so the
  // length is given.
  EXPECT_EQ(got, std::wstring(kWanted, std::size(kWanted)));  // the literal's own NUL ends it
  EXPECT_TRUE(FilterString({}).empty());
}

// The last value of control 101 is its text limit of 5, read back below with EM_GETLIMITTEXT. The
// group box has no id of its own and is not looked up.
constexpr DialogControl kControls[] = {
    {1, ControlClass::kButton, common::kStyleDefault, u"确定", {150, 5, 40, 14}},
    {2, ControlClass::kButton, common::kStylePlain, u"取消", {150, 22, 40, 14}},
    {common::kUnaddressedId, ControlClass::kGroupBox, common::kStylePlain, u"设备", {4, 2, 140, 60}},
    {101, ControlClass::kEdit, common::kStyleCentre | common::kStyleNumber, u"42", {10, 14, 60, 12}, 5},
    {102, ControlClass::kCheckBox, common::kStylePlain, u"逐级", {10, 30, 60, 10}},
    {103, ControlClass::kStatic, common::kStyleVCentre, u"说明文字", {80, 14, 60, 10}},
    {104, ControlClass::kListView, common::kStylePlain, u"", {4, 66, 186, 60}},
    {105, ControlClass::kEdit, common::kStyleReadOnly, u"只读", {80, 30, 60, 12}},
};
// The order differs from that of the controls above, so a dialog that tabbed in order of
// declaration would fail. The static text and the group box have no place in it.
constexpr int kTabOrder[] = {104, 101, 105, 102, 1, 2};
const DialogTemplate kDialog = {7, u"模板对话框", u"宋体", 9, 196, 130, kControls, kTabOrder,
                                common::DialogRounding::kSizes};

// TRUE for WM_INITDIALOG lets the system set the first focus; FALSE elsewhere leaves the message
// to the dialog manager.
INT_PTR CALLBACK QuietProcedure(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

TEST(DialogResource, TheDialogManagerBuildsEveryControlOfTheTemplate) {
  DialogFrame frame;
  frame.resizable = true;
  // LVS_OWNERDATA has to be there when the list view is created, so it travels with the frame and
  // is not set on the finished control.
  frame.controlStyles.push_back({104, LVS_OWNERDATA, 0, 0});
  HWND dialog = CreateTemplateDialog(GetModuleHandleW(nullptr), nullptr, kDialog, frame,
                                     QuietProcedure, 0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(TextOf(dialog), u"模板对话框");
  EXPECT_TRUE(GetWindowLongW(dialog, GWL_STYLE) & WS_THICKFRAME);
  struct Expected {
    int id;
    const char16_t* windowClass;
    DWORD styles;
  };
  // The styles are bits that must be present; others are ignored. A plain push button has the
  // style value 0, so for control 2 just the tab stop can be checked.
  for (const Expected& expected : {
           Expected{1, u"Button", BS_DEFPUSHBUTTON | WS_TABSTOP},
           Expected{2, u"Button", WS_TABSTOP},
           Expected{101, u"Edit", ES_CENTER | ES_NUMBER | WS_TABSTOP},
           Expected{102, u"Button", BS_AUTOCHECKBOX},
           Expected{103, u"Static", SS_CENTERIMAGE},
           Expected{104, u"SysListView32", LVS_REPORT | LVS_OWNERDATA},
           Expected{105, u"Edit", ES_READONLY},
       }) {
    SCOPED_TRACE(expected.id);
    HWND control = GetDlgItem(dialog, expected.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(windows_test::ClassOf(control), expected.windowClass);
    const DWORD style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
    EXPECT_EQ(style & expected.styles, expected.styles);
    for (const DialogControl& source : kControls) {
      if (source.id != expected.id) continue;
      // The list view is left out because its template caption is empty and it shows none.
      if (source.kind != ControlClass::kListView) {
        EXPECT_EQ(TextOf(control), source.caption);
      }
      RECT placed;
      GetWindowRect(control, &placed);
      // GetWindowRect gives screen coordinates, while ControlRect is compared within the dialog.
      // The rectangle is passed as two points, its top left and bottom right corners.
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&placed), 2);
      const RECT wanted = ControlRect(dialog, source);
      EXPECT_EQ(placed.left, wanted.left);
      EXPECT_EQ(placed.top, wanted.top);
      EXPECT_GT(placed.right - placed.left, source.rect.cx);  // dialog units grow with the font
    }
  }
  EXPECT_EQ(SendDlgItemMessageW(dialog, 101, EM_GETLIMITTEXT, 0, 0), 5);
  // Tab goes through the template's order.
  HWND at = GetDlgItem(dialog, 104);
  // Starting from 104, the first of the order, the walk ends by wrapping round from 2 to 104.
  for (int next : {101, 105, 102, 1, 2, 104}) {
    at = GetNextDlgTabItem(dialog, at, FALSE);
    EXPECT_EQ(GetDlgCtrlID(at), next);
  }
  DestroyWindow(dialog);
}

// One question and how it is answered; expected is an index into buttons, and with no press it
// must equal escapeIndex.
struct Answer {
  std::vector<std::u16string> buttons;
  int defaultIndex;
  int escapeIndex;
  const char16_t* press;  // a caption, or nullptr for Esc / the close box
  int expected;
};

class AskWithButtonsTest : public testing::TestWithParam<Answer> {};

TEST_P(AskWithButtonsTest, GivesTheIndexOfTheButtonPressed) {
  const Answer& answer = GetParam();
  bool captionsShown = true;
  // No button has the index -2, so a value left unset cannot pass for an answer.
  int got = -2;
  {
    // AskWithButtons does not return until the box is closed, so the one who answers must be in
    // place before the call. The inner block ends it before captionsShown is read.
    Answerer user([&] {
      HWND box = windows_test::WaitForDialog(u"问题");
      if (box == nullptr) return;
      for (const auto& caption : answer.buttons)
        captionsShown = captionsShown && windows_test::FindButton(box, caption) != nullptr;
      if (answer.press != nullptr)
        windows_test::PressButton(box, windows_test::FindButton(box, answer.press));
      else
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);  // what Esc sends
    });
    got = AskWithButtons(nullptr, common::MessageIcon::kQuestion, u"表格已修改，是否保存？", u"问题",
                         answer.buttons, answer.defaultIndex, answer.escapeIndex);
  }
  EXPECT_TRUE(captionsShown);
  EXPECT_EQ(got, answer.expected);
}

// Esc is tried with the cancelling button third and second, and the delete question has it as the
// default too, so pressing 删除 must still give 0.
INSTANTIATE_TEST_SUITE_P(
    Boxes, AskWithButtonsTest,
    testing::Values(Answer{{u"保存", u"不保存", u"取消"}, 0, 2, u"保存", 0},
                    Answer{{u"保存", u"不保存", u"取消"}, 0, 2, u"不保存", 1},
                    Answer{{u"保存", u"不保存", u"取消"}, 0, 2, nullptr, 2},
                    Answer{{u"删除", u"取消"}, 1, 1, u"删除", 0},
                    Answer{{u"删除", u"取消"}, 1, 1, nullptr, 1},
                    Answer{{u"恢复", u"删除", u"以后再说"}, 0, 2, u"以后再说", 2},
                    Answer{{u"知道了"}, 0, 0, u"知道了", 0}));

// The folder name holds a space and Chinese characters, so the typed path is tested along with the
// dialogs.
TEST(FileDialogs, TheCommonDialogsGiveTheTypedPath) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / L"选择 文件";
  std::filesystem::create_directories(folder);
  const std::u16string existing = TextFromPath(folder / L"设备表.xlsx");
  std::ofstream(PathFromText(existing)) << "x";
  const std::u16string fresh = TextFromPath(folder / L"新 表.xlsx");
  FileDialogOptions options;
  options.filters = {{u"Microsoft Excel Files(*.xls *.xlsx)", {u"*.xls", u"*.xlsx"}}};
  options.initialFolder = TextFromPath(folder);
  for (const bool save : {false, true}) {
    options.title = save ? u"另存为" : u"打开";
    // Opening needs a file that exists; saving takes a name not yet used, so no question about
    // overwriting comes up.
    const std::u16string typed = save ? fresh : existing;
    std::u16string chosen;
    bool picked = false;
    {
      Answerer user([&] {
        // The wait goes by title, which changes between the two rounds, so the dialog found is the
        // one for this round.
        if (HWND box = windows_test::WaitForDialog(options.title)) windows_test::ChooseFile(box, typed);
      });
      picked = save ? PickSaveFile(nullptr, options, chosen) : PickOpenFile(nullptr, options, chosen);
    }
    EXPECT_TRUE(picked);
    EXPECT_EQ(chosen, typed);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
