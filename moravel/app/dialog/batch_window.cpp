/*
 * Turns the window's fields into a batch of one job over a device list and shows its progress,
 * leaving the rules to BatchPresenter. LoadList fills the presenter's list and hands it to the
 * table model; OnStart and OnRetry choose rows and earlier results and meet in RunBatch, which
 * opens the inventory, gets a plan, starts the recorder and then the workers. A background wait
 * leads to OnBatchEnded, which closes the recorder before it takes the final results. The model,
 * the inventory and the recorder are shared across these steps, so the order in which they are
 * made and released matters. UpdateControls and UpdateSummary redraw from presenter state after a
 * change.
 */
#include "moravel/app/dialog/batch_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "common/qt/background_work.h"
#include "common/qt/message_box.h"
#include "common/qt/qt_text.h"
#include "moravel/link/utf8_text.h"
#include "moravel/app/dialog/batch_table_model.h"
#include "moravel/app/dialog/moravel_icon.h"
#include "moravel/app/workflows/jobs.h"
#include "moravel/app/dialog/reply_wait_field.h"
#include "moravel/app/dialog/run_history_dlg.h"
#include "moravel/presenter/batch_inventory.h"
#include "moravel/presenter/reply_wait.h"
#include "moravel/presenter/batch_rows.h"

namespace moravel {
namespace {

using batch::DeviceResult;

using common::FromQ;
using common::ToQ;

// Answers the prompts with real modal dialogs. A cancelled picker gives an empty QString, which
// stays empty through toNativeSeparators and FromQ, so callers test empty() to detect a cancel.
class QtBatchPrompts final : public BatchPrompts {
 public:
  explicit QtBatchPrompts(QWidget* owner) : m_owner(owner) {}

  void ShowMessage(const std::u16string& text, const std::u16string& title,
                   MessageIcon icon) override {
    common::ShowMessageBox(m_owner, icon, text, title);
  }
  bool AskYesNo(const std::u16string& text, const std::u16string& title) override {
    // No is the default button, so a stray Enter does not agree to the question.
    return common::AskYesNo(m_owner, MessageIcon::kQuestion, text, title,
                            common::DefaultAnswer::kNo);
  }
  std::u16string PickListFile(const std::u16string& startIn) override {
    const QString path = QFileDialog::getOpenFileName(
        m_owner, QStringLiteral("打开设备列表"), ToQ(startIn),
        QStringLiteral("设备列表 (*.csv *.xlsx *.xls *.txt);;所有文件 (*)"));
    return FromQ(QDir::toNativeSeparators(path));
  }
  std::u16string PickReportFile(const std::u16string& proposed) override {
    QString selected;
    const QString path = QFileDialog::getSaveFileName(
        m_owner, QStringLiteral("导出报告"), ToQ(proposed),
        QStringLiteral("Excel (*.xlsx);;CSV (*.csv)"), &selected);
    return FromQ(QDir::toNativeSeparators(path));
  }
  std::u16string PickPngFile(const std::u16string& startIn) override {
    const QString path = QFileDialog::getOpenFileName(m_owner, QStringLiteral("选择图片"),
                                                      ToQ(startIn),
                                                      QStringLiteral("PNG Files (*.png)"));
    return FromQ(QDir::toNativeSeparators(path));
  }

 private:
  // Not owned. In the window's own prompts this is the window itself, which holds this object as a
  // member.
  QWidget* m_owner;
};

LocalMinute ClockNow() {
  // The clock is read once and split afterwards, so the date and the time cannot fall on different
  // sides of midnight.
  const QDateTime now = QDateTime::currentDateTime();
  return {now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
          now.time().minute()};
}

ScreenRect ToScreenRect(const QRect& rect) {
  return {rect.x(), rect.y(), rect.width(), rect.height()};
}

QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  // The object name is how findChild can reach the button from outside the class.
  button->setObjectName(QString::fromLatin1(name));
  // Enter in the list box loads the list; it must press no button.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

std::unique_ptr<BatchPrompts> MakeQtBatchPrompts(QWidget* owner) {
  return std::make_unique<QtBatchPrompts>(owner);
}

// The initializers rely on the header declaring m_ownPrompts before m_prompts: the Qt prompts are
// made only when none are given, and m_prompts then points at whichever is in use. Qt::Window
// keeps this a separate top-level window even when it has a parent.
BatchWindow::BatchWindow(BatchPrompts* prompts, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_ownPrompts(prompts ? nullptr : MakeQtBatchPrompts(this)),
      m_prompts(prompts ? prompts : m_ownPrompts.get()),
      m_clock(ClockNow) {
  setObjectName(QStringLiteral("batchWindow"));
  setWindowTitle(QString::fromUtf16(kBatchTitle));
  setWindowIcon(MoravelIcon());
  // Gives the presenter its folders before a picker, a list or the inventory asks for them.
  SetFolders(u"", u"");
  // The model and the filter over it must exist before BuildWidgets, which attaches the table to
  // them and connects their signals.
  m_model = new BatchTableModel(this);
  m_view = new BatchRowFilter(m_model, this);
  m_work = new common::BackgroundWork(this);
  // The question goes through m_prompts, so a replaced prompts object also answers the one asked
  // on closing.
  m_work->SetStopQuestion(
      [this] { return m_prompts->AskYesNo(common::kStopAndCloseQuestion, kBatchTitle); });
  BuildWidgets();
  // Called outright because the SelectJob at the end of BuildWidgets emits no signal when the box
  // already shows that job; the argument field would then stay unset.
  OnJobChanged();
  UpdateControls();
  UpdateSummary();
  resize(kDefaultWidth, kDefaultHeight);
}

BatchWindow::~BatchWindow() {
  // Its end cancels the batch and waits for the thread that waits for the
  // batch's workers, which report to the model: before the presenter (a
  // member) and the model (a child, destroyed after the members).
  delete m_work;
}

// Dropping the inventory makes the next ShowPast or RunBatch open the one of the new folders. It
// is kept while a batch runs because the recorder was built on a reference to it.
void BatchWindow::SetFolders(std::u16string workingFolder, std::u16string programFolder) {
  // Another folder is another installation: its own inventory.
  if (!IsRunning()) m_inventory.reset();
  m_presenter.SetFolders(BatchFolders::ForWindow(
      workingFolder, programFolder, FromQ(QCoreApplication::applicationDirPath())));
}

// Creates the widgets, fills them with their starting values and connects most signals only at the
// end, so that filling a box does not call handlers that use widgets not made yet.
void BatchWindow::BuildWidgets() {
  auto* top = new QVBoxLayout(this);
  auto* form = new QGridLayout();
  top->addLayout(form);

  form->addWidget(new QLabel(QStringLiteral("设备列表:"), this), 0, 0);
  m_listEdit = new QLineEdit(this);
  m_listEdit->setObjectName(QStringLiteral("listEdit"));
  m_listEdit->setPlaceholderText(
      QStringLiteral("设备表或地址列表文件，或输入地址、范围、子网，如 192.168.1.10-50, 192.168.2.0/24"));
  form->addWidget(m_listEdit, 0, 1, 1, 3);
  m_pickListButton = Button(QStringLiteral("打开…"), "pickListButton", this);
  m_loadButton = Button(QStringLiteral("载入"), "loadButton", this);
  auto* listButtons = new QHBoxLayout();
  listButtons->addWidget(m_pickListButton);
  listButtons->addWidget(m_loadButton);
  form->addLayout(listButtons, 0, 4);

  form->addWidget(new QLabel(QStringLiteral("操作:"), this), 1, 0);
  m_jobBox = new QComboBox(this);
  m_jobBox->setObjectName(QStringLiteral("jobBox"));
  const std::span<const Job> jobs = Jobs();
  for (size_t i = 0; i < jobs.size(); ++i) {
    // The item carries its index in Jobs() as data. SelectedJob and SelectJob go by that number,
    // not by the item's position or its translated caption.
    m_jobBox->addItem(ToQ(BatchJobCaption(jobs[i])), static_cast<int>(i));
  }
  form->addWidget(m_jobBox, 1, 1);
  m_argumentEdit = new QLineEdit(this);
  m_argumentEdit->setObjectName(QStringLiteral("argumentEdit"));
  form->addWidget(m_argumentEdit, 1, 2);
  m_pngButton = Button(QStringLiteral("选择图片…"), "pngButton", this);
  form->addWidget(m_pngButton, 1, 3);
  auto* jobsRow = new QHBoxLayout();
  jobsRow->addWidget(new QLabel(QStringLiteral("并行数:"), this));
  m_jobsSpin = new QSpinBox(this);
  m_jobsSpin->setObjectName(QStringLiteral("jobsSpin"));
  m_jobsSpin->setRange(1, kMaxBatchJobs);
  m_jobsSpin->setValue(kDefaultJobs);
  jobsRow->addWidget(m_jobsSpin);
  jobsRow->addWidget(new QLabel(QString::fromUtf16(kReplyWaitLabel), this));
  m_replyWaitBox = MakeReplyWaitBox(this);
  jobsRow->addWidget(m_replyWaitBox);
  // Connected after the box is made, so only later changes are remembered and not the value it
  // starts with.
  connect(m_replyWaitBox, &QSpinBox::valueChanged, this, [](int value) { RememberReplyWait(value); });
  form->addLayout(jobsRow, 1, 4);
  auto* waitBackRow = new QHBoxLayout();
  m_skipCheck = new QCheckBox(QStringLiteral("跳过已是此版本的设备"), this);
  m_skipCheck->setObjectName(QStringLiteral("skipCheck"));
  m_skipCheck->setToolTip(
      QStringLiteral("运行记录中最近读取的版本号与此相同的设备不执行操作，标为已跳过"));
  m_skipVersionEdit = new QLineEdit(this);
  m_skipVersionEdit->setObjectName(QStringLiteral("skipVersionEdit"));
  m_skipVersionEdit->setPlaceholderText(QStringLiteral("版本号"));
  m_checkFirstCheck = new QCheckBox(QStringLiteral("先读取版本"), this);
  m_checkFirstCheck->setObjectName(QStringLiteral("checkFirstCheck"));
  m_checkFirstCheck->setToolTip(
      QStringLiteral("开始前先读取每台设备的版本号，而不是用运行记录中的版本号"));
  waitBackRow->addWidget(m_skipCheck);
  waitBackRow->addWidget(m_skipVersionEdit);
  waitBackRow->addWidget(m_checkFirstCheck);
  m_waitBackCheck = new QCheckBox(QStringLiteral("等待设备重启并确认版本"), this);
  m_waitBackCheck->setObjectName(QStringLiteral("waitBackCheck"));
  m_waitBackCheck->setToolTip(
      QStringLiteral("升级后等待设备重启并读取版本号；在这段时间内未重新上线的设备不算成功"));
  m_waitBackMinutes = new QSpinBox(this);
  m_waitBackMinutes->setObjectName(QStringLiteral("waitBackMinutes"));
  m_waitBackMinutes->setRange(1, kMaxWaitBackMinutes);
  m_waitBackMinutes->setValue(kDefaultWaitBackMinutes);
  m_waitBackMinutes->setSuffix(QStringLiteral(" 分钟"));
  waitBackRow->addWidget(m_waitBackCheck);
  waitBackRow->addWidget(m_waitBackMinutes);
  waitBackRow->addStretch(1);
  form->addLayout(waitBackRow, 2, 1, 1, 4);
  form->setColumnStretch(1, 2);
  form->setColumnStretch(2, 1);

  auto* actions = new QHBoxLayout();
  m_startButton = Button(QStringLiteral("开始"), "startButton", this);
  m_stopButton = Button(QStringLiteral("停止"), "stopButton", this);
  m_stopButton->setToolTip(
      QStringLiteral("第一次：不再开始新的设备，进行中的做完；再按一次：取消进行中的操作"));
  m_retryButton = Button(QStringLiteral("重试失败项"), "retryButton", this);
  m_exportButton = Button(QStringLiteral("导出报告"), "exportButton", this);
  // A local and not a member, because UpdateControls never touches it: the history can be opened
  // while a batch runs.
  auto* historyButton = Button(QStringLiteral("运行记录…"), "historyButton", this);
  actions->addWidget(m_startButton);
  actions->addWidget(m_stopButton);
  actions->addWidget(m_retryButton);
  actions->addWidget(m_exportButton);
  actions->addWidget(historyButton);
  actions->addStretch(1);
  actions->addWidget(new QLabel(QStringLiteral("显示:"), this));
  m_filterBox = new QComboBox(this);
  m_filterBox->setObjectName(QStringLiteral("filterBox"));
  for (const BatchFilter filter : kBatchFilters) {
    const std::u16string_view caption = BatchFilterCaption(filter);
    // A string_view need not end in a zero, so the length is passed along with the pointer.
    m_filterBox->addItem(QString::fromUtf16(caption.data(), static_cast<qsizetype>(caption.size())),
                         static_cast<int>(filter));
  }
  actions->addWidget(m_filterBox);
  top->addLayout(actions);

  auto* progressRow = new QHBoxLayout();
  m_progressBar = new QProgressBar(this);
  m_progressBar->setObjectName(QStringLiteral("batchProgress"));
  m_summary = new QLabel(this);
  m_summary->setObjectName(QStringLiteral("summaryLabel"));
  progressRow->addWidget(m_progressBar, 1);
  progressRow->addWidget(m_summary, 2);
  top->addLayout(progressRow);

  m_table = new QTableView(this);
  m_table->setObjectName(QStringLiteral("deviceTable"));
  // The table shows the filtered and sorted view, so a table row is not a device's index in the
  // list. Code that needs list indices works on m_model instead.
  m_table->setModel(m_view);
  // A header click sorts by that column (again: the other way round); the
  // list's own order is 序号 ascending, where it starts.
  m_table->setSortingEnabled(true);
  m_table->sortByColumn(BatchTableModel::kRow, Qt::AscendingOrder);
  m_table->verticalHeader()->hide();
  // Fixed row heights and no content-sized columns: a 10,000-row list must
  // not be measured row by row.
  m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The height of one text line in the window's font plus 6 pixels, the same for every row.
  m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  m_table->horizontalHeader()->setStretchLastSection(true);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->setWordWrap(false);
  // The eight widths add up to 880, which is below the default window width of 900; the last
  // section stretches over what is left.
  const int widths[] = {50, 100, 120, 120, 90, 110, 200, 90};
  for (int column = 0; column < 8; ++column) m_table->setColumnWidth(column, widths[column]);
  top->addWidget(m_table, 1);

  // Outside a batch the summary follows the grid (the end of a batch, a
  // new list); during one the model's tick keeps it current, as the time
  // left moves on while no device ends.
  connect(m_model, &QAbstractItemModel::dataChanged, this, [this] {
    if (!IsRunning()) UpdateSummary();
  });
  connect(m_model, &BatchTableModel::ticked, this, [this] {
    if (IsRunning()) UpdateSummary();
  });
  connect(m_pickListButton, &QPushButton::clicked, this, &BatchWindow::OnPickList);
  connect(m_loadButton, &QPushButton::clicked, this, [this] { LoadList(); });
  connect(m_listEdit, &QLineEdit::returnPressed, this, [this] { LoadList(); });
  connect(m_jobBox, &QComboBox::currentIndexChanged, this, &BatchWindow::OnJobChanged);
  // The minutes box is enabled according to this tick, so a change has to run the control rules
  // again.
  connect(m_waitBackCheck, &QCheckBox::toggled, this, &BatchWindow::UpdateControls);
  connect(m_filterBox, &QComboBox::currentIndexChanged, this, [this] {
    m_view->SetFilter(static_cast<BatchFilter>(m_filterBox->currentData().toInt()));
  });
  // The trimmed version is set before the refilter, so the rows are judged against the new text
  // and not the previous one.
  connect(m_skipVersionEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
    m_model->SetWantedVersion(FromQ(text.trimmed()));
    m_view->Refilter();
  });
  connect(m_pngButton, &QPushButton::clicked, this, &BatchWindow::OnPickPng);
  connect(m_startButton, &QPushButton::clicked, this, &BatchWindow::OnStart);
  connect(m_stopButton, &QPushButton::clicked, this, &BatchWindow::OnStop);
  connect(m_retryButton, &QPushButton::clicked, this, &BatchWindow::OnRetry);
  connect(m_exportButton, &QPushButton::clicked, this, &BatchWindow::OnExport);
  // The folders are read at the click, so a later SetFolders is honoured. Without a working folder
  // the history opens at the read-back root.
  connect(historyButton, &QPushButton::clicked, this, [this] {
    const BatchFolders& folders = m_presenter.Folders();
    OpenRunHistory(folders.working.value_or(folders.readBackRoot), this);
  });

  // Comes after the connections so that a real change of the selection reaches OnJobChanged.
  SelectJob(kFirstBatchJob);
}

// Gives a pointer into the Jobs() table, not a copy. An empty box has invalid data and gives
// nullptr, as does an index outside the table; callers pass that nullptr on to the presenter's
// rules.
const Job* BatchWindow::SelectedJob() const {
  const QVariant data = m_jobBox->currentData();
  if (!data.isValid()) return nullptr;
  const std::span<const Job> jobs = Jobs();
  const int i = data.toInt();
  return i >= 0 && i < static_cast<int>(jobs.size()) ? &jobs[static_cast<size_t>(i)] : nullptr;
}

// Compares with the command name, not the caption. The index found is looked up among the item
// data, and an unknown name leaves the selection as it was.
bool BatchWindow::SelectJob(std::string_view name) {
  const std::span<const Job> jobs = Jobs();
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (name == jobs[i].name) {
      m_jobBox->setCurrentIndex(m_jobBox->findData(static_cast<int>(i)));
      return true;
    }
  }
  return false;
}

void BatchWindow::Message(const std::u16string& text) {
  m_prompts->ShowMessage(text, kBatchTitle, MessageIcon::kWarning);
}

// ---- The list ------------------------------------------------------------------

void BatchWindow::OnPickList() {
  const std::u16string path = m_prompts->PickListFile(m_presenter.PickerFolder());
  if (path.empty()) return;
  m_listEdit->setText(ToQ(path));
  LoadList();
}

// An empty message on failure means there is nothing more to tell, so no box appears. In either
// failure the grid is not touched here.
bool BatchWindow::LoadList() {
  std::u16string message;
  if (!m_presenter.LoadBoxList(FromQ(m_listEdit->text()), message)) {
    if (!message.empty()) Message(message);
    return false;
  }
  // The model is given the address of the presenter's own device vector, not a copy made here. The
  // devices go in first because the past records, the controls and the summary that follow are all
  // worked out for this list.
  m_model->SetDevices(&m_presenter.List().devices);
  ShowPast();
  UpdateControls();
  UpdateSummary();
  return true;
}

// ---- The job -------------------------------------------------------------------

void BatchWindow::OnJobChanged() {
  const ArgumentField field = ArgumentFieldFor(SelectedJob());
  UpdateControls();
  m_pngButton->setVisible(field.picturePicker);
  m_argumentEdit->setText(ToQ(field.text));
  m_argumentEdit->setPlaceholderText(ToQ(field.placeholder));
}

void BatchWindow::OnPickPng() {
  const std::u16string path = m_prompts->PickPngFile(m_presenter.PickerFolder());
  if (!path.empty()) m_argumentEdit->setText(ToQ(path));
}

// ---- Running -------------------------------------------------------------------

void BatchWindow::OnStart() {
  if (IsRunning()) return;
  // A list typed but not yet loaded is loaded now, as the technician expects.
  if (!m_presenter.BoxIsLoaded(FromQ(m_listEdit->text())) && !LoadList()) return;
  RunBatch(m_presenter.AllRows(), std::vector<DeviceResult>(m_presenter.List().devices.size()));
}

// Works on the rows the model holds and does not look at the list box, so text typed there since
// the last load has no effect. The copied results travel along so that rows not run again keep
// theirs. With every row ok there is nothing to do.
void BatchWindow::OnRetry() {
  if (IsRunning()) return;
  std::vector<DeviceResult> results = m_model->Results();
  std::vector<size_t> toRun = RowsNotOk(results);
  if (toRun.empty()) return;
  RunBatch(std::move(toRun), std::move(results));
}

// The common path of start and retry: read the form, open the inventory, learn known versions,
// plan, record the start, then launch. A return before the presenter's Begin leaves no batch
// running, so each check that can refuse must stay ahead of that call.
void BatchWindow::RunBatch(std::vector<size_t> toRun, std::vector<DeviceResult> results) {
  // The fields are copied once here, so the plan works from one set of values even though dialogs
  // may come up on the way.
  BatchForm form;
  form.job = SelectedJob();
  form.argument = FromQ(m_argumentEdit->text());
  form.jobs = m_jobsSpin->value();
  form.replyWaitMs = m_replyWaitBox->value();
  form.waitBackTicked = m_waitBackCheck->isChecked();
  form.waitBackMinutes = m_waitBackMinutes->value();
  form.skipAtVersion = m_skipCheck->isChecked();
  form.skipVersion = FromQ(m_skipVersionEdit->text());
  // Before anything is sent or asked: a refused inventory stops the batch.
  std::u16string refused;
  // The code below uses m_inventory without a null test, so it depends on this call having
  // succeeded.
  if (!OpenWindowInventory(m_presenter.Folders(), true, m_inventory, refused)) {
    Message(refused);
    return;
  }
  std::map<std::uint32_t, std::string> known;
  std::string error;
  // Without the skip tick, known stays empty. With it, the versions are read live only if the
  // check-first box is ticked and a version is given; a version of only blanks trims to nothing
  // and falls through to the last versions in the inventory.
  if (form.skipAtVersion && m_checkFirstCheck->isChecked() &&
      !m_skipVersionEdit->text().trimmed().isEmpty()) {
    // Asked now, the window served meanwhile; what answered is recorded.
    common::BackgroundWork::Options reading;
    reading.label = QStringLiteral("正在读取版本…");
    // A copy for the reading step; toRun itself is moved into the plan further down.
    const std::vector<size_t> asked = toRun;
    const ExchangeLimits limits = LimitsForReplyWait(form.replyWaitMs);
    std::string recordError;
    // The lambda takes locals by reference, and known is used right after, so this has to be the
    // call that waits for the work, not Start.
    m_work->Run(reading, [&] {
      known = ReadVersionsNow(m_presenter.List().devices, asked, form.jobs, limits,
                              m_inventory.get(), recordError);
    });
    // Failing to record the versions just read is only reported: they are in known and the run
    // goes on. Failing to read stored versions, below, stops it, as there would be nothing to
    // judge the skips by.
    if (!recordError.empty()) Message(kInventoryNotWrittenPrefix + FromUtf8(recordError));
  } else if (form.skipAtVersion && !m_inventory->LastVersions(known, error)) {
    Message(kInventoryRefusedPrefix + FromUtf8(m_inventory->Path() + ": " + error));
    return;
  }
  std::optional<BatchPlan> plan =
      m_presenter.PlanRun(form, std::move(toRun), std::move(results), *m_prompts, known);
  // A picture picked on the way shows in its box, run or not.
  if (form.argument != FromQ(m_argumentEdit->text())) m_argumentEdit->setText(ToQ(form.argument));
  // No plan means the run was refused or given up; nothing has been recorded as a batch yet.
  if (!plan) return;

  const Job& job = *form.job;
  // The recorder sits between the presenter and the model: it is handed to the presenter as the
  // observer and holds the model to report onward.
  m_recorder = std::make_unique<inventory::BatchRecorder>(*m_inventory, m_presenter.List().devices,
                                                          job.name, m_model);
  // The recorded size counts run and skipped devices together: 7 to run and 3 skipped give 10. The
  // skipped results are written only if Begin succeeded, and if either step fails the recorder is
  // dropped and no device is started.
  if (!m_recorder->Begin(WindowRunStart(job, form.argument, m_presenter.List().source,
                                        static_cast<std::int64_t>(plan->toRun.size() +
                                                                  plan->skipped.size())),
                         error) ||
      !m_recorder->RecordNow(plan->skipped, plan->results, error)) {
    m_recorder.reset();
    Message(kInventoryRefusedPrefix + FromUtf8(m_inventory->Path() + ": " + error));
    return;
  }
  // The skipped rows show as they are recorded: before the batch, untouched.
  if (!plan->skipped.empty()) m_model->SetResults(plan->results);
  // Must come before the next line, which moves the plan away. It also marks the rows before a
  // worker can report on them.
  m_model->MarkQueued(plan->toRun);
  // The presenter gets a plain pointer to the recorder, so m_recorder must stay alive until
  // OnBatchEnded has the batch's end.
  m_presenter.Begin(std::move(*plan), m_recorder.get());
  common::BackgroundWork::Options options;
  options.showProgress = false;  // the grid and the bar are the progress
  options.holdInput = false;     // 停止 stays live
  // The workers belong to the presenter; this task merely waits for them off the window's thread.
  // OnBatchEnded changes widgets and may show a message, so it is the completion callback and not
  // part of the waiting task.
  m_work->Start(options, [this] { m_presenter.WaitForEnd(); },
                [this](const QString&) { OnBatchEnded(); });
  // WaitForEnd cannot be cut short by itself, so a cancel has to be passed to the presenter, whose
  // workers then finish and let the wait return.
  m_work->SetCancelHook([this] { m_presenter.Cancel(); });
  // Done after Begin, since the controls and the summary depend on the presenter's running state.
  UpdateControls();
  UpdateSummary();
  emit batchStarted();
}

// The presenter tells a first press from a second. The controls are left as they are, so the
// button can be pressed again, and the summary is refreshed at once instead of at the next tick.
void BatchWindow::OnStop() {
  if (!IsRunning()) return;
  m_presenter.RequestStop();
  UpdateSummary();
}

void BatchWindow::OnBatchEnded() {
  // The results still waiting for the disk reach the model before the final ones.
  std::string error;
  // The path is put in front here, so error is not empty after a failed End even if End gave no
  // text. The next line then keeps it and asks for an error from earlier in the batch only when
  // End went well.
  if (m_recorder && !m_recorder->End(error)) error = m_inventory->Path() + ": " + error;
  if (m_recorder && error.empty()) error = m_recorder->Error();
  m_recorder.reset();
  // Runs after the recorder is gone, so its late reports cannot overwrite the final results. An
  // inventory error is shown only after this, so the grid is already complete behind the message.
  m_model->SetResults(m_presenter.End());
  if (!error.empty()) Message(kInventoryNotWrittenPrefix + FromUtf8(error));
  ShowPast();
  UpdateControls();
  UpdateSummary();
  emit batchFinished();
}

// Opens the inventory if none is held and pairs its records with the listed devices. It is called
// after a load and again after a batch, when the records have changed.
void BatchWindow::ShowPast() {
  std::u16string refused;
  if (!m_inventory && !OpenWindowInventory(m_presenter.Folders(), false, m_inventory, refused)) {
    // Said when a batch is started; the grid just has no past to show.
    return;
  }
  std::vector<inventory::DeviceRecord> records;
  std::string error;
  // A failed query counts as no records, so a half-read answer is not shown as the past.
  if (m_inventory && !m_inventory->Devices({}, records, error)) records.clear();
  m_model->SetPast(PastOfDevices(m_presenter.List().devices, records));
  m_view->Refilter();
}

// The presenter decides from the job, the wait-back tick and the results; this only applies the
// answer. It must be called again whenever one of those or the running state changes.
void BatchWindow::UpdateControls() {
  const BatchControls controls =
      m_presenter.Controls(SelectedJob(), m_waitBackCheck->isChecked(), m_model->Results());
  // The casts give the mixed widget types one common type, which the braced list needs.
  for (QWidget* widget : {static_cast<QWidget*>(m_listEdit), static_cast<QWidget*>(m_pickListButton),
                          static_cast<QWidget*>(m_loadButton), static_cast<QWidget*>(m_jobBox),
                          static_cast<QWidget*>(m_jobsSpin), static_cast<QWidget*>(m_replyWaitBox),
                          static_cast<QWidget*>(m_pngButton), static_cast<QWidget*>(m_skipCheck),
                          static_cast<QWidget*>(m_skipVersionEdit),
                          static_cast<QWidget*>(m_checkFirstCheck),
                          static_cast<QWidget*>(m_startButton)}) {
    widget->setEnabled(controls.editable);
  }
  m_argumentEdit->setEnabled(controls.argument);
  m_waitBackCheck->setEnabled(controls.waitBack);
  m_waitBackMinutes->setEnabled(controls.waitBackMinutes);
  m_stopButton->setEnabled(controls.stop);
  m_retryButton->setEnabled(controls.retry);
  m_exportButton->setEnabled(controls.exportReport);
}

void BatchWindow::UpdateSummary() {
  // The range is set before the value because QProgressBar ignores a value outside its range:
  // going from a maximum of 10 to 500 with a value of 40, the other order would lose the 40.
  // Without a figure the bar is reset and shows no progress.
  if (const std::optional<BarFigure> bar = m_presenter.Bar()) {
    m_progressBar->setRange(0, bar->maximum);
    m_progressBar->setValue(bar->value);
  } else {
    m_progressBar->reset();
  }
  m_summary->setText(ToQ(m_presenter.Summary(m_model->Rows())));
}

// ---- The report ----------------------------------------------------------------

void BatchWindow::OnExport() {
  if (!m_presenter.HasList()) return;
  const std::u16string picked = m_prompts->PickReportFile(m_presenter.ProposedReport(m_clock()));
  if (picked.empty()) return;
  const std::u16string failure = m_presenter.ExportReport(picked, m_model->Results());
  if (!failure.empty()) Message(failure);
}

// ---- Closing -------------------------------------------------------------------

void BatchWindow::closeEvent(QCloseEvent* event) {
  if (m_work->AskToClose()) {
    QWidget::closeEvent(event);
    return;
  }
  event->ignore();
  UpdateSummary();
}

void BatchWindow::showEvent(QShowEvent* event) {
  // Before the window system maps the window, so it never appears elsewhere first.
  if (!event->spontaneous() && !m_placed) {
    m_placed = true;
    PlaceOnScreen();
  }
  QWidget::showEvent(event);
}

// Uses the owner's screen when the owner is visible, else the window's own, and fits the default
// size into the part of it that taskbars leave free.
void BatchWindow::PlaceOnScreen() {
  QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
  QScreen* screen = owner && owner->isVisible() ? owner->screen() : this->screen();
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  // The frame is not known before the window is mapped; the owner's, when
  // it has one, is the same window system's, else a title bar's worth.
  FrameMargins frame{8, 31, 8, 8};
  // Equal frame and inner geometry means no frame is known for the owner, so the default margins
  // stay.
  if (owner && owner->isVisible() && owner->frameGeometry() != owner->geometry()) {
    // The margins are the gaps between the two rectangles, in the order left, top, right, bottom.
    // An outer corner at (100, 100) and an inner one at (108, 131) give 8 and 31. QRect's right()
    // and bottom() are one less than the true edge, but in both rectangles, so the difference is
    // exact.
    const QRect outer = owner->frameGeometry(), inner = owner->geometry();
    frame = {inner.left() - outer.left(), inner.top() - outer.top(),
             outer.right() - inner.right(), outer.bottom() - inner.bottom()};
  }
  // With no visible owner the available area itself is the anchor.
  const QRect anchor = owner && owner->isVisible() ? owner->geometry() : available;
  const ScreenRect placed = PlaceWindow({0, 0, kDefaultWidth, kDefaultHeight},
                                        ToScreenRect(anchor), ToScreenRect(available), frame);
  // setGeometry places the area inside the frame, which is why PlaceWindow needs the frame margins
  // to keep the title bar on the screen too.
  setGeometry(placed.x, placed.y, placed.width, placed.height);
}

// Plain Escape goes through close() and so through closeEvent, with the same question during a
// batch. Escape with a modifier is left to QWidget.
void BatchWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace moravel
