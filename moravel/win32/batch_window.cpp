/*
 * Drives the batch dialog: it builds the controls, passes commands to m_presenter and shows what
 * m_presenter and m_rows answer. LoadList fills the rows, and RunBatch plans a run and begins it
 * with this object as observer. The observer calls only queue notes under m_notesMutex; a timer
 * moves the notes into the rows and, once the batch has finished, OnBatchEnded fetches the final
 * results. Closing merely hides the window, so list and results are still there at the next Show.
 */
#include "moravel/win32/batch_window.h"

#include <commctrl.h>

#include <utility>

#include "common/dialog/close_question.h"
#include "common/win32/dialog_resource.h"
#include "common/win32/file_dialogs.h"
#include "common/win32/message_box.h"
#include "common/win32/wide_text.h"
#include "moravel/app/workflows/jobs.h"
#include "moravel/presenter/batch_dialog_template.h"

namespace moravel::win32 {
namespace {

using common::win32::SetText;
using common::win32::TextOf;
using common::win32::Wide;

// The workers' notes reach the grid at this pace.
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT kTickMs = 150;

// Cuts the running executable's path at its last separator and leaves no trailing one:
// C:\Tools\a.exe gives C:\Tools. A path without a separator gives an empty text.
std::u16string ProgramFolderOfThisProgram() {
  wchar_t path[MAX_PATH * 4] = {};
  GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  std::wstring folder = path;
  folder.erase(folder.find_last_of(L"\\/") == std::wstring::npos ? 0 : folder.find_last_of(L"\\/"));
  return common::win32::FromWide(folder);
}

// Local time cut to the minute, used for the proposed report name.
LocalMinute ClockNow() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute};
}

// Keeps a pointer to the owner's handle, not the handle itself, because the prompts are created
// before the window is. Each prompt reads the handle when it opens. The three pickers return an
// empty text when no file was picked.
class Win32BatchPrompts final : public BatchPrompts {
 public:
  explicit Win32BatchPrompts(const HWND* owner) : m_owner(owner) {}
  void ShowMessage(const std::u16string& text, const std::u16string& title,
                   MessageIcon icon) override {
    common::win32::ShowMessageBox(*m_owner, icon, text, title);
  }
  bool AskYesNo(const std::u16string& text, const std::u16string& title) override {
    return common::win32::AskYesNo(*m_owner, common::MessageIcon::kQuestion, text, title, false);
  }
  std::u16string PickListFile(const std::u16string& startIn) override {
    common::win32::FileDialogOptions options;
    options.title = u"打开设备列表";
    options.filters = {{u"设备列表 (*.csv *.xlsx *.xls *.txt)", {u"*.csv", u"*.xlsx", u"*.xls", u"*.txt"}},
                       {u"所有文件 (*)", {u"*.*"}}};
    options.initialFolder = startIn;
    std::u16string path;
    return common::win32::PickOpenFile(*m_owner, options, path) ? path : std::u16string();
  }
  std::u16string PickReportFile(const std::u16string& proposed) override {
    common::win32::FileDialogOptions options;
    options.title = u"导出报告";
    options.filters = {{u"Excel (*.xlsx)", {u"*.xlsx"}}, {u"CSV (*.csv)", {u"*.csv"}}};
    // D:\site\run.xlsx is split into the folder D:\site and the name run.xlsx. Without a separator
    // the whole text is the name and no start folder is set.
    const size_t slash = proposed.find_last_of(u"\\/");
    options.initialName = slash == std::u16string::npos ? proposed : proposed.substr(slash + 1);
    if (slash != std::u16string::npos) options.initialFolder = proposed.substr(0, slash);
    options.confirmOverwrite = true;
    std::u16string path;
    return common::win32::PickSaveFile(*m_owner, options, path) ? path : std::u16string();
  }
  std::u16string PickPngFile(const std::u16string& startIn) override {
    common::win32::FileDialogOptions options;
    options.title = u"选择图片";
    options.filters = {{u"PNG Files (*.png)", {u"*.png"}}};
    options.initialFolder = startIn;
    std::u16string path;
    return common::win32::PickOpenFile(*m_owner, options, path) ? path : std::u16string();
  }

 private:
  const HWND* m_owner;
};

}  // namespace

// Creates no window; the first Show does. The prompts hold the address of m_window, so this object
// must not move while they exist.
BatchWindow::BatchWindow(HINSTANCE instance, HWND owner)
    : m_instance(instance), m_owner(owner), m_prompts(std::make_unique<Win32BatchPrompts>(&m_window)) {}

BatchWindow::~BatchWindow() {
  // The presenter cancels a batch still running and waits for it; the
  // observer (this) outlives that.
  if (m_presenter.Running()) {
    m_presenter.Cancel();
    m_presenter.WaitForEnd();
    m_presenter.End();
  }
  // Done in the destructor's body because DestroyWindow still sends messages to Procedure, which
  // needs the members alive.
  if (m_window) DestroyWindow(m_window);
}

void BatchWindow::Show(const std::u16string& workingFolder, const std::u16string& programFolder) {
  if (!m_window) {
    common::win32::DialogFrame frame;
    frame.resizable = true;
    frame.minimizeBox = true;
    // With LVS_OWNERDATA the list stores no cell texts: it is told a row count by ShowRows and
    // asks for each text through OnNotify.
    frame.controlStyles = {{kIdBatchGrid, LVS_OWNERDATA | LVS_SHOWSELALWAYS, 0, 0}};
    m_window = common::win32::CreateTemplateDialog(m_instance, m_owner, BatchDialogTemplate(), frame,
                                                   &BatchWindow::Procedure,
                                                   reinterpret_cast<LPARAM>(this));
    // After a failed creation m_window is null again, so the next Show makes a new attempt.
    if (!m_window) return;
  }
  // A running batch keeps the folders it was started with; new ones are taken over at a Show with
  // no batch running.
  if (!m_presenter.Running()) {
    m_presenter.SetFolders(
        BatchFolders::ForWindow(workingFolder, programFolder, ProgramFolderOfThisProgram()));
  }
  ShowWindow(m_window, SW_SHOW);
  SetForegroundWindow(m_window);
}

INT_PTR CALLBACK BatchWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<BatchWindow*>(lParam);
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    // CreateTemplateDialog has not returned yet, and OnInitDialog already needs the handle.
    self->m_window = window;
    self->OnInitDialog();
    return TRUE;
  }
  auto* self = reinterpret_cast<BatchWindow*>(GetWindowLongPtrW(window, DWLP_USER));
  // Messages that come before WM_INITDIALOG, such as WM_SETFONT, find no object stored and are
  // left to the default handling.
  return self ? self->Handle(message, wParam, lParam) : FALSE;
}

INT_PTR BatchWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_NOTIFY:
      // A dialog procedure cannot return a notification's result directly: it goes into
      // DWLP_MSGRESULT, and TRUE tells the dialog to use it.
      SetWindowLongPtrW(m_window, DWLP_MSGRESULT, OnNotify(*reinterpret_cast<NMHDR*>(lParam)));
      return TRUE;
    case WM_TIMER:
      if (wParam == kTickTimer) OnTimer();
      return TRUE;
    case WM_CLOSE:
      RequestClose();
      return TRUE;
    default:
      return FALSE;
  }
}

void BatchWindow::OnInitDialog() {
  // A group box-free window, but the same reason as the main dialog: the
  // dialog paints its own background under every control.
  SetWindowLongPtrW(m_window, GWL_STYLE,
                    GetWindowLongPtrW(m_window, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_CLIPCHILDREN));
  // The chooser is created here and not from the template, so it has to be given the dialog's font
  // by hand.
  const HFONT font = reinterpret_cast<HFONT>(SendMessageW(m_window, WM_GETFONT, 0, 0));
  // Converts dialog units to the pixels that CreateWindowExW expects. The right and bottom edges
  // are converted rather than the width and height, which are then taken as differences.
  auto place = [&](const common::DialogRect& rect) {
    RECT r{rect.x, rect.y, rect.x + rect.cx, rect.y + rect.cy};
    MapDialogRect(m_window, &r);
    return r;
  };
  RECT r = place(kBatchJobChooserRect);
  HWND chooser = CreateWindowExW(0, WC_COMBOBOXW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP |
                                     WS_VSCROLL | CBS_DROPDOWNLIST,
                                 r.left, r.top, r.right - r.left, r.bottom - r.top, m_window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIdBatchJobChooser)),
                                 m_instance, nullptr);
  SendMessageW(chooser, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (const Job& job : Jobs()) {
    const int index = static_cast<int>(SendMessageW(
        chooser, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(BatchJobCaption(job)).c_str())));
    // Entry n of m_jobs belongs to item n of the chooser, which SelectedJob relies on. The box is
    // created without sorting, and a job that could not be added is left out of both.
    if (index >= 0) m_jobs.push_back(&job);
    if (std::string_view(job.name) == kFirstBatchJob) {
      SendMessageW(chooser, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
  }
  r = place(kBatchBarRect);
  CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                  r.bottom - r.top, m_window,
                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIdBatchBar)), m_instance, nullptr);

  HWND grid = Control(kIdBatchGrid);
  ListView_SetExtendedListViewStyle(grid, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
  // Pixels, not dialog units, 790 in all. A column added without a width here would get 0 and be
  // invisible.
  static constexpr int kWidths[kBatchColumnCount] = {50, 100, 120, 110, 70, 80, 260};
  for (int column = 0; column < kBatchColumnCount; ++column) {
    std::wstring title = Wide(BatchColumnTitle(column));
    LVCOLUMNW entry{};
    entry.mask = LVCF_TEXT | LVCF_WIDTH;
    entry.pszText = title.data();
    entry.cx = kWidths[column];
    ListView_InsertColumn(grid, column, &entry);
  }
  SetText(Control(kIdBatchParallel), u"16");
  // Selecting an item with CB_SETCURSEL sends no CBN_SELCHANGE, so the controls need this first
  // update.
  UpdateControls();
  UpdateSummary();
}

// Null when nothing is selected, as CB_GETCURSEL then gives -1.
const Job* BatchWindow::SelectedJob() const {
  const LRESULT index = SendMessageW(Control(kIdBatchJobChooser), CB_GETCURSEL, 0, 0);
  return index >= 0 && static_cast<size_t>(index) < m_jobs.size() ? m_jobs[index] : nullptr;
}

void BatchWindow::OnCommand(int id, int code) {
  switch (id) {
    case kIdBatchPickList: {
      const std::u16string path = m_prompts->PickListFile(m_presenter.PickerFolder());
      if (path.empty()) return;
      // The box is filled first because LoadList reads the path from there.
      SetText(Control(kIdBatchListBox), path);
      LoadList();
      return;
    }
    case kIdBatchLoadList:
      LoadList();
      return;
    case kIdBatchJobChooser:
      // The chooser also reports events such as opening and closing its list; those change nothing
      // here.
      if (code == CBN_SELCHANGE) UpdateControls();
      return;
    case kIdBatchStart:
      if (IsRunning()) return;
      // A list typed but not yet loaded is loaded now, as the technician expects.
      if (!m_presenter.BoxIsLoaded(TextOf(Control(kIdBatchListBox))) && !LoadList()) return;
      // A fresh start takes every row and one blank result for each device.
      RunBatch(m_presenter.AllRows(),
               std::vector<batch::DeviceResult>(m_presenter.List().devices.size()));
      return;
    case kIdBatchRetry: {
      if (IsRunning()) return;
      std::vector<batch::DeviceResult> results = m_rows.Results();
      // Worked out before results is moved from. The whole set goes along, so rows that are not
      // run again keep their earlier result. With every row ok nothing starts.
      std::vector<size_t> toRun = RowsNotOk(results);
      if (!toRun.empty()) RunBatch(std::move(toRun), std::move(results));
      return;
    }
    case kIdBatchStop:
      // This only asks for a stop; the end itself is noticed by OnTimer.
      if (IsRunning()) m_presenter.RequestStop();
      UpdateSummary();
      return;
    case kIdBatchExport:
      Export();
      return;
    case IDCANCEL:
      RequestClose();
      return;
    default:
      return;
  }
}

LRESULT BatchWindow::OnNotify(const NMHDR& header) {
  if (header.idFrom != static_cast<UINT_PTR>(kIdBatchGrid) || header.code != LVN_GETDISPINFOW) {
    return 0;
  }
  // The list expects its answer written into the structure it sent, hence the cast away from
  // const.
  auto& info = const_cast<NMLVDISPINFOW&>(reinterpret_cast<const NMLVDISPINFOW&>(header));
  // A negative index turns into a huge size_t and fails the same test as one past the end.
  if ((info.item.mask & LVIF_TEXT) && static_cast<size_t>(info.item.iItem) < m_rows.Size()) {
    const std::u16string cell = m_rows.Cell(static_cast<size_t>(info.item.iItem), info.item.iSubItem);
    // Copies at most cchTextMax - 1 characters and a terminating null, so a longer cell is cut.
    lstrcpynW(info.item.pszText, Wide(cell).c_str(), info.item.cchTextMax);
  }
  return 0;
}

bool BatchWindow::LoadList() {
  std::u16string message;
  if (!m_presenter.LoadBoxList(TextOf(Control(kIdBatchListBox)), message)) {
    // A failure with an empty message is passed on without a box. Either way the rows shown before
    // stay.
    if (!message.empty()) m_prompts->ShowMessage(message, kBatchTitle, MessageIcon::kWarning);
    return false;
  }
  // The rows get the address of the presenter's list, not a list of their own making, and must
  // have it before ShowRows asks for their number.
  m_rows.SetDevices(&m_presenter.List().devices);
  ShowRows();
  UpdateControls();
  UpdateSummary();
  return true;
}

void BatchWindow::RunBatch(std::vector<size_t> toRun, std::vector<batch::DeviceResult> results) {
  BatchForm form;
  form.job = SelectedJob();
  const std::u16string parallel = TextOf(Control(kIdBatchParallel));
  int jobs = 0;
  // Reads leading digits only: 8x gives 8, an empty box 0. Stopping as soon as the value passes
  // kMaxBatchJobs keeps it from overflowing; the line after the loop then brings it into
  // 1..kMaxBatchJobs.
  for (char16_t digit : parallel) {
    if (digit < u'0' || digit > u'9' || jobs > kMaxBatchJobs) break;
    jobs = jobs * 10 + (digit - u'0');
  }
  form.jobs = jobs < 1 ? 1 : jobs > kMaxBatchJobs ? kMaxBatchJobs : jobs;
  std::optional<BatchPlan> plan =
      m_presenter.PlanRun(form, std::move(toRun), std::move(results), *m_prompts);
  // Without a plan nothing has been changed yet: rows, timer and controls stay as they were.
  if (!plan) return;
  // Must come before Begin, which takes the plan over by move.
  m_rows.MarkQueued(plan->toRun);
  m_presenter.Begin(std::move(*plan), this);
  // Notes queued between Begin and the first tick simply wait in m_notes.
  SetTimer(m_window, kTickTimer, kTickMs, nullptr);
  UpdateControls();
  UpdateSummary();
}

// The three observer calls come from the workers, so they touch nothing but m_notes, and that
// under the lock. Windows and m_rows are left to OnTimer.
void BatchWindow::DeviceStarted(size_t index, int attempt) {
  std::lock_guard lock(m_notesMutex);
  m_notes.push_back({index, Note::Kind::kStarted, attempt, {}, {}});
}

void BatchWindow::DeviceProgress(size_t index, const std::u16string& text) {
  std::lock_guard lock(m_notesMutex);
  m_notes.push_back({index, Note::Kind::kProgress, 0, text, {}});
}

void BatchWindow::DeviceFinished(size_t index, const batch::DeviceResult& result) {
  std::lock_guard lock(m_notesMutex);
  // The result is copied into the note, which may outlive the caller's reference.
  m_notes.push_back({index, Note::Kind::kFinished, 0, {}, result});
}

void BatchWindow::OnTimer() {
  std::vector<Note> notes;
  {
    // Swapping under the lock holds the workers up only for a moment, not for the whole update of
    // the rows. The notes are then applied in the order they arrived.
    std::lock_guard lock(m_notesMutex);
    notes.swap(m_notes);
  }
  for (Note& note : notes) {
    switch (note.kind) {
      case Note::Kind::kStarted:
        m_rows.Started(note.row, note.attempt);
        break;
      case Note::Kind::kProgress:
        m_rows.Progress(note.row, std::move(note.text));
        break;
      case Note::Kind::kFinished:
        m_rows.Finished(note.row, std::move(note.result));
        break;
    }
  }
  // A batch whose work is done still counts as running until End has fetched its results, so both
  // tests can hold at once.
  if (m_presenter.Running() && m_presenter.Finished()) {
    OnBatchEnded();
    return;
  }
  // Makes the visible cells ask OnNotify for their texts again, without erasing the background
  // first.
  InvalidateRect(Control(kIdBatchGrid), nullptr, FALSE);
  UpdateSummary();
}

void BatchWindow::OnBatchEnded() {
  KillTimer(m_window, kTickTimer);
  // Comes before the notes are cleared: once the workers are done, none can add a late note that
  // the next run's timer would apply to its rows.
  m_presenter.WaitForEnd();
  {
    // What the workers said last is in the results the batch hands back.
    std::lock_guard lock(m_notesMutex);
    m_notes.clear();
  }
  m_rows.SetResults(m_presenter.End());
  InvalidateRect(Control(kIdBatchGrid), nullptr, FALSE);
  UpdateControls();
  UpdateSummary();
  if (m_closeWhenDone) {
    // Reset so that the next batch does not hide the window at its end.
    m_closeWhenDone = false;
    ShowWindow(m_window, SW_HIDE);
  }
}

void BatchWindow::ShowRows() {
  // The row count is all that a list with LVS_OWNERDATA needs; LVSICF_NOSCROLL keeps the scroll
  // position.
  ListView_SetItemCountEx(Control(kIdBatchGrid), static_cast<int>(m_rows.Size()),
                          LVSICF_NOSCROLL);
  InvalidateRect(Control(kIdBatchGrid), nullptr, FALSE);
}

void BatchWindow::UpdateControls() {
  // The presenter decides from the chosen job and the results, so this has to run again whenever
  // the selection, the list or the running state changes.
  const BatchControls controls = m_presenter.Controls(SelectedJob(), false, m_rows.Results());
  for (int id : {kIdBatchListBox, kIdBatchPickList, kIdBatchLoadList, kIdBatchJobChooser,
                 kIdBatchParallel, kIdBatchStart}) {
    EnableWindow(Control(id), controls.editable);
  }
  EnableWindow(Control(kIdBatchStop), controls.stop);
  EnableWindow(Control(kIdBatchRetry), controls.retry);
  EnableWindow(Control(kIdBatchExport), controls.exportReport);
}

void BatchWindow::UpdateSummary() {
  HWND bar = Control(kIdBatchBar);
  if (const std::optional<BarFigure> figure = m_presenter.Bar()) {
    // The range goes first, because the bar limits a position to the range it has at that moment.
    SendMessageW(bar, PBM_SETRANGE32, 0, figure->maximum);
    SendMessageW(bar, PBM_SETPOS, figure->value, 0);
  } else {
    SendMessageW(bar, PBM_SETPOS, 0, 0);
  }
  SetText(Control(kIdBatchSummary), m_presenter.Summary(m_rows));
}

void BatchWindow::Export() {
  if (!m_presenter.HasList()) return;
  // An empty path means that no file was picked, whereas an empty text from ExportReport means
  // success.
  const std::u16string picked = m_prompts->PickReportFile(m_presenter.ProposedReport(ClockNow()));
  if (picked.empty()) return;
  const std::u16string failure = m_presenter.ExportReport(picked, m_rows.Results());
  if (!failure.empty()) m_prompts->ShowMessage(failure, kBatchTitle, MessageIcon::kWarning);
}

void BatchWindow::RequestClose() {
  if (!IsRunning()) {
    ShowWindow(m_window, SW_HIDE);
    return;
  }
  if (m_prompts->AskYesNo(common::kStopAndCloseQuestion, kBatchTitle)) {
    // With a batch running, Yes only sets this flag and cancels. The hiding is left to
    // OnBatchEnded, which reads the flag after the results are in.
    m_closeWhenDone = true;
    m_presenter.Cancel();
  }
}

}  // namespace moravel::win32
