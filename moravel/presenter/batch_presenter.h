// What a batch front end decides, for the batch window (批量操作) and
// `moravel-cli batch` alike, without a toolkit: the loaded list, which rows
// a run takes, what a run asks before it starts, the job's settings and
// where each device's read-back goes, the running batch with its counts and
// time left, the controls the window offers, and the report it exports.
// A front end shows what the presenter answers and tells it what the user
// did; the rows of the grid are BatchRows (batch_rows.h).
//
// BatchPresenter owns the list and the running batch (a batch::BatchRunner
// whose workers report to the observer the front end hands in). One thread
// (the window's, the command's) calls it; WaitForEnd alone may be called
// from another thread meanwhile, which is how a window waits for the batch
// off its own thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "moravel/app/workflows/jobs.h"
#include "moravel/batch/batch_runner.h"
#include "moravel/batch/device_list.h"
#include "moravel/batch/workflow_job.h"
#include "moravel/link/exchange_limits.h"
#include "moravel/presenter/batch_prompts.h"
#include "moravel/presenter/batch_rows.h"
#include "moravel/presenter/batch_settings.h"

namespace moravel {

// The title of the window and of every box it shows.
inline constexpr char16_t kBatchTitle[] = u"批量操作";
inline constexpr char16_t kNoListMessage[] = u"请先选择设备列表文件，或输入设备地址、范围或子网";
inline constexpr char16_t kNeedsDeviceTableMessage[] =
    u"修改设备编号需要设备表(.csv/.xlsx/.xls)：每台设备的编号取自A列";
// Before the reason a report was not written.
inline constexpr char16_t kReportNotSavedPrefix[] = u"报告未保存: ";

// How many devices run at once unless told otherwise, and at most.
inline constexpr int kDefaultBatchJobs = 16;
inline constexpr int kMaxBatchJobs = 256;
// The job the window opens on: reading a version changes nothing.
inline constexpr char kFirstBatchJob[] = "version";

// The job's entry in the window's list: "caption — area". Two jobs share a
// caption (the two host uploads); their area tells them apart.
std::u16string BatchJobCaption(const Job& job);

// Whether `job` takes its argument from the front end (the ring duration,
// the picture). set-number takes each device's number from the list instead.
bool TakesArgument(const Job& job);

// What the argument box offers for the shown job (nullptr: none).
struct ArgumentField {
  bool editable = false;       // outside a batch
  bool picturePicker = false;  // 选择图片… is shown
  std::u16string text;         // what the box is set to when the job is chosen
  std::u16string placeholder;
};
ArgumentField ArgumentFieldFor(const Job* job);

// "确定要复位这N台设备吗?": the question a reset asks once for the whole batch.
std::u16string ResetQuestion(size_t count);

// What is asked before a batch starts. A reset asks ResetQuestion; any
// other job that changes devices names itself, the count and the first and
// last device; a job that only reads asks nothing. moravel-cli asks only
// the reset question (its command line is the confirmation of the others).
struct BatchQuestion {
  enum class Kind { kNone, kReset, kChange };
  Kind kind = Kind::kNone;
  std::u16string text;
};
BatchQuestion StartQuestion(const Job& job, const std::vector<batch::Device>& devices,
                            const std::vector<size_t>& toRun);

// The folders a batch's jobs use.
struct BatchFolders {
  // The front end's working folder; none when none was chosen.
  std::optional<std::u16string> working;
  // Handed to the jobs; empty: the running program's.
  std::u16string program;
  // Each device's read-back lands in a folder named by its address under
  // this one: the working folder when there is one, else (the window) the
  // program's folder or (moravel-cli) the current folder.
  std::u16string readBackRoot;

  // The window: `working` empty when none was chosen, `program` empty for
  // the running program's, which is `runningProgram`.
  static BatchFolders ForWindow(const std::u16string& working, const std::u16string& program,
                                const std::u16string& runningProgram);
  // moravel-cli: --workdir when given, else the current folder.
  static BatchFolders ForConsole(const std::optional<std::u16string>& working,
                                 const std::u16string& currentFolder);
};

// What a front end chose for one batch besides the devices.
struct BatchJobChoices {
  const Job* job = nullptr;
  std::u16string argument;  // as given; kept only when the job takes one
  BatchFolders folders;
  ExchangeLimits limits;
  std::optional<batch::WaitBack> waitBack;
  bool resend = false;
};
batch::WorkflowJobSettings BatchJobSettings(const BatchJobChoices& choices);

// A device skipped for being done already ended as well as one that was done.
inline bool CountsAsOk(batch::Outcome outcome) {
  return outcome == batch::Outcome::kOk || outcome == batch::Outcome::kSkipped;
}
// The rows 重试失败项 and --only-failed run again: all that did not end ok.
std::vector<size_t> RowsNotOk(const std::vector<batch::DeviceResult>& results);
// Every device ended ok: the command's exit 0.
bool AllOk(const std::vector<batch::DeviceResult>& results);

// A running batch as numbers.
struct BatchProgress {
  batch::BatchCounts counts;
  double elapsedSeconds = 0;
  bool stopping = false;
  bool cancelled = false;
};

// The window's progress bar: done of total (a total of at least 1).
struct BarFigure {
  int maximum = 1;
  int value = 0;
  friend bool operator==(const BarFigure&, const BarFigure&) = default;
};

// Which of the window's controls take input. `editable` stands for the
// list, its buttons, the job, the parallel count, the reply wait, the
// picture button and 开始.
struct BatchControls {
  bool editable = true;
  bool argument = false;
  bool waitBack = false;
  bool waitBackMinutes = false;
  bool stop = false;
  bool retry = false;
  bool exportReport = false;
  friend bool operator==(const BatchControls&, const BatchControls&) = default;
};

// What the window's controls hold when 开始 or 重试失败项 is pressed.
struct BatchForm {
  const Job* job = nullptr;
  std::u16string argument;  // the argument box; a picture picked on the way lands here
  int jobs = kDefaultBatchJobs;
  int replyWaitMs = 0;  // 0: the operations' own waits
  bool waitBackTicked = false;
  int waitBackMinutes = kDefaultWaitBackMinutes;
  // 跳过已是此版本的设备, and the version it names.
  bool skipAtVersion = false;
  std::u16string skipVersion;
};

// The skip box is ticked with no version in its field.
inline constexpr char16_t kNoSkipVersionMessage[] = u"请填写要跳过的版本号";

// A batch ready to begin.
struct BatchPlan {
  std::vector<size_t> toRun;
  // Already at the skip version: ended skipped before the batch starts.
  std::vector<size_t> skipped;
  std::vector<batch::DeviceResult> results;
  batch::WorkflowJobSettings settings;
  batch::BatchOptions options;
};

class BatchPresenter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit BatchPresenter(Clock clock = std::chrono::steady_clock::now);
  // A batch still running is cancelled and waited for.
  ~BatchPresenter();
  BatchPresenter(const BatchPresenter&) = delete;
  BatchPresenter& operator=(const BatchPresenter&) = delete;

  // ---- The list
  // Loads `list` as given (a file's path or typed addresses, UTF-8 as the
  // list reader takes it). On refusal: false with the reader's reason (it
  // names the file as given, so it stays in the caller's bytes) and the
  // loaded list kept. Refused while a batch runs.
  bool LoadList(const std::string& list, std::string& error);
  // The window's list box: its text without surrounding blanks; an empty
  // box is kNoListMessage.
  bool LoadBoxList(const std::u16string& boxText, std::u16string& message);
  // 开始 loads the box first unless the box shows the list that is loaded.
  bool BoxIsLoaded(const std::u16string& boxText) const;
  const batch::DeviceList& List() const { return m_list; }
  bool HasList() const { return !m_list.devices.empty(); }
  // The job takes each device's number from the list, which has none.
  bool LacksNumbersFor(const Job& job) const;
  std::vector<size_t> AllRows() const;

  // ---- The folders (the window's; the pickers open in the working one)
  void SetFolders(BatchFolders folders) { m_folders = std::move(folders); }
  const BatchFolders& Folders() const { return m_folders; }
  std::u16string PickerFolder() const { return m_folders.working.value_or(std::u16string()); }
  // 导出报告's proposal: dated, in the working folder.
  std::u16string ProposedReport(const LocalMinute& now) const {
    return ProposedReportPath(PickerFolder(), now);
  }

  // The window's 开始 and 重试失败项: checks the form against the list,
  // picks the picture when a logo job has none (into form.argument), skips
  // the devices `knownVersions` (by address) shows at the skip version, asks
  // what StartQuestion asks of the rest, and gives the batch to begin;
  // nothing when it is refused (said through `prompts`), cancelled or
  // answered No.
  std::optional<BatchPlan> PlanRun(BatchForm& form, std::vector<size_t> toRun,
                                   std::vector<batch::DeviceResult> results, BatchPrompts& prompts,
                                   const std::map<std::uint32_t, std::string>& knownVersions = {}) const;

  // ---- The running batch
  // Starts running `settings`' job on toRun. The observer (may be null)
  // must outlive the batch; the list must not be reloaded meanwhile.
  void Begin(batch::WorkflowJobSettings settings, std::vector<size_t> toRun,
             std::vector<batch::DeviceResult> results, batch::BatchOptions options,
             batch::BatchObserver* observer);
  void Begin(BatchPlan plan, batch::BatchObserver* observer);
  bool Running() const { return m_runner != nullptr; }
  // A batch ran on this list (重试失败项 is for its leftovers).
  bool HasRun() const { return m_hasRun; }
  // 停止, Ctrl+C: the first stops starting devices, every later one cancels.
  void RequestStop();
  // Cancels the running exchanges (closing the window while it runs).
  void Cancel();
  bool Finished() const;
  // Blocks until the batch's workers have ended; from any thread.
  void WaitForEnd();
  BatchProgress Progress() const;
  // After the batch has ended: every device's result; the batch goes.
  std::vector<batch::DeviceResult> End();

  // ---- What the window shows
  // The line above the grid: the rows' summary outside a batch, its
  // counts and time left during one.
  std::u16string Summary(const BatchRows& rows) const;
  // During a batch its counts; after one its last; nothing (an empty bar)
  // before any batch on this list.
  std::optional<BarFigure> Bar() const;
  BatchControls Controls(const Job* job, bool waitBackTicked,
                         const std::vector<batch::DeviceResult>& results) const;

  // 导出报告: writes the report (.csv or .xlsx by the name) of the list
  // with `results`. Empty when written, else the message to show.
  std::u16string ExportReport(const std::u16string& path,
                              const std::vector<batch::DeviceResult>& results) const;

 private:
  Clock m_clock;
  batch::DeviceList m_list;
  BatchFolders m_folders;
  bool m_hasRun = false;
  std::optional<batch::BatchCounts> m_lastCounts;
  std::chrono::steady_clock::time_point m_started;
  // The running batch; the list above must outlive it.
  std::unique_ptr<batch::BatchRunner> m_runner;
};

}  // namespace moravel
