/*
 * Carries out opening, saving, autosaving and recovery for one table window, and keeps the record
 * that these steps share: the open file's path, the table as last read or saved, and the file's
 * fingerprint. Saving compares the fingerprint before touching the open file, writes, and then
 * renews the whole record through MarkSaved. Opening works on a copy of the table, and the record
 * changes only when Opened is called. Questions, messages, file picking and long work go through
 * the services given to the constructor.
 */
#include "tabrix/presenter/save_presenter.h"

#include <chrono>
#include <system_error>

#include "common/platform/atomic_file.h"
#include "common/platform/file_open.h"
#include "common/workbook/soffice_converter.h"
#include "common/workbook/workbook_kind.h"
#include "tabrix/spreadsheet/spreadsheet_commands.h"
#include "tabrix/spreadsheet/workbook_file.h"
#include "tabrix/spreadsheet/xlsx_write_back.h"
#include "tabrix/table/autosave_file.h"
#include "tabrix/table/csv_write.h"
#include "tabrix/presenter/recent_files.h"
#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

using workbook::WorkbookKind;

WorkbookKind KindOf(const std::u16string& path) { return workbook::WorkbookKindOf(ToUtf8(path)); }

std::u16string NameOf(const std::u16string& path) {
  return FromUtf8(common::Utf8FromPath(common::PathFromUtf8(ToUtf8(path)).filename()));
}

bool SameFile(const std::u16string& a, const std::u16string& b) {
  std::error_code ec;
  const std::filesystem::path pa = common::PathFromUtf8(ToUtf8(a));
  const std::filesystem::path pb = common::PathFromUtf8(ToUtf8(b));
  // Two existing files are compared by identity, so a link and its target count as one. If either
  // is missing, only the normalised absolute paths can be compared.
  if (std::filesystem::exists(pa, ec) && std::filesystem::exists(pb, ec))
    return std::filesystem::equivalent(pa, pb, ec);
  return std::filesystem::absolute(pa, ec).lexically_normal() ==
         std::filesystem::absolute(pb, ec).lexically_normal();
}

// Stands between 保存Excel and the file picker: a target that is the
// workbook open in the window would be replaced by a template copy, losing
// what lies outside the table, so the user is offered 保存 instead; any
// other file it replaces is kept as .bak first.
class SaveExcelGuard : public FilePicker {
 public:
  SaveExcelGuard(FilePicker& picker, QuestionAsker& asker, MessagePrompter& prompter,
                 std::u16string openFile)
      : m_picker(picker), m_asker(asker), m_prompter(prompter), m_openFile(std::move(openFile)) {}
  bool PickOpenFile(const FileDialogRequest& request, std::u16string& path) override {
    return m_picker.PickOpenFile(request, path);
  }
  // Runs inside the export, between the user's pick and the first write. Returning false makes the
  // export see a cancelled pick, so it writes nothing.
  bool PickSaveFile(const FileDialogRequest& request, std::u16string& path) override {
    if (!m_picker.PickSaveFile(request, path)) return false;
    if (!m_openFile.empty() && SameFile(path, m_openFile)) {
      const int answer = m_asker.Ask(
          u"所选文件就是当前打开的工作簿。保存Excel会按模板重写它，表格以外的列和工作表将丢失。\n"
          u"要改用“保存”，只写回修改过的单元格吗？",
          u"保存Excel", {u"保存", u"取消"}, 0, 1);
      // Tells the choice of 保存 apart from a plain cancel, since both return false; SaveExcel reads
      // it once the export has ended.
      saveInstead = answer == 0;
      return false;
    }
    // The copy must exist before the export replaces the file, so a failed backup ends the save
    // here.
    const workbook::WorkbookStatus kept = KeepBackupCopy(ToUtf8(path));
    if (kept.ok()) return true;
    m_prompter.ShowMessage(u"保存失败：" + kept.message + u"\n未写入任何文件。",
                           u"错误提示！", MessageIcon::kStop, true);
    return false;
  }
  bool saveInstead = false;

 private:
  FilePicker& m_picker;
  QuestionAsker& m_asker;
  MessagePrompter& m_prompter;
  std::u16string m_openFile;
};

}  // namespace

// A modified a.xlsx gives "*a.xlsx - " followed by the caption; without a file only the caption,
// and possibly the star, remains.
std::u16string MainWindowTitle(const std::u16string& filePath, bool modified) {
  std::u16string title = kMainCaption;
  if (!filePath.empty()) title = NameOf(filePath) + u" - " + title;
  if (modified) title.insert(title.begin(), u'*');
  return title;
}

bool SavePresenter::OpenPicker::PickOpenFile(const FileDialogRequest& request, std::u16string& path) {
  if (!m_picker.PickOpenFile(request, path)) return false;
  // Cleared for each pick, so that a file that cannot be read does not inherit the fingerprint of
  // one picked earlier. Taking it before the import makes a change during the import show up at
  // the next save.
  fingerprint = WorkbookFingerprint{};
  // Not readable now: the import says why; nothing is known to compare.
  TakeWorkbookFingerprint(ToUtf8(path), fingerprint);
  return true;
}

SavePresenter::SavePresenter(DeviceTable& table, SaveServices services, AutosavePlace autosave)
    : m_table(table), m_services(services), m_place(std::move(autosave)) {
  if (m_services.converterProgram.empty())
    m_services.converterProgram = workbook::kDefaultConverterProgram;
}

// A window that ends normally leaves no autosave, so one found later without a live owner points
// to a crash.
SavePresenter::~SavePresenter() { RemoveAutosave(); }

// The caller must have put the opened content into the table already: the copy made here is the
// baseline that WriteBack compares against.
void SavePresenter::Opened(const std::u16string& path, const WorkbookFingerprint& before) {
  m_filePath = path;
  m_savedTable = m_table;
  m_rowsKnown = true;
  m_fingerprint = before;
  // Only a fallback: a fingerprint taken now would miss a change made while the file was being
  // read.
  if (!m_fingerprint.taken) TakeWorkbookFingerprint(ToUtf8(path), m_fingerprint);
  RemoveAutosave();
}

SavePresenter::OpenedTable SavePresenter::OpenChosen() {
  OpenedTable opened;
  opened.table = m_table;
  OpenPicker picker(m_services.picker);
  // The import fills `opened.table`, not the window's table, so a failed or cancelled import
  // leaves the latter as it was.
  SpreadsheetHost host{opened.table, m_services.prompter, picker, m_services.converterProgram, {}, false, {}};
  if (!m_services.work.Run(u"正在读取工作簿…", [&host] { tabrix::OnOpenFile(host); })) {
    opened.outcome = OpenedTable::kBrokeDown;  // a half-filled copy never reaches the grid
    return opened;
  }
  if (!host.completed) return opened;
  opened.outcome = OpenedTable::kOpened;
  opened.path = host.chosenPath;
  opened.fingerprint = picker.fingerprint;
  opened.notice = host.notice;
  return opened;
}

SavePresenter::OpenedTable SavePresenter::OpenRecent(const std::u16string& path) {
  OpenedTable opened;
  opened.table = m_table;
  opened.path = path;
  // Taken before the import reads it, as 打开文件 does: a change made
  // meanwhile then shows at 保存.
  TakeWorkbookFingerprint(ToUtf8(path), opened.fingerprint);
  RecentFileFailurePrompter prompter(m_services.prompter);
  bool read = false;
  if (!m_services.work.Run(u"正在读取工作簿…", [&] {
        ExcelContext context(opened.table, prompter, m_services.converterProgram);
        read = ImportSpreadsheet(context, path);
        opened.notice = context.notice;
      })) {
    opened.outcome = OpenedTable::kBrokeDown;
    return opened;
  }
  opened.outcome = read ? OpenedTable::kOpened : OpenedTable::kNotOpened;
  return opened;
}

// Unsaved changes are given up only on an explicit 不保存. A save that fails or is cancelled means
// staying, and a successful one is reported separately from leaving without a save.
SavePresenter::Leave SavePresenter::BeforeLeaving(bool modified) {
  if (!modified) return Leave::kGo;
  switch (m_services.asker.Ask(kSaveQuestion, u"Tabrix", {u"保存", u"不保存", u"取消"}, kAnswerSave,
                               kAnswerCancel)) {
    case kAnswerSave: return Save() ? Leave::kSavedThenGo : Leave::kStay;
    case kAnswerDiscard: return Leave::kGo;
    default: return Leave::kStay;
  }
}

bool SavePresenter::IsOpenFile(const std::u16string& path) const {
  return !m_filePath.empty() && SameFile(path, m_filePath);
}

void SavePresenter::Failed(const std::u16string& text) {
  m_services.prompter.ShowMessage(text, u"错误提示！", MessageIcon::kStop, true);
}

// True only if the user agreed and the save under the new name went through, so callers can return
// the result as that of their own save.
bool SavePresenter::OfferSaveAs(const std::u16string& text) {
  const int answer = m_services.asker.Ask(text + u"\n请用“另存为”保存成新文件。", u"保存",
                                          {u"另存为…", u"取消"}, 0, 1);
  return answer == 0 && SaveAs();
}

bool SavePresenter::Save() {
  if (m_filePath.empty()) return SaveAs();
  // An .xls is written whole through the converter, which may not keep all
  // of it: the user picks where it goes.
  if (KindOf(m_filePath) != WorkbookKind::kXlsx && KindOf(m_filePath) != WorkbookKind::kCsv)
    return SaveAs();
  return SaveIntoOpenFile();
}

// Reached from Save and also from SaveAs when the open file is picked again. In the latter case
// the kind may be one that cannot be written back, which the default branch answers with another
// offer to save elsewhere.
bool SavePresenter::SaveIntoOpenFile() {
  switch (KindOf(m_filePath)) {
    case WorkbookKind::kXlsx: return WriteBack();
    case WorkbookKind::kCsv: {
      // A CSV holds the table and nothing else: written whole.
      bool saved = false;
      // A false return does not settle the outcome: `saved` says whether the user has meanwhile
      // saved to another file.
      if (!FileUnchanged(saved)) return saved;
      if (!KeepBackup(m_filePath) || !WriteWhole(m_filePath)) return false;
      MarkSaved(m_filePath);
      return true;
    }
    default:
      return OfferSaveAs(u"“" + NameOf(m_filePath) +
                         u"”是当前打开的工作簿。它不能只写回修改过的单元格，整张按模板重写会丢失"
                         u"表格以外的列和工作表，因此没有写入。");
  }
}

// True means the caller may write. False means it must stop and return `saved`, which is true if
// the offered 另存为 succeeded.
bool SavePresenter::FileUnchanged(bool& saved) {
  saved = false;
  // With no fingerprint on record there is nothing to compare, and the save goes ahead.
  if (!m_fingerprint.taken) return true;
  WorkbookFingerprint now;
  workbook::WorkbookStatus status;
  // If the check itself breaks off, nothing is known about the file, so nothing is written.
  if (!m_services.work.Run(u"正在检查工作簿…", [&] {
        status = TakeWorkbookFingerprint(ToUtf8(m_filePath), now);
      }))
    return false;
  if (status.ok() && now == m_fingerprint) return true;
  const std::u16string why =
      status.ok() ? u"“" + m_filePath +
                        u"”在读入之后已被其他程序修改（大小、修改时间或内容不同）。"
                        u"其中的行可能已经移动，按行位置写回会写进别的设备的行，因此没有写入。"
                  : u"无法确认“" + m_filePath + u"”与读入时相同：" + status.message +
                        u" 因此没有写入。";
  saved = OfferSaveAs(why);
  return false;
}

bool SavePresenter::WriteBack() {
  bool saved = false;
  if (!FileUnchanged(saved)) return saved;
  if (!m_rowsKnown) {
    // Which sheet row holds which device is not known, so writing into the
    // workbook could put devices beside others' notes.
    return OfferSaveAs(
        u"这个表格是从旧版本的自动保存中恢复的，无法确定工作簿中每一行对应哪个设备，"
        u"不能只写回修改的单元格。");
  }
  workbook::WorkbookStatus status;
  const std::string path = ToUtf8(m_filePath);
  // Takes both the table as last read or saved and the current one, which is why `m_savedTable`
  // must match what the workbook holds.
  if (!m_services.work.Run(u"正在保存工作簿…",
                           [&] { status = WriteBackXlsx(path, m_savedTable, m_table); }))
    return false;
  if (status.code == workbook::WorkbookError::kRowsReferenced) {
    // Moving rows under formulas or names that point at them by position
    // would silently change what they point at.
    return OfferSaveAs(status.message);
  }
  if (!status.ok()) {
    Failed(u"保存失败：" + status.message);
    return false;
  }
  // The table just written becomes the baseline; without this the next save would compare against
  // outdated content.
  MarkSaved(m_filePath);
  return true;
}

// Asks for a target and writes the whole table there. Each question and the backup come before the
// write, so backing out at any of them leaves the target's content as it was.
bool SavePresenter::SaveAs() {
  FileDialogRequest request;
  request.title = u"另存为";
  request.filters = {{u"Excel 工作簿 (*.xlsx)", {u"*.xlsx"}},
                     {u"CSV 文件 (*.csv)", {u"*.csv"}},
                     {u"Excel 97-2003 工作簿 (*.xls)", {u"*.xls"}}};
  request.confirmOverwrite = true;
  request.initialName = m_filePath.empty() ? std::u16string(u"设备表.xlsx") : NameOf(m_filePath);
  std::u16string path;
  if (!m_services.picker.PickSaveFile(request, path)) return false;
  if (!OfferXlsxWithoutConverter(m_services.prompter, m_services.picker, request, m_services.converterProgram, path))
    return false;
  // The open workbook again: a template copy over it would lose what lies
  // outside the table, so it is the same save as 保存.
  if (IsOpenFile(path)) return SaveIntoOpenFile();
  // Any answer but 继续, closing the box included, ends the save.
  if (KindOf(path) == WorkbookKind::kXls &&
      m_services.asker.Ask(u".xls 文件经 LibreOffice 转换写出：整张表按模板重写，"
                           u"表格以外的列、工作表和部分格式可能不会保留。继续吗？",
                           u"另存为", {u"继续", u"取消"}, 0, 1) != 0)
    return false;
  // The order matters: the write is not tried unless the backup succeeded, and the record moves to
  // the new path only after both.
  if (!KeepBackup(path) || !WriteWhole(path)) return false;
  MarkSaved(path);
  return true;
}

bool SavePresenter::SaveExcel() {
  SaveExcelGuard guard(m_services.picker, m_services.asker, m_services.prompter, m_filePath);
  // The export only reads the table.
  SpreadsheetHost host{m_table, m_services.prompter, guard, m_services.converterProgram, {}, false, {}};
  if (!m_services.work.Run(u"正在保存工作簿…", [&host] { tabrix::OnSaveExcel(host); })) return false;
  // Checked before `completed`, as the guard's refusal leaves the export without a file. Save runs
  // only now, after the export's own work has ended.
  if (guard.saveInstead) return Save();
  if (!host.completed) return false;
  MarkSaved(host.chosenPath);
  return true;
}

bool SavePresenter::KeepBackup(const std::u16string& path) {
  const workbook::WorkbookStatus status = KeepBackupCopy(ToUtf8(path));
  if (status.ok()) return true;
  Failed(u"保存失败：" + status.message + u"\n未写入任何文件。");
  return false;
}

// CSV is formatted and written directly, while the other kinds go through the export as a piece of
// work. The table is written in full in both cases; making the backup is up to the caller.
bool SavePresenter::WriteWhole(const std::u16string& path) {
  if (KindOf(path) == WorkbookKind::kCsv) {
    std::string error;
    if (common::WriteFileAtomically(common::PathFromUtf8(ToUtf8(path)), FormatCsvTable(m_table), error))
      return true;
    Failed(u"保存失败：" + FromUtf8(error));
    return false;
  }
  // Stays false if the work breaks off, so that counts as a failed save too.
  bool written = false;
  m_services.work.Run(u"正在保存工作簿…", [&] {
    ExcelContext context(m_table, m_services.prompter, m_services.converterProgram);
    written = ExportSpreadsheet(context, path);
  });
  return written;
}

void SavePresenter::MarkSaved(const std::u16string& path) {
  m_filePath = path;
  m_savedTable = m_table;
  m_rowsKnown = true;
  m_fingerprint = WorkbookFingerprint{};
  // The file has just been changed by this save; with the old fingerprint the next one would take
  // that for another program's change.
  TakeWorkbookFingerprint(ToUtf8(path), m_fingerprint);
  RemoveAutosave();
}

// Writes the current table together with the source path, the fingerprint and the saved baseline,
// which is what OfferRecovery needs to let 保存 continue after a crash.
bool SavePresenter::Autosave(std::string& error) {
  const std::filesystem::path file =
      AutosavePath(m_place.folder, m_filePath, m_place.processId, m_place.window);
  // The autosave's path depends on the open file's path. Removing the old one also releases its
  // lock, so the lock below is taken afresh for the new path.
  if (file != m_autosaveFile) RemoveAutosave();  // the table was saved under a new name
  // The lock first: another window starting now must not take this autosave
  // for a crash's.
  if (!m_autosaveLock.Held() &&
      m_autosaveLock.Lock(AutosaveLockPath(file), std::chrono::milliseconds(0)) !=
          common::LockStatus::kLocked) {
    error = m_autosaveLock.Error();
    return false;
  }
  // Noted before writing, so that RemoveAutosave also clears up after a write that failed halfway.
  m_autosaveFile = file;
  return WriteAutosave(file, m_table, m_filePath, FormatFingerprint(m_fingerprint), m_savedTable,
                       error);
}

// Does its work at most once per table revision and returns a message only on failure. Ticks at an
// unchanged revision return nothing, so a failure is not reported again at each tick.
std::u16string SavePresenter::AutosaveTick(std::uint64_t revision, bool modified) {
  // The flag covers the first tick, when no revision has been recorded yet to compare with.
  if (m_autosaveTicked && revision == m_autosavedRevision) return {};
  m_autosaveTicked = true;
  m_autosavedRevision = revision;
  if (!modified) {
    // An unmodified table has nothing to recover, so an earlier autosave would only raise a
    // needless question.
    RemoveAutosave();
    return {};
  }
  std::string error;
  if (Autosave(error)) return {};
  return u"自动保存失败：" + FromUtf8(error);
}

void SavePresenter::RemoveAutosave() {
  if (m_autosaveFile.empty()) return;
  std::error_code ec;
  // Deleted while the lock is still held: unlocked first, it could be taken for a crash's autosave
  // by another window starting at that moment.
  std::filesystem::remove(m_autosaveFile, ec);
  m_autosaveLock.Unlock();
  RemoveAutosaveFile(m_autosaveFile);
  m_autosaveFile.clear();
}

// Goes through the leftover autosaves until the user restores one; the rest stay for a later
// start. It updates the record here but hands the table back in `recovered`, which the caller must
// put into the window's table.
bool SavePresenter::OfferRecovery(DeviceTable& recovered) {
  for (const auto& file : FindOrphanedAutosaves(m_place.folder)) {
    if (file == m_autosaveFile) continue;
    AutosaveContent content;
    std::string error;
    WorkbookFingerprint fingerprint;
    const bool read = ReadAutosave(file, content, error);
    // A fingerprint that cannot be parsed counts as damage to the whole file, because a later save
    // could not tell whether the workbook had changed.
    if (read && !ParseFingerprint(content.fingerprint, fingerprint)) {
      error = common::Utf8FromPath(file) + ": line 3: broken fingerprint";
    }
    if (!read || !error.empty()) {
      // Skipped, it would be met again at every start.
      const int answer = m_services.asker.Ask(
          u"自动保存的文件已损坏，无法恢复：\n" + FromUtf8(common::Utf8FromPath(file)) + u"\n（" +
              FromUtf8(error) + u"）\n要删除它吗？",
          u"Tabrix", {u"删除", u"保留"}, 0, 1);
      if (answer == 0) RemoveAutosaveFile(file);
      continue;
    }
    const std::u16string rows = FromUtf8(std::to_string(content.table.RowCount()));
    // The path inside the file decides where 保存 writes: it is shown whole,
    // and 恢复 is the user's word that it is the right one.
    const std::u16string text =
        content.sourceFile.empty()
            ? u"发现上次未保存的表格（" + rows + u" 行），它还没有保存成文件。是否恢复？"
            : u"发现上次未保存的表格（" + rows + u" 行），它来自：\n" + content.sourceFile +
                  u"\n恢复后“保存”将写入这个文件。是否恢复？";
    const int answer = m_services.asker.Ask(text, u"Tabrix", {u"恢复", u"删除", u"以后再说"}, 0, 2);
    if (answer == 1) RemoveAutosaveFile(file);
    // 以后再说, or closing the box, keeps the file and moves on to the next one; a deleted file moves
    // on as well.
    if (answer != 0) continue;
    recovered = std::move(content.table);
    m_filePath = std::move(content.sourceFile);
    // The baseline and fingerprint come from before the crash, not from the workbook as it is now.
    // Only cells edited since then count as changes, and a workbook altered in the meantime is
    // noticed at 保存.
    m_savedTable = std::move(content.saved);
    m_rowsKnown = content.rowsKnown;
    m_fingerprint = fingerprint;
    RemoveAutosaveFile(file);
    m_autosaveTicked = false;  // still unsaved: this window's own autosave takes it over
    return true;
  }
  return false;
}

}  // namespace tabrix
