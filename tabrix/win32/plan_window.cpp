/*
 * Draws the latest generate result as bars of address space in a window of its own, and exports
 * that picture as PNG or SVG. GenerateFinished stores the result and derives the bars, hit areas,
 * header data and picture height from it, then has the canvas repainted. Paint works in picture
 * coordinates times a zoom, which lets it serve both the canvas and ExportPng; the mouse handlers
 * divide by the same zoom before asking m_hits. Both window procedures find their PlanWindow
 * through a pointer stored in the window's extra bytes.
 */
#include "tabrix/win32/plan_window.h"

#include <objidl.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <system_error>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include "common/platform/atomic_file.h"
#include "common/platform/local_time.h"
#include "common/platform/utf8_text.h"
#include "common/win32/message_box.h"
#include "common/win32/wide_text.h"
#include "tabrix/plan/plan_picture.h"
#include "tabrix/presenter/plan_texts.h"
#include "tabrix/win32/control_ids.h"

namespace tabrix::win32 {
namespace {

using common::win32::Wide;

// The picture's colours, as its legend names them.
constexpr std::array<COLORREF, 7> kTypeColours = {RGB(0x88, 0x88, 0x88), RGB(0x3b, 0x7d, 0xd8),
                                                  RGB(0x2a, 0x9d, 0x8f), RGB(0x8e, 0x5b, 0xd6),
                                                  RGB(0xe0, 0x7b, 0x39), RGB(0xd4, 0xa0, 0x17),
                                                  RGB(0xc2, 0x18, 0x5b)};
// Indexed by TypeIndex, in the same order as kTypeColours; entry 0 takes the types outside 1 to 6.
constexpr const wchar_t* kTypeNames[7] = {L"其他", L"分机", L"层主机", L"栋主机", L"区主机", L"管理员", L"管理中心"};
constexpr COLORREF kReservedColour = RGB(0x44, 0x44, 0x44);
constexpr COLORREF kGatewayColour = RGB(0, 0, 0);
constexpr COLORREF kFreeColour = RGB(0xcf, 0xea, 0xd2);
constexpr COLORREF kUnusedColour = RGB(0xee, 0xee, 0xee);
constexpr COLORREF kFaultColour = RGB(0xd0, 0, 0);

constexpr wchar_t kWindowClass[] = L"TabrixPlanWindow";
constexpr wchar_t kCanvasClass[] = L"TabrixPlanCanvas";

// The result is always 0 to 6, a valid index into the seven-entry arrays: type 9 gives 0.
int TypeIndex(uint8_t type) { return type >= 1 && type <= 6 ? type : 0; }

// The highest byte comes first: 0xC0A80001 gives 192.168.0.1.
std::wstring Dotted(uint32_t address) {
  return std::to_wstring(address >> 24) + L"." + std::to_wstring((address >> 16) & 255) + L"." +
         std::to_wstring((address >> 8) & 255) + L"." + std::to_wstring(address & 255);
}

// The brush is deleted at once because one paint calls this for each column of each bar, and GDI
// handles are limited.
void Fill(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

void Text(HDC dc, int x, int y, const std::wstring& text, COLORREF colour = RGB(0, 0, 0)) {
  SetTextColor(dc, colour);
  TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

void RegisterClasses() {
  // A class name can be registered just once per process, however many PlanWindow objects are
  // made.
  static bool registered = false;
  if (registered) return;
  registered = true;
  WNDCLASSEXW window{};
  window.cbSize = sizeof(window);
  // Messages sent during creation get default handling; the constructor installs the real
  // procedures once the object pointer is in place.
  window.lpfnWndProc = DefWindowProcW;
  window.hInstance = GetModuleHandleW(nullptr);
  window.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window.lpszClassName = kWindowClass;
  // Room for one pointer at offset 0, where both procedures look for their PlanWindow. The canvas
  // class inherits it through the copy below.
  window.cbWndExtra = sizeof(void*);
  RegisterClassExW(&window);
  WNDCLASSEXW canvas = window;
  canvas.hbrBackground = nullptr;
  canvas.lpszClassName = kCanvasClass;
  // The zoom depends on the canvas width, so a resize must repaint the whole canvas and not just
  // the strip uncovered.
  canvas.style = CS_HREDRAW | CS_VREDRAW;
  RegisterClassExW(&canvas);
}

}  // namespace

PlanWindow::PlanWindow(HWND owner, FilePicker& picker, std::function<void(int row)> rowChosen)
    : m_owner(owner), m_picker(picker), m_rowChosen(std::move(rowChosen)) {
  RegisterClasses();
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  // Created without WS_VISIBLE, so the window stays hidden until Show.
  m_window = CreateWindowExW(0, kWindowClass, Wide(kPlanWindowTitle).c_str(),
                             WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                             900, 560, owner, nullptr, instance, nullptr);
  // The pointer goes in before the procedure that reads it; until then a message would only get
  // default handling.
  SetWindowLongPtrW(m_window, 0, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Procedure));
  // Borrowed from the owner and used again in Paint; this class does not delete it.
  m_font = reinterpret_cast<HFONT>(SendMessageW(owner, WM_GETFONT, 0, 0));
  // The 10 by 10 size is a placeholder until Layout runs. For a child window the menu argument
  // carries the control id, which GetDlgItem uses later.
  auto add = [&](const wchar_t* windowClass, const wchar_t* text, DWORD style, int id) {
    HWND control = CreateWindowExW(0, windowClass, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10,
                                   m_window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   instance, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    return control;
  };
  add(L"Static", L"", SS_LEFT | SS_NOPREFIX, kIdPlanHeader);
  add(L"Button", L"导出…", WS_TABSTOP | BS_PUSHBUTTON, kIdPlanExport);
  m_canvas = add(kCanvasClass, L"", 0, kIdPlanCanvas);
  SetWindowLongPtrW(m_canvas, 0, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(m_canvas, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CanvasProcedure));
  add(L"Static", L"", SS_LEFT | SS_NOPREFIX, kIdPlanHover);
  UpdateHeader();
  Layout();
}

PlanWindow::~PlanWindow() {
  // An owned window is destroyed together with its owner, so the handle may already be dead here.
  if (m_window != nullptr && IsWindow(m_window)) {
    // Clearing both pointers first sends the messages of DestroyWindow to default handling instead
    // of to an object being destroyed.
    SetWindowLongPtrW(m_window, 0, 0);
    SetWindowLongPtrW(m_canvas, 0, 0);
    DestroyWindow(m_window);
  }
}

void PlanWindow::Show() {
  ShowWindow(m_window, SW_SHOWNORMAL);
  SetForegroundWindow(m_window);
}

// For the message loop: true means the message was consumed, such as a Tab key, and must not be
// dispatched again. Messages for other windows are left alone.
bool PlanWindow::IsDialogMessageFor(MSG& message) {
  if (message.hwnd != m_window && !IsChild(m_window, message.hwnd)) return false;
  return IsDialogMessageW(m_window, &message) != FALSE;
}

void PlanWindow::GenerateFinished(const EngineResult& result, const std::u16string& tableFile) {
  // The copy comes first because the hit areas and bars below are built from m_result, not from
  // the caller's object.
  m_result = result;
  m_hits.Reset(m_result);
  m_bars = PlanBars(m_result);
  m_hasResult = true;
  m_outOfDate = false;
  m_tableFile = tableFile;
  std::tm local{};
  char when[32] = {};
  // If the local time cannot be had, the buffer stays empty and so does the time in the header.
  if (common::LocalTime(std::time(nullptr), local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  m_when = common::FromUtf8(when);
  std::error_code ec;
  // Resolved now, so a later change of the current folder does not alter the path shown; on an
  // error the path is empty instead of an exception.
  m_documentFile = common::win32::TextFromPath(std::filesystem::absolute("test.xml", ec));
  // The height is the largest of three values: 130, the lowest bar's end plus 60, and 34 for each
  // segment and free block plus 130. Two segments and one free block give at least 232.
  m_pictureHeight = 70 + 60;
  for (const PlanBar& bar : m_bars)
    m_pictureHeight = std::max(m_pictureHeight, static_cast<int>(bar.top + bar.height) + 60);
  m_pictureHeight = std::max(m_pictureHeight,
                             70 + static_cast<int>(m_result.segments.size() + m_result.freeBlocks.size()) * 34 + 60);
  UpdateHeader();
  InvalidateRect(m_canvas, nullptr, TRUE);
  // A failed run opens the window on its cause.
  if (!m_result.succeeded) Show();
}

void PlanWindow::MarkOutOfDate() {
  // Without a result there is nothing to mark, and repeated edits of the table do not rewrite the
  // header. GenerateFinished clears the mark.
  if (!m_hasResult || m_outOfDate) return;
  m_outOfDate = true;
  UpdateHeader();
}

void PlanWindow::UpdateHeader() {
  std::u16string text = kPlanNoResultText;
  if (m_hasResult) {
    text = PlanHeaderText(m_result.succeeded, m_when, m_tableFile, m_documentFile);
    if (m_outOfDate) text = std::u16string(kPlanOutOfDateText) + u"\n" + text;
  }
  common::win32::SetText(GetDlgItem(m_window, kIdPlanHeader), text);
}

// Runs on every WM_SIZE. In a client area 900 wide the header spans 6 to 808 and the button starts
// at 814. The lower bounds of 10 keep sizes positive when the window is very small.
void PlanWindow::Layout() {
  RECT client;
  GetClientRect(m_window, &client);
  const int line = 18;
  const int button = 80;
  MoveWindow(GetDlgItem(m_window, kIdPlanHeader), 6, 4, std::max<int>(client.right - button - 18, 10), 2 * line, TRUE);
  MoveWindow(GetDlgItem(m_window, kIdPlanExport), client.right - button - 6, 6, button, 24, TRUE);
  MoveWindow(m_canvas, 6, 2 * line + 10, std::max<int>(client.right - 12, 10),
             std::max<int>(client.bottom - 3 * line - 20, 10), TRUE);
  MoveWindow(GetDlgItem(m_window, kIdPlanHover), 6, client.bottom - line - 4,
             std::max<int>(client.right - 12, 10), line, TRUE);
}

// The picture fits the canvas's width (never above its own size).
double PlanWindow::Zoom() const {
  RECT client;
  GetClientRect(m_canvas, &client);
  // A canvas half as wide as the picture gives 0.5; a wider one stays at 1.0, and 0.2 is the floor
  // for very narrow ones.
  return std::clamp(static_cast<double>(client.right) / m_pictureWidth, 0.2, 1.0);
}

// Called with the screen's DC and with ExportPng's memory DC, so it must not depend on the canvas;
// the scale comes in as zoom.
void PlanWindow::Paint(HDC dc, double zoom) const {
  // Rounds to the nearest pixel: 15 at zoom 0.5 is 7.5 and becomes 8. Edges computed from the same
  // value therefore meet without gaps.
  auto at = [zoom](double value) { return static_cast<int>(value * zoom + 0.5); };
  SetBkMode(dc, TRANSPARENT);
  Fill(dc, {0, 0, at(m_pictureWidth), at(m_pictureHeight)}, RGB(255, 255, 255));
  if (!m_hasResult) return;
  HGDIOBJ oldFont = SelectObject(dc, m_font);
  const std::wstring heading = std::wstring(L"地址规划：") + (m_result.succeeded ? L"已生成" : L"生成失败") +
                               L"，" + std::to_wstring(m_result.segments.size()) + L" 个网段，" +
                               std::to_wstring(m_result.freeBlocks.size()) + L" 个空闲地址块";
  Text(dc, at(10), at(6), heading);
  const std::string sentence = FailureSentence(m_result.failure);
  if (!sentence.empty()) Text(dc, at(10), at(28), common::win32::WideFromUtf8(sentence), kFaultColour);
  // The legend.
  int x = 10;
  // Each entry moves x by 14, 12 per character and a gap of 12, so a two-character name takes 50
  // and the next swatch starts there.
  auto legend = [&](COLORREF colour, const wchar_t* name) {
    Fill(dc, {at(x), at(50), at(x + 10), at(60)}, colour);
    Text(dc, at(x + 14), at(48), name);
    x += 14 + 12 * static_cast<int>(wcslen(name)) + 12;
  };
  // Starts at 1, so the entry for other types is not in the legend.
  for (int t = 1; t <= 6; ++t) legend(kTypeColours[t], kTypeNames[t]);
  legend(kReservedColour, L"保留地址");
  legend(kGatewayColour, L"网关");
  legend(kFreeColour, L"空闲地址块");
  legend(kUnusedColour, L"未使用");

  // Free blocks: the bands between the segments' bars.
  std::vector<std::vector<const PlannedDevice*>> devicesOf(m_result.segments.size());
  // The pointers refer into m_result, which does not change during a paint. Groups whose segment
  // index is out of range are left out.
  for (const PlannedGroup& group : m_result.groups)
    if (group.segment >= 0 && group.segment < static_cast<int>(devicesOf.size()))
      for (const PlannedDevice& device : group.devices) devicesOf[group.segment].push_back(&device);
  // These are compared with segment.number, not with positions in the segments list, and number 0
  // is never treated as faulty.
  const std::vector<int32_t> faulty = {m_result.failure.segment, m_result.failure.otherSegment};
  for (const PlanBar& bar : m_bars) {
    const RECT whole{at(bar.left), at(bar.top), at(bar.left + bar.width), at(bar.top + bar.height)};
    if (bar.segment < 0 || bar.segment >= static_cast<int>(m_result.segments.size())) {
      Fill(dc, whole, kFreeColour);
      continue;
    }
    const PlannedSegment& segment = m_result.segments[bar.segment];
    const uint32_t last = bar.start + static_cast<uint32_t>(bar.size - 1);
    Text(dc, at(10), at(bar.top - 4), L"网段 " + std::to_wstring(segment.number) + L"  " +
                                           Dotted(bar.start) + L"–" + Dotted(last));
    Text(dc, at(10), at(bar.top + 10),
         L"mask " + Dotted(segment.mask) + L"  网关 " + Dotted(segment.gateway) + L"  " +
             std::to_wstring(devicesOf[bar.segment].size()) + L" 台设备",
         RGB(0x55, 0x55, 0x55));
    Fill(dc, whole, kUnusedColour);
    const bool fault = segment.number != 0 &&
                       std::find(faulty.begin(), faulty.end(), segment.number) != faulty.end();
    if (fault) {
      HBRUSH frame = CreateSolidBrush(kFaultColour);
      RECT outline = whole;
      // The first ring lies on the bar's edge and the next two each one pixel further out, the
      // same thickness at every zoom.
      for (int i = 0; i < 3; ++i) {
        FrameRect(dc, &outline, frame);
        InflateRect(&outline, 1, 1);
      }
      DeleteObject(frame);
    }
    // Per column: the type most of its devices have; reserved addresses and
    // the gateway over them.
    const int columns = static_cast<int>(std::min<uint64_t>(bar.size, static_cast<uint64_t>(bar.width)));
    auto columnOf = [&](uint32_t address) {
      // Multiplying in 64 bits keeps large blocks from overflowing. With 256 addresses in 128
      // columns, offset 200 falls into column 100.
      return static_cast<int>(uint64_t{address - bar.start} * columns / bar.size);
    };
    std::vector<std::array<uint32_t, 7>> counts(columns, std::array<uint32_t, 7>{});
    std::vector<char> mark(columns, 0);
    // The unsigned subtraction checks both ends at once: an address below bar.start wraps to a
    // huge value and fails the test, so columnOf only gets offsets inside the bar.
    for (const PlannedDevice* device : devicesOf[bar.segment])
      if (device->address - bar.start < bar.size) ++counts[columnOf(device->address)][TypeIndex(device->code.type)];
    for (uint32_t address : segment.reserved)
      if (address - bar.start < bar.size) mark[columnOf(address)] = 'r';
    // Set after the reserved addresses, so the gateway wins a column they share.
    if (segment.gateway - bar.start < bar.size) mark[columnOf(segment.gateway)] = 'g';
    const double columnWidth = bar.width / columns;
    for (int c = 0; c < columns; ++c) {
      COLORREF colour;
      if (mark[c] != 0) {
        colour = mark[c] == 'g' ? kGatewayColour : kReservedColour;
      } else {
        // The strict comparison gives a tie to the lower type index: two devices each of types 1
        // and 3 show type 1.
        int best = -1;
        for (int t = 0; t < 7; ++t)
          if (counts[c][t] > 0 && (best < 0 || counts[c][t] > counts[c][best])) best = t;
        // A column without devices or marks keeps the unused colour already filled in.
        if (best < 0) continue;
        colour = kTypeColours[best];
      }
      const double left = bar.left + c * columnWidth;
      // At least one pixel wide, so a lone device does not vanish at a small zoom.
      Fill(dc, {at(left), at(bar.top), std::max(at(left + columnWidth), at(left) + 1), at(bar.top + bar.height)},
           colour);
    }
  }
  // The DC goes back with the font it came with, since m_font outlives this paint.
  SelectObject(dc, oldFont);
}

void PlanWindow::OnExport() {
  if (!m_hasResult) return;
  FileDialogRequest request;
  request.title = u"导出地址规划图";
  request.filters = {{u"PNG 图片 (*.png)", {u"*.png"}}, {u"SVG 图片 (*.svg)", {u"*.svg"}}};
  request.initialName = u"plan.png";
  request.confirmOverwrite = true;
  std::u16string chosen;
  // Without a chosen file nothing is written and no message appears.
  if (!m_picker.PickSaveFile(request, chosen)) return;
  const std::u16string target = PlanExportFile(chosen, !PlanExportIsSvg(chosen));
  std::u16string error;
  bool written = false;
  // The final name decides the format, not the name as chosen, so contents and extension agree.
  if (PlanExportIsSvg(target)) {
    std::string reason;
    written = common::WriteFileAtomically(common::win32::PathFromText(target), PlanSvg(m_result), reason);
    error = common::FromUtf8(reason);
  } else {
    written = ExportPng(target, error);
  }
  if (!written)
    common::win32::ShowMessageBox(m_window, common::MessageIcon::kWarning, u"导出失败：" + error,
                                  u"导出地址规划图");
}

bool PlanWindow::ExportPng(const std::u16string& file, std::u16string& error) const {
  // Drawn into a bitmap, encoded by GDI+ into memory, then written whole:
  // a failed export leaves no half-written file.
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  // Nothing else has been created yet, so this return has nothing to release.
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) {
    error = u"GDI+ 不可用";
    return false;
  }
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen DC because a new memory DC holds a monochrome bitmap, and a bitmap
  // compatible with that would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, m_pictureWidth, m_pictureHeight);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // Full size, whatever zoom the window is showing.
  Paint(dc, 1.0);
  // GDI+ must not be given a bitmap that is still selected into a DC, so it is taken out before
  // the encoding.
  SelectObject(dc, old);
  DeleteDC(dc);
  std::string bytes;
  Gdiplus::GpBitmap* image = nullptr;
  IStream* stream = nullptr;
  // The PNG encoder's CLSID, fixed by GDI+.
  const CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
  // Each step runs only if the one before succeeded. Any failure leaves bytes empty, which the
  // single check after the cleanup reports.
  if (Gdiplus::DllExports::GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &image) == Gdiplus::Ok &&
      CreateStreamOnHGlobal(nullptr, TRUE, &stream) == S_OK &&
      Gdiplus::DllExports::GdipSaveImageToStream(image, stream, &png, nullptr) == Gdiplus::Ok) {
    HGLOBAL memory = nullptr;
    GetHGlobalFromStream(stream, &memory);
    // The size comes from the stream because the memory block behind it can be larger than the
    // data written.
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    if (const void* data = GlobalLock(memory)) {
      bytes.assign(static_cast<const char*>(data), static_cast<std::size_t>(stat.cbSize.QuadPart));
      GlobalUnlock(memory);
    }
  }
  // The bytes are already copied, so the stream can go and take its memory along. The image must
  // be disposed of before GdiplusShutdown.
  if (stream) stream->Release();
  if (image) Gdiplus::DllExports::GdipDisposeImage(image);
  DeleteObject(bitmap);
  Gdiplus::GdiplusShutdown(token);
  if (bytes.empty()) {
    error = u"PNG 编码失败";
    return false;
  }
  std::string reason;
  if (common::WriteFileAtomically(common::win32::PathFromText(file), bytes, reason)) return true;
  error = common::FromUtf8(reason);
  return false;
}

LRESULT CALLBACK PlanWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<PlanWindow*>(GetWindowLongPtrW(window, 0));
  // The slot is zero until the constructor fills it and again once the destructor has cleared it.
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT PlanWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      Layout();
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kIdPlanExport) OnExport();
      return 0;
    // Default handling would destroy the window while this object still uses its handles.
    case WM_CLOSE:
      ShowWindow(m_window, SW_HIDE);  // kept for the next look
      return 0;
  }
  return DefWindowProcW(m_window, message, wParam, lParam);
}

LRESULT CALLBACK PlanWindow::CanvasProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<PlanWindow*>(GetWindowLongPtrW(window, 0));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      // The canvas class has no background brush, so the area beyond the picture must be filled
      // here.
      Fill(dc, client, GetSysColor(COLOR_APPWORKSPACE));
      self->Paint(dc, self->Zoom());
      EndPaint(window, &paint);
      return 0;
    }
    // Answering nonzero tells Windows the background is done, which avoids a flash before WM_PAINT
    // covers the whole canvas.
    case WM_ERASEBKGND:
      return 1;
    case WM_MOUSEMOVE: {
      // Mouse positions are canvas pixels and the hit areas use picture coordinates: x 300 at zoom
      // 0.5 looks up 600.
      const double zoom = self->Zoom();
      const std::u16string tip = self->m_hasResult
          ? self->m_hits.ToolTipAt(GET_X_LPARAM(lParam) / zoom, GET_Y_LPARAM(lParam) / zoom, zoom)
          : std::u16string();
      HWND hover = GetDlgItem(self->m_window, kIdPlanHover);
      // Setting the text repaints the control, so it is done only when the tip differs, not on
      // every mouse move.
      if (common::win32::TextOf(hover) != tip) common::win32::SetText(hover, tip);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      if (!self->m_hasResult) return 0;
      const double zoom = self->Zoom();
      const int row = self->m_hits.RowAt(GET_X_LPARAM(lParam) / zoom, GET_Y_LPARAM(lParam) / zoom, zoom);
      // A negative row means no row was hit, and the callback may be empty.
      if (row >= 0 && self->m_rowChosen) self->m_rowChosen(row);
      return 0;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace tabrix::win32
