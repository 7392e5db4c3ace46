/*
 * Makes the decisions of a batch front end: free functions turn a job and the user's choices into
 * questions and settings, and BatchPresenter carries the list and the running batch. A batch goes
 * from LoadList through PlanRun, which checks and asks, to Begin, which starts the runner, and to
 * End, which collects the results. The state they share is m_runner: while it is set, loading,
 * planning and beginning are refused. It stays set after the workers have finished, until End
 * releases it.
 */
#include "moravel/presenter/batch_presenter.h"

#include <algorithm>
#include <utility>

#include "moravel/batch/report.h"
#include "moravel/inventory/batch_record.h"
#include "moravel/link/utf8_text.h"
#include "moravel/presenter/reply_wait.h"

namespace moravel {
namespace {

using batch::DeviceResult;
using batch::Outcome;

std::u16string Number(size_t value) {
  const std::string digits = std::to_string(value);
  // Decimal digits are ASCII, so widening each char gives the right UTF-16 unit.
  return std::u16string(digits.begin(), digits.end());
}

// The blanks a list box's text is read without: the separators of Unicode
// (spaces of every width, the line and paragraph separators) and the ASCII
// controls that space text, as a text box's own trimming takes them.
bool IsBlank(char16_t c) {
  return (c >= u'\t' && c <= u'\r') || c == u' ' || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Blanks inside the text stay: " a b " becomes "a b". For a text of blanks only, `first` meets
// `last` and the result is empty.
std::u16string Trimmed(const std::u16string& text) {
  size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

}  // namespace

std::u16string BatchJobCaption(const Job& job) {
  return std::u16string(job.caption) + u" — " + job.area;
}

bool TakesArgument(const Job& job) {
  return job.argument == JobArgument::kRingSeconds || job.argument == JobArgument::kPngFile;
}

ArgumentField ArgumentFieldFor(const Job* job) {
  ArgumentField field;
  if (!job) return field;
  field.editable = TakesArgument(*job);
  switch (job->argument) {
    case JobArgument::kRingSeconds:
      field.text = u"3";
      field.placeholder = u"响铃时长(秒)";
      break;
    case JobArgument::kPngFile:
      field.picturePicker = true;
      field.placeholder = u"PNG图片";
      break;
    case JobArgument::kDeviceNumber:
      // A hint only: TakesArgument is false for this job, so the box stays closed to input.
      field.placeholder = u"编号取自设备表的A列";
      break;
    case JobArgument::kNone:
      break;
  }
  return field;
}

std::u16string ResetQuestion(size_t count) { return u"确定要复位这" + Number(count) + u"台设备吗?"; }

BatchQuestion StartQuestion(const Job& job, const std::vector<batch::Device>& devices,
                            const std::vector<size_t>& toRun) {
  BatchQuestion question;
  // front() and back() below need at least one row.
  if (toRun.empty()) return question;
  // Tested before changesDevice, so a job with both traits gets the reset question and not the
  // general one.
  if (job.traits.asks) {
    question.kind = BatchQuestion::Kind::kReset;
    question.text = ResetQuestion(toRun.size());
  } else if (job.traits.changesDevice) {
    question.kind = BatchQuestion::Kind::kChange;
    // First and last go by the order of toRun, so on a retry they name devices that run again, not
    // the ends of the list.
    question.text = u"确定要对这" + Number(toRun.size()) + u"台设备执行“" + job.caption +
                    u"”吗?\n第一台: " + std::u16string(devices[toRun.front()].ip) +
                    u"\n最后一台: " + std::u16string(devices[toRun.back()].ip);
  }
  return question;
}

BatchFolders BatchFolders::ForWindow(const std::u16string& working, const std::u16string& program,
                                     const std::u16string& runningProgram) {
  BatchFolders folders;
  // An empty text becomes no folder at all, which BatchJobSettings passes on as haveWorkingFolder
  // false.
  if (!working.empty()) folders.working = working;
  folders.program = program;
  // Working folder, then program folder, then running program. When the last one is used,
  // folders.program still stays empty.
  folders.readBackRoot = !working.empty() ? working : !program.empty() ? program : runningProgram;
  return folders;
}

BatchFolders BatchFolders::ForConsole(const std::optional<std::u16string>& working,
                                      const std::u16string& currentFolder) {
  BatchFolders folders;
  // Unlike ForWindow, an empty text that was given counts as a working folder here and becomes the
  // read-back root.
  folders.working = working;
  folders.readBackRoot = working ? *working : currentFolder;
  return folders;
}

batch::WorkflowJobSettings BatchJobSettings(const BatchJobChoices& choices) {
  batch::WorkflowJobSettings settings;
  settings.job = choices.job;
  if (choices.job && TakesArgument(*choices.job)) settings.argument = choices.argument;
  // The flag tells "none chosen" from an empty path, since value_or gives the same text for both.
  settings.haveWorkingFolder = choices.folders.working.has_value();
  settings.workingFolder = choices.folders.working.value_or(std::u16string());
  settings.programFolder = choices.folders.program;
  settings.readBackRoot = choices.folders.readBackRoot;
  settings.limits = choices.limits;
  settings.waitBack = choices.waitBack;
  settings.resend = choices.resend;
  return settings;
}

// Gives row indexes in ascending order: ok, failed, skipped, cancelled yields {1, 3}.
std::vector<size_t> RowsNotOk(const std::vector<DeviceResult>& results) {
  std::vector<size_t> rows;
  for (size_t i = 0; i < results.size(); ++i) {
    if (!CountsAsOk(results[i].outcome)) rows.push_back(i);
  }
  return rows;
}

// True for no results at all, which keeps the retry button off in Controls.
bool AllOk(const std::vector<DeviceResult>& results) {
  return std::all_of(results.begin(), results.end(),
                     [](const DeviceResult& r) { return CountsAsOk(r.outcome); });
}

BatchPresenter::BatchPresenter(Clock clock) : m_clock(std::move(clock)) {}

// Members are destroyed in reverse order of declaration, so m_runner goes while m_list, which it
// works on, still exists.
BatchPresenter::~BatchPresenter() = default;

bool BatchPresenter::LoadList(const std::string& list, std::string& error) {
  if (Running()) {
    // Refusal because of a running batch carries no reason; LoadBoxList likewise returns false
    // with an empty message.
    error.clear();
    return false;
  }
  // Read into a local so that a refused list leaves the old one untouched. A new list also forgets
  // the last run, whose counts and leftovers belong to other rows; this turns retry off and
  // empties the bar.
  batch::DeviceList loaded;
  if (!batch::LoadDeviceList(list, loaded, error)) return false;
  m_list = std::move(loaded);
  m_hasRun = false;
  m_lastCounts.reset();
  return true;
}

bool BatchPresenter::LoadBoxList(const std::u16string& boxText, std::u16string& message) {
  message.clear();
  if (Running()) return false;
  const std::u16string text = Trimmed(boxText);
  if (text.empty()) {
    message = kNoListMessage;
    return false;
  }
  std::string error;
  if (!LoadList(ToUtf8(text), error)) {
    message = FromUtf8(error);
    return false;
  }
  return true;
}

bool BatchPresenter::BoxIsLoaded(const std::u16string& boxText) const {
  // Compares the text only, so another spelling of the same file's path counts as not loaded.
  return HasList() && FromUtf8(m_list.source) == Trimmed(boxText);
}

bool BatchPresenter::LacksNumbersFor(const Job& job) const {
  return job.argument == JobArgument::kDeviceNumber && !m_list.HasNumbers();
}

std::vector<size_t> BatchPresenter::AllRows() const {
  std::vector<size_t> rows(m_list.devices.size());
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = i;
  return rows;
}

// The steps go from refusals through missing input and skipping to the question, so that the user
// confirms the devices that will really run. Nothing is started here; only `form` can change.
std::optional<BatchPlan> BatchPresenter::PlanRun(BatchForm& form, std::vector<size_t> toRun,
                                                 std::vector<DeviceResult> results,
                                                 BatchPrompts& prompts,
                                                 const std::map<std::uint32_t, std::string>& knownVersions) const {
  const Job* job = form.job;
  if (!job || toRun.empty() || Running()) return std::nullopt;
  if (LacksNumbersFor(*job)) {
    prompts.ShowMessage(kNeedsDeviceTableMessage, kBatchTitle, MessageIcon::kWarning);
    return std::nullopt;
  }
  if (job->argument == JobArgument::kPngFile && form.argument.empty()) {
    // The picked path stays in `form` even when a later step gives up, so a caller that keeps the
    // form is not asked again. An empty answer ends the plan.
    form.argument = prompts.PickPngFile(PickerFolder());
    if (form.argument.empty()) return std::nullopt;
  }
  std::vector<size_t> skipped;
  if (form.skipAtVersion) {
    if (Trimmed(form.skipVersion).empty()) {
      prompts.ShowMessage(kNoSkipVersionMessage, kBatchTitle, MessageIcon::kWarning);
      return std::nullopt;
    }
    // Works on results, toRun and skipped in place. If 2 of 5 devices are at the version already,
    // the question below counts 3.
    inventory::SkipDevicesAtVersion(m_list.devices, knownVersions, Trimmed(form.skipVersion),
                                    results, toRun, skipped);
  }
  // Every device is at the version already: nothing to ask, nothing to send.
  const BatchQuestion question = toRun.empty() ? BatchQuestion{}
                                               : StartQuestion(*job, m_list.devices, toRun);
  if (question.kind != BatchQuestion::Kind::kNone && !prompts.AskYesNo(question.text, kBatchTitle)) {
    return std::nullopt;
  }
  // `resend` is not set and so keeps its default, false, in a planned batch.
  BatchJobChoices choices;
  choices.job = job;
  choices.argument = form.argument;
  choices.folders = m_folders;
  choices.limits = LimitsForReplyWait(form.replyWaitMs);
  choices.waitBack = BatchWaitBack(*job, form.waitBackTicked, form.waitBackMinutes);
  BatchPlan plan;
  plan.toRun = std::move(toRun);
  plan.skipped = std::move(skipped);
  plan.results = std::move(results);
  plan.settings = BatchJobSettings(choices);
  plan.options.jobs = form.jobs;
  return plan;
}

void BatchPresenter::Begin(batch::WorkflowJobSettings settings, std::vector<size_t> toRun,
                           std::vector<DeviceResult> results, batch::BatchOptions options,
                           batch::BatchObserver* observer) {
  // Replacing m_runner now would destroy a batch still at work, so the call does nothing.
  if (Running()) return;
  m_runner = std::make_unique<batch::BatchRunner>(m_list.devices, std::move(toRun),
                                                  std::move(results),
                                                  batch::MakeWorkflowJob(std::move(settings)),
                                                  options, observer);
  m_hasRun = true;
  // Taken before Start, so that the elapsed time has its origin when the first worker reports.
  m_started = m_clock();
  m_runner->Start();
}

void BatchPresenter::Begin(BatchPlan plan, batch::BatchObserver* observer) {
  // plan.skipped is not passed on; the runner gets toRun and the results only.
  Begin(std::move(plan.settings), std::move(plan.toRun), std::move(plan.results), plan.options,
        observer);
}

void BatchPresenter::RequestStop() {
  if (m_runner) m_runner->RequestStop();
}

void BatchPresenter::Cancel() {
  if (m_runner) m_runner->Cancel();
}

// Also true when there is no batch. Between the last worker's end and the call of End, Finished
// and Running are both true.
bool BatchPresenter::Finished() const { return !m_runner || m_runner->Finished(); }

void BatchPresenter::WaitForEnd() {
  // The runner must live until Wait returns, so End, which frees it, must not be called while
  // another thread is still waiting here.
  if (batch::BatchRunner* runner = m_runner.get()) runner->Wait();
}

BatchProgress BatchPresenter::Progress() const {
  BatchProgress progress;
  if (!m_runner) return progress;
  progress.counts = m_runner->Counts();
  // Counted from Begin, and still growing after the workers are done until End is called.
  progress.elapsedSeconds = std::chrono::duration<double>(m_clock() - m_started).count();
  progress.stopping = m_runner->Stopping();
  progress.cancelled = m_runner->Cancelled();
  return progress;
}

std::vector<DeviceResult> BatchPresenter::End() {
  if (!m_runner) return {};
  // Waiting first makes the results final; called early, End blocks. Results and counts are taken
  // before the runner goes, and the counts keep the bar filled afterwards. A second call gives an
  // empty vector.
  m_runner->Wait();
  std::vector<DeviceResult> results = m_runner->Results();
  m_lastCounts = m_runner->Counts();
  m_runner.reset();
  return results;
}

std::u16string BatchPresenter::Summary(const BatchRows& rows) const {
  if (!m_runner) return rows.IdleSummary();
  const BatchProgress progress = Progress();
  return RunningSummary(progress.counts, progress.elapsedSeconds, progress.stopping,
                        progress.cancelled);
}

std::optional<BarFigure> BatchPresenter::Bar() const {
  // A running batch takes precedence over the last one's counts, which LoadList clears.
  std::optional<batch::BatchCounts> counts = m_lastCounts;
  if (m_runner) counts = m_runner->Counts();
  if (!counts) return std::nullopt;
  // The maximum never falls below 1: 0 of 0 becomes 0 of 1, while 7 of 20 stays as it is.
  return BarFigure{std::max<int>(1, static_cast<int>(counts->total)), static_cast<int>(counts->done)};
}

BatchControls BatchPresenter::Controls(const Job* job, bool waitBackTicked,
                                       const std::vector<DeviceResult>& results) const {
  const bool running = Running();
  BatchControls controls;
  controls.editable = !running;
  controls.argument = !running && job && TakesArgument(*job);
  controls.waitBack = !running && job && OffersWaitBack(*job);
  // Follows waitBack, so a tick left from another job does not open the minutes field.
  controls.waitBackMinutes = controls.waitBack && waitBackTicked;
  controls.stop = running;
  // Needs a batch that ran on this list and at least one result that is neither ok nor skipped.
  controls.retry = !running && m_hasRun && !AllOk(results);
  // Does not depend on `running`, so a report can be exported during a batch from the results at
  // hand.
  controls.exportReport = HasList();
  return controls;
}

std::u16string BatchPresenter::ExportReport(const std::u16string& path,
                                            const std::vector<DeviceResult>& results) const {
  const std::string file = ToUtf8(path);
  std::string error;
  // The path is checked before anything is written, and `error` then holds the reason of the step
  // that failed.
  if (!batch::IsReportPath(file, error) || !batch::WriteReport(file, m_list.devices, results, error)) {
    return kReportNotSavedPrefix + FromUtf8(error);
  }
  return {};
}

}  // namespace moravel
