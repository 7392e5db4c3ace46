// Where the table comes from and goes, and how nothing is lost on the way:
// 打开文件 and a recent file, the question before unsaved changes are left,
// 保存, 另存为 and 保存Excel, the .bak of a replaced file, the check
// that the workbook did not change on disk since it was read, the autosave
// beside the working files and its recovery after a crash. The window asks
// the presenter and shows what it answers; every rule is here.
//
// The presenter borrows the window's table (it only reads it) and services;
// all must outlive it. User-interface thread; long reads and writes go
// through LongWork.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "common/platform/file_lock.h"
#include "tabrix/presenter/question_asker.h"
#include "tabrix/spreadsheet/file_picker.h"
#include "tabrix/spreadsheet/workbook_fingerprint.h"
#include "tabrix/table/device_table.h"
#include "tabrix/table/message_prompter.h"

namespace tabrix {

class LongWork {
 public:
  virtual ~LongWork() = default;
  // Runs `work` to its end (a window: off its thread, with `label` shown);
  // false when it broke down, which has then been reported.
  virtual bool Run(const std::u16string& label, const std::function<void()>& work) = 0;
};

// The question before unsaved changes are left, and its answers in button
// order.
inline constexpr char16_t kSaveQuestion[] = u"表格已修改，是否保存？";
enum SaveAnswer { kAnswerSave = 0, kAnswerDiscard = 1, kAnswerCancel = 2 };

inline constexpr char16_t kMainCaption[] = u"Tabrix v2.3";

// The main window's caption: the open file's name before the program's, and
// a leading * while there are unsaved changes.
std::u16string MainWindowTitle(const std::u16string& filePath, bool modified);

struct SaveServices {
  MessagePrompter& prompter;
  FilePicker& picker;
  QuestionAsker& asker;
  LongWork& work;
  std::string converterProgram;  // empty: the default LibreOffice
};

// Where this window's autosave goes and what makes its name its own.
struct AutosavePlace {
  std::filesystem::path folder;
  long processId = 0;
  int window = 0;
};

class SavePresenter {
 public:
  SavePresenter(DeviceTable& table, SaveServices services, AutosavePlace autosave);
  // The autosave goes with the window.
  ~SavePresenter();
  SavePresenter(const SavePresenter&) = delete;
  SavePresenter& operator=(const SavePresenter&) = delete;

  // The file the table was opened from or last saved to; empty if none.
  const std::u16string& FilePath() const { return m_filePath; }
  const WorkbookFingerprint& Fingerprint() const { return m_fingerprint; }
  // The table as that file holds it, rows sharing identities with the
  // window's table.
  const DeviceTable& SavedTable() const { return m_savedTable; }

  // Hands the open dialog on and takes the chosen file's fingerprint before
  // the import reads it: a change made while it is read then shows at 保存.
  class OpenPicker : public FilePicker {
   public:
    explicit OpenPicker(FilePicker& picker) : m_picker(picker) {}
    bool PickOpenFile(const FileDialogRequest& request, std::u16string& path) override;
    bool PickSaveFile(const FileDialogRequest& request, std::u16string& path) override {
      return m_picker.PickSaveFile(request, path);
    }
    WorkbookFingerprint fingerprint;

   private:
    FilePicker& m_picker;
  };
  // The window's table now holds what `path` held when `before` was taken
  // (an OpenPicker's fingerprint; one not taken is taken now).
  void Opened(const std::u16string& path, const WorkbookFingerprint& before);

  // What an open road read. The import fills a copy of the window's table:
  // a failed or broken-down import never reaches it. On kOpened the window
  // shows `table`, then calls Opened(path, fingerprint).
  struct OpenedTable {
    enum Outcome {
      kOpened,
      kNotOpened,  // cancelled, or the file did not open (reported)
      kBrokeDown,  // the long work broke down (reported)
    };
    Outcome outcome = kNotOpened;
    DeviceTable table;
    std::u16string path;
    WorkbookFingerprint fingerprint;
    std::u16string notice;  // for the status line: how an .xls was read
  };
  // 打开文件: the file chosen in the open dialog, read by its kind.
  OpenedTable OpenChosen();
  // A recent file, read as 打开文件 reads it; one that no longer opens says
  // so in the recent list's words (kNotOpened: the window drops it).
  OpenedTable OpenRecent(const std::u16string& path);

  // The unsaved-changes rule, on every road that leaves the table (closing,
  // opening another file): a modified table asks 保存, 不保存 or 取消 first.
  enum class Leave {
    kStay,         // 取消, or the save did not happen
    kGo,           // nothing unsaved, or 不保存
    kSavedThenGo,  // saved (the window marks the table saved), then go
  };
  Leave BeforeLeaving(bool modified);

  // 保存: back into the file the table came from (an .xlsx cell by cell,
  // a .csv whole), else through SaveAs. 另存为: a file chosen; the open file
  // chosen again is a 保存 into it. 保存Excel: a template copy, never over
  // the open workbook. Each gives true when the table was written; the
  // window then marks the table saved. Whatever a save replaces is kept as
  // "<file>.bak" first, and a .bak that cannot be written refuses the save.
  bool Save();
  bool SaveAs();
  bool SaveExcel();

  // Writes the autosave (the table, the file's rows and fingerprint) now;
  // false with `error` when it could not. Holds the lock beside it from the
  // first write until RemoveAutosave.
  bool Autosave(std::string& error);
  // The window's autosave timer: writes the autosave when the table changed
  // (its history's `revision`) since the last tick; a table back at its
  // saved state has none. Gives the status line's text of a failure (not
  // worth a box every few seconds), else empty.
  std::u16string AutosaveTick(std::uint64_t revision, bool modified);
  void RemoveAutosave();
  const std::filesystem::path& AutosaveFile() const { return m_autosaveFile; }

  // Offers, one by one, the autosaves a crash left in the autosave folder:
  // each with the full path of the file it would be saved to; a damaged one
  // is offered for deletion. On 恢复 gives true with the table taken back in
  // `recovered` (its rows keep their places in the file), and the presenter
  // takes on that file, its rows and its fingerprint as read at first; the
  // next AutosaveTick writes this window's own autosave of it.
  bool OfferRecovery(DeviceTable& recovered);

 private:
  // The open file again: the rules of 保存 for its kind, or a refusal.
  bool SaveIntoOpenFile();
  bool WriteBack();
  // True when the open file is as it was read (or nothing is known of it).
  // Otherwise the user is told and offered SaveAs; `saved` is its outcome.
  bool FileUnchanged(bool& saved);
  bool KeepBackup(const std::u16string& path);
  bool WriteWhole(const std::u16string& path);
  // Offers 另存为 with `text` as the reason; gives its outcome.
  bool OfferSaveAs(const std::u16string& text);
  void Failed(const std::u16string& text);
  void MarkSaved(const std::u16string& path);
  bool IsOpenFile(const std::u16string& path) const;

  DeviceTable& m_table;
  SaveServices m_services;
  AutosavePlace m_place;
  std::u16string m_filePath;
  DeviceTable m_savedTable;
  // False after a recovery from an older autosave, which did not tell which
  // file row each device is: nothing is written back into a workbook then.
  bool m_rowsKnown = true;
  WorkbookFingerprint m_fingerprint;
  std::filesystem::path m_autosaveFile;
  common::FileLock m_autosaveLock;
  // The history revision the last autosave tick saw; none before the first.
  std::uint64_t m_autosavedRevision = 0;
  bool m_autosaveTicked = false;
};

}  // namespace tabrix
