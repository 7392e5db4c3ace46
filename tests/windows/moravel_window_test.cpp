// moravel.exe's windows under Wine, driven by control id as a technician's
// clicks and keys arrive, against the Linux stand-in device that
// scripts/test-windows starts on loopback addresses of its own and names in
// the environment:
//   MORAVEL_WINGUI_DEVICE       a device answering version "V9.8.7 测试"
//   MORAVEL_WINGUI_SLOW_DEVICE  a device answering seconds late
//   MORAVEL_WINGUI_SLOW_DEVICE_ROOT  its file folder (a Linux path, reached
//                               through Wine's drive Z:)
//   MORAVEL_WINGUI_FLEET        A.B.C of a fleet A.B.C.1-40 answering "V<n>",
//                               every fifth device refusing connections
// A screenshot of each window goes to INTERCOM_SCREENSHOT_DIR when set.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/win32/wide_text.h"
#include "moravel/presenter/batch_dialog_template.h"
#include "moravel/presenter/batch_presenter.h"
#include "moravel/presenter/batch_rows.h"
#include "moravel/presenter/main_extras.h"
#include "moravel/presenter/moravel_dialog_template.h"
#include "moravel/win32/main_window.h"
#include "tests/support/scratch_folder.h"
#include "window_driver.h"

namespace moravel::win32 {
namespace {

using namespace std::chrono_literals;
using windows_test::Answerer;
using windows_test::PumpUntil;
using windows_test::TextOfWindow;
using windows_test::WaitForDialog;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The window over a fresh working folder: the folder a technician chose in
// an earlier run (per user, so an earlier test's) must not be taken.
class MoravelWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Moravel\\Moravel", L"workingFolder");
    m_window = std::make_unique<MainWindow>(GetModuleHandleW(nullptr));
    ASSERT_TRUE(m_window->Create(SW_SHOW));
    m_dialog = windows_test::WaitForWindow(
        [](HWND window) { return TextOfWindow(window) == MainDialogTemplate().caption; }, 5s);
    ASSERT_NE(m_dialog, nullptr);
  }
  void TearDown() override {
    if (m_dialog && IsWindow(m_dialog)) DestroyWindow(m_dialog);
    windows_test::Pump();
    m_window.reset();
  }

  HWND Control(int id) const { return GetDlgItem(m_dialog, id); }
  std::u16string Text(int id) const { return TextOfWindow(Control(id)); }
  void Type(int id, const std::string& utf8) {
    SendMessageW(Control(id), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(common::win32::WideFromUtf8(utf8).c_str()));
  }
  bool Running() const { return IsWindowVisible(Control(kIdCancelWork)) != FALSE; }

  test_support::ScratchFolder m_folder{test_support::ScratchFolder::Enter::kYes};
  std::unique_ptr<MainWindow> m_window;
  HWND m_dialog = nullptr;
};

TEST_F(MoravelWindowTest, ReadVersionShowsTheDevicesVersion) {
  const std::string device = Environment("MORAVEL_WINGUI_DEVICE");
  ASSERT_FALSE(device.empty()) << "run through scripts/test-windows, which starts the device";
  Type(kIdIpBox, device);
  windows_test::Press(m_dialog, kIdReadVersion);
  EXPECT_TRUE(Running());
  // While it runs the job buttons take no second press.
  EXPECT_FALSE(IsWindowEnabled(Control(kIdReadVersion)));
  ASSERT_TRUE(PumpUntil([&] { return !Running(); }, 20s));
  EXPECT_EQ(Text(kIdVersionBox), u"V9.8.7 测试");
  EXPECT_TRUE(IsWindowEnabled(Control(kIdReadVersion)));
  // The line under the IP box names the folder the files come from.
  EXPECT_EQ(Text(kIdWorkingFolderLine).rfind(u"工作目录：", 0), 0u) << "line shows the folder";
}

// 取消 while the device has the file and has not answered yet: the job
// ends as cancelled with the message saying what the device was left with;
// the device holds the whole file or none of it, and nothing is read back
// (no test_from_dev.xml, whole or partial, nor a temporary of one).
TEST_F(MoravelWindowTest, CancelledUploadLeavesNoPartialFile) {
  const std::string device = Environment("MORAVEL_WINGUI_SLOW_DEVICE");
  const std::string deviceRoot = Environment("MORAVEL_WINGUI_SLOW_DEVICE_ROOT");
  ASSERT_FALSE(device.empty() || deviceRoot.empty())
      << "run through scripts/test-windows, which starts the device";
  const std::string sent(400000, 'x');
  m_folder.Write("test.xml", sent);
  Type(kIdIpBox, device);
  std::u16string shown;
  Answerer answer([&] {
    HWND box = WaitForDialog(kAppTitle, 60s);
    if (!box) return;
    shown = TextOfWindow(GetDlgItem(box, 0xFFFF));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  windows_test::Press(m_dialog, kIdUploadHostConfigUserDev);
  // The file is on its way once control 1007 counts it out.
  ASSERT_TRUE(PumpUntil([&] { return Text(kIdProgressText).rfind(u"Process:", 0) == 0; }, 30s));
  windows_test::Press(m_dialog, kIdCancelWork);
  EXPECT_FALSE(IsWindowEnabled(Control(kIdCancelWork)));
  ASSERT_TRUE(PumpUntil([&] { return !Running(); }, 30s));
  PumpUntil([&] { return !shown.empty(); }, 10s);
  EXPECT_NE(shown.find(u"已取消"), std::u16string::npos)
      << common::win32::Utf8FromWide(common::win32::Wide(shown));
  for (const std::string& name : m_folder.List()) EXPECT_EQ(name, "test.xml") << "left behind";
  // The stand-in keeps what it was sent under its root (UserDev/test.xml).
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           common::win32::PathFromText(
               common::win32::FromWide(common::win32::WideFromUtf8(deviceRoot))),
           error)) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(entry.file_size(), sent.size()) << entry.path().string() << " is partial";
    }
  }
}

std::u16string Utf16(const std::string& utf8) {
  return common::win32::FromWide(common::win32::WideFromUtf8(utf8));
}

std::u16string GridCell(HWND grid, int row, int column) {
  wchar_t text[512] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 512;
  SendMessageW(grid, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return common::win32::FromWide(text);
}

// The batch window, opened by 批量操作…, over a fleet of 40 stand-in
// devices typed as a range: every row ends with its own device's outcome
// (its version, or the failure of a device that refuses), and 导出报告
// writes the report through the common save dialog, as a user picks it.
TEST_F(MoravelWindowTest, BatchOverAFleetEndsWithEachRowsOutcomeAndExportsItsReport) {
  const std::string fleet = Environment("MORAVEL_WINGUI_FLEET");
  ASSERT_FALSE(fleet.empty()) << "run through scripts/test-windows, which starts the fleet";
  windows_test::Press(m_dialog, kIdBatchButton);
  HWND batch = WaitForDialog(kBatchTitle, 5s);
  ASSERT_NE(batch, nullptr);
  SendMessageW(GetDlgItem(batch, kIdBatchListBox), WM_SETTEXT, 0,
               reinterpret_cast<LPARAM>(common::win32::WideFromUtf8(fleet + ".1-40").c_str()));
  windows_test::Press(batch, kIdBatchStart);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(batch, kIdBatchStop)));
  ASSERT_TRUE(PumpUntil([&] { return IsWindowEnabled(GetDlgItem(batch, kIdBatchStart)) != FALSE; },
                        120s));
  HWND grid = GetDlgItem(batch, kIdBatchGrid);
  ASSERT_EQ(SendMessageW(grid, LVM_GETITEMCOUNT, 0, 0), 40);
  for (int row = 0; row < 40; ++row) {
    const int device = row + 1;
    const bool refuses = device % 5 == 0;
    const std::string number = std::to_string(device);
    EXPECT_EQ(GridCell(grid, row, kBatchColumnIp), Utf16(fleet + '.' + number));
    EXPECT_EQ(GridCell(grid, row, kBatchColumnState), refuses ? u"失败" : u"成功") << device;
    if (!refuses) {
      EXPECT_NE(GridCell(grid, row, kBatchColumnMessage).find(Utf16('V' + number)),
                std::u16string::npos)
          << device;
    }
  }
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(batch, kIdBatchRetry)));

  const std::filesystem::path report = m_folder.Path("报告 1.csv");
  {
    Answerer answer([&] {
      HWND picker = WaitForDialog(u"导出报告", 20s);
      if (picker) windows_test::ChooseFile(picker, common::win32::TextFromPath(report));
    });
    windows_test::Press(batch, kIdBatchExport);
  }
  std::ifstream in(report);
  std::string line;
  int devices = 0;
  while (std::getline(in, line)) devices += line.find(fleet + ".") != std::string::npos;
  EXPECT_EQ(devices, 40);
}

// The client area as 32-bit pixels, top row first, as the screen shows it;
// saved as a bitmap under INTERCOM_SCREENSHOT_DIR when that is set.
std::vector<std::uint32_t> CaptureClient(HWND window, const std::string& shotName) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  windows_test::Pump();
  RECT client{};
  GetClientRect(window, &client);
  const int width = client.right, height = client.bottom;
  if (width <= 0 || height <= 0) return {};
  HDC source = GetDC(window);
  HDC memory = CreateCompatibleDC(source);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
  GdiFlush();
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  std::vector<std::uint32_t> colours(pixels, pixels + static_cast<size_t>(width) * height);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, source);

  const std::string folder = Environment("INTERCOM_SCREENSHOT_DIR");
  if (!folder.empty()) {
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + static_cast<DWORD>(colours.size() * 4);
    std::ofstream out(common::win32::PathFromText(Utf16(folder + "/" + shotName + ".bmp")),
                      std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
    out.write(reinterpret_cast<const char*>(colours.data()),
              static_cast<std::streamsize>(colours.size() * 4));
  }
  return colours;
}

// A window whose client area is one colour was not drawn (missing font,
// failed template, controls never painted): each of the program's windows,
// as it opens.
TEST_F(MoravelWindowTest, EachWindowsClientAreaIsDrawn) {
  struct Case {
    const char* shot;
    std::function<HWND()> open;
  };
  const Case cases[] = {
      {"moravel-main-windows", [&] { return m_dialog; }},
      {"moravel-batch-windows",
       [&] {
         windows_test::Press(m_dialog, kIdBatchButton);
         return WaitForDialog(kBatchTitle, 5s);
       }},
  };
  for (const Case& c : cases) {
    HWND window = c.open();
    ASSERT_NE(window, nullptr) << c.shot;
    windows_test::Pump();
    const std::vector<std::uint32_t> colours = CaptureClient(window, c.shot);
    ASSERT_GT(colours.size(), 10000u) << c.shot;
    size_t differing = 0;
    for (std::uint32_t colour : colours) differing += (colour & 0xFFFFFF) != (colours[0] & 0xFFFFFF);
    // Text and frames take a few per cent of a dialog's pixels.
    EXPECT_GT(differing, colours.size() / 100) << c.shot;
  }
}

}  // namespace
}  // namespace moravel::win32
