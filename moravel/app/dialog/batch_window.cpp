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
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "common/qt/background_work.h"
#include "moravel/app/dialog/batch_table_model.h"
#include "moravel/app/dialog/moravel_icon.h"
#include "moravel/app/dialog/qt_prompts.h"
#include "moravel/app/workflows/jobs.h"
#include "moravel/batch/report.h"
#include "moravel/batch/workflow_job.h"
#include "moravel/app/dialog/reply_wait_field.h"
#include "moravel/presenter/reply_wait.h"
#include "moravel/presenter/batch_rows.h"

namespace moravel {
namespace {

using batch::DeviceResult;
using batch::Outcome;

constexpr char16_t kTitle[] = u"批量操作";
constexpr int kTickMs = 200;

QString ToQ(const std::u16string& text) { return QString::fromStdU16String(text); }
std::u16string ToU16(const QString& text) { return text.toStdU16String(); }

class QtBatchPrompts final : public BatchPrompts {
 public:
  explicit QtBatchPrompts(QWidget* owner) : m_owner(owner) {}

  void ShowMessage(const std::u16string& text, const std::u16string& title,
                   MessageIcon icon) override {
    const std::unique_ptr<QMessageBox> box =
        MakeMessageBox(ToQtIcon(icon), ToQ(title), ToQ(text), QMessageBox::Ok, m_owner);
    box->exec();
  }
  bool AskYesNo(const std::u16string& text, const std::u16string& title) override {
    const std::unique_ptr<QMessageBox> boxOwner =
        MakeMessageBox(QMessageBox::Question, ToQ(title), ToQ(text),
                       QMessageBox::Yes | QMessageBox::No, m_owner);
    QMessageBox& box = *boxOwner;
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
  }
  std::u16string PickListFile(const std::u16string& startIn) override {
    const QString path = QFileDialog::getOpenFileName(
        m_owner, QStringLiteral("打开设备列表"), ToQ(startIn),
        QStringLiteral("设备列表 (*.csv *.xlsx *.xls *.txt);;所有文件 (*)"));
    return ToU16(QDir::toNativeSeparators(path));
  }
  std::u16string PickReportFile(const std::u16string& proposed) override {
    QString selected;
    const QString path = QFileDialog::getSaveFileName(
        m_owner, QStringLiteral("导出报告"), ToQ(proposed),
        QStringLiteral("Excel (*.xlsx);;CSV (*.csv)"), &selected);
    return ToU16(QDir::toNativeSeparators(path));
  }
  std::u16string PickPngFile(const std::u16string& startIn) override {
    const QString path = QFileDialog::getOpenFileName(m_owner, QStringLiteral("选择图片"),
                                                      ToQ(startIn),
                                                      QStringLiteral("PNG Files (*.png)"));
    return ToU16(QDir::toNativeSeparators(path));
  }

 private:
  QWidget* m_owner;
};

LocalMinute ClockNow() {
  const QDateTime now = QDateTime::currentDateTime();
  return {now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
          now.time().minute()};
}

ScreenRect ToScreenRect(const QRect& rect) {
  return {rect.x(), rect.y(), rect.width(), rect.height()};
}

QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  // Enter in the list box loads the list; it must press no button.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

std::unique_ptr<BatchPrompts> MakeQtBatchPrompts(QWidget* owner) {
  return std::make_unique<QtBatchPrompts>(owner);
}

BatchWindow::BatchWindow(BatchPrompts* prompts, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_ownPrompts(prompts ? nullptr : MakeQtBatchPrompts(this)),
      m_prompts(prompts ? prompts : m_ownPrompts.get()),
      m_clock(ClockNow) {
  setObjectName(QStringLiteral("batchWindow"));
  setWindowTitle(QString::fromUtf16(kTitle));
  setWindowIcon(MoravelIcon());
  m_model = new BatchTableModel(this);
  m_view = new BatchRowFilter(m_model, this);
  BuildWidgets();
  m_tick = new QTimer(this);
  m_tick->setInterval(kTickMs);
  connect(m_tick, &QTimer::timeout, this, &BatchWindow::OnTick);
  OnJobChanged();
  UpdateControls();
  UpdateSummary();
  resize(kDefaultWidth, kDefaultHeight);
}

BatchWindow::~BatchWindow() {
  // The runner's end cancels and waits for its workers, which still report
  // to the model: it goes before the model and the list.
  m_runner.reset();
}

void BatchWindow::SetFolders(std::u16string workingFolder, std::u16string programFolder) {
  m_workingFolder = std::move(workingFolder);
  m_programFolder = std::move(programFolder);
}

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
    // Two jobs share a caption (the two host uploads): their area tells them apart.
    m_jobBox->addItem(ToQ(jobs[i].caption) + QStringLiteral(" — ") + ToQ(jobs[i].area),
                      static_cast<int>(i));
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
  m_jobsSpin->setRange(1, 256);
  m_jobsSpin->setValue(kDefaultJobs);
  jobsRow->addWidget(m_jobsSpin);
  jobsRow->addWidget(new QLabel(QString::fromUtf16(kReplyWaitLabel), this));
  m_replyWaitBox = MakeReplyWaitBox(this);
  jobsRow->addWidget(m_replyWaitBox);
  connect(m_replyWaitBox, &QSpinBox::valueChanged, this, [](int value) { RememberReplyWait(value); });
  form->addLayout(jobsRow, 1, 4);
  auto* waitBackRow = new QHBoxLayout();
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
  actions->addWidget(m_startButton);
  actions->addWidget(m_stopButton);
  actions->addWidget(m_retryButton);
  actions->addWidget(m_exportButton);
  actions->addStretch(1);
  actions->addWidget(new QLabel(QStringLiteral("显示:"), this));
  m_filterBox = new QComboBox(this);
  m_filterBox->setObjectName(QStringLiteral("filterBox"));
  for (const BatchFilter filter : kBatchFilters) {
    const std::u16string_view caption = BatchFilterCaption(filter);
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
  m_table->setModel(m_view);
  // A header click sorts by that column (again: the other way round); the
  // list's own order is 序号 ascending, where it starts.
  m_table->setSortingEnabled(true);
  m_table->sortByColumn(BatchTableModel::kRow, Qt::AscendingOrder);
  m_table->verticalHeader()->hide();
  // Fixed row heights and no content-sized columns: a 10,000-row list must
  // not be measured row by row.
  m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  m_table->horizontalHeader()->setStretchLastSection(true);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->setWordWrap(false);
  const int widths[] = {50, 100, 120, 120, 90, 110};
  for (int column = 0; column < 6; ++column) m_table->setColumnWidth(column, widths[column]);
  top->addWidget(m_table, 1);

  // Outside a batch the summary follows the grid (the end of a batch, a
  // new list); during one the tick keeps it current.
  connect(m_model, &QAbstractItemModel::dataChanged, this, [this] {
    if (!m_runner) UpdateSummary();
  });
  connect(m_pickListButton, &QPushButton::clicked, this, &BatchWindow::OnPickList);
  connect(m_loadButton, &QPushButton::clicked, this, [this] { LoadList(); });
  connect(m_listEdit, &QLineEdit::returnPressed, this, [this] { LoadList(); });
  connect(m_jobBox, &QComboBox::currentIndexChanged, this, &BatchWindow::OnJobChanged);
  connect(m_waitBackCheck, &QCheckBox::toggled, this, &BatchWindow::UpdateWaitBackEnabled);
  connect(m_filterBox, &QComboBox::currentIndexChanged, this, [this] {
    m_view->SetFilter(static_cast<BatchFilter>(m_filterBox->currentData().toInt()));
  });
  connect(m_pngButton, &QPushButton::clicked, this, &BatchWindow::OnPickPng);
  connect(m_startButton, &QPushButton::clicked, this, &BatchWindow::OnStart);
  connect(m_stopButton, &QPushButton::clicked, this, &BatchWindow::OnStop);
  connect(m_retryButton, &QPushButton::clicked, this, &BatchWindow::OnRetry);
  connect(m_exportButton, &QPushButton::clicked, this, &BatchWindow::OnExport);

  // Reading a version changes nothing: the safe job to find a window on.
  SelectJob("version");
}

const Job* BatchWindow::SelectedJob() const {
  const QVariant data = m_jobBox->currentData();
  if (!data.isValid()) return nullptr;
  const std::span<const Job> jobs = Jobs();
  const int i = data.toInt();
  return i >= 0 && i < static_cast<int>(jobs.size()) ? &jobs[static_cast<size_t>(i)] : nullptr;
}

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

void BatchWindow::Message(const QString& text, MessageIcon icon) {
  m_prompts->ShowMessage(ToU16(text), kTitle, icon);
}

// ---- The list ------------------------------------------------------------------

void BatchWindow::OnPickList() {
  const std::u16string path = m_prompts->PickListFile(m_workingFolder);
  if (path.empty()) return;
  m_listEdit->setText(ToQ(path));
  LoadList();
}

bool BatchWindow::LoadList() {
  if (IsRunning()) return false;
  const QString text = m_listEdit->text().trimmed();
  if (text.isEmpty()) {
    Message(QStringLiteral("请先选择设备列表文件，或输入设备地址、范围或子网"));
    return false;
  }
  batch::DeviceList list;
  std::string error;
  if (!batch::LoadDeviceList(text.toStdString(), list, error)) {
    Message(QString::fromStdString(error));
    return false;
  }
  m_list = std::move(list);
  m_model->SetDevices(&m_list.devices);
  m_hasRun = false;
  m_progressBar->reset();
  UpdateControls();
  UpdateSummary();
  return true;
}

// ---- The job -------------------------------------------------------------------

void BatchWindow::OnJobChanged() {
  const Job* job = SelectedJob();
  const JobArgument argument = job ? job->argument : JobArgument::kNone;
  UpdateArgumentEnabled();
  UpdateWaitBackEnabled();
  m_pngButton->setVisible(argument == JobArgument::kPngFile);
  m_argumentEdit->clear();
  switch (argument) {
    case JobArgument::kRingSeconds:
      m_argumentEdit->setText(QStringLiteral("3"));
      m_argumentEdit->setPlaceholderText(QStringLiteral("响铃时长(秒)"));
      break;
    case JobArgument::kPngFile:
      m_argumentEdit->setPlaceholderText(QStringLiteral("PNG图片"));
      break;
    case JobArgument::kDeviceNumber:
      m_argumentEdit->setPlaceholderText(QStringLiteral("编号取自设备表的A列"));
      break;
    case JobArgument::kNone:
      m_argumentEdit->setPlaceholderText(QString());
      break;
  }
}

void BatchWindow::UpdateArgumentEnabled() {
  const Job* job = SelectedJob();
  const JobArgument argument = job ? job->argument : JobArgument::kNone;
  m_argumentEdit->setEnabled(!IsRunning() && (argument == JobArgument::kRingSeconds ||
                                              argument == JobArgument::kPngFile));
}

void BatchWindow::UpdateWaitBackEnabled() {
  const Job* job = SelectedJob();
  const bool offered = !IsRunning() && job && OffersWaitBack(*job);
  m_waitBackCheck->setEnabled(offered);
  m_waitBackMinutes->setEnabled(offered && m_waitBackCheck->isChecked());
}

void BatchWindow::OnPickPng() {
  const std::u16string path = m_prompts->PickPngFile(m_workingFolder);
  if (!path.empty()) m_argumentEdit->setText(ToQ(path));
}

// ---- Running -------------------------------------------------------------------

void BatchWindow::OnStart() {
  if (IsRunning()) return;
  // A list typed but not yet loaded is loaded now, as the technician expects.
  if (m_list.devices.empty() || QString::fromStdString(m_list.source) != m_listEdit->text().trimmed()) {
    if (!LoadList()) return;
  }
  std::vector<size_t> toRun(m_list.devices.size());
  for (size_t i = 0; i < toRun.size(); ++i) toRun[i] = i;
  RunBatch(std::move(toRun), std::vector<DeviceResult>(m_list.devices.size()));
}

void BatchWindow::OnRetry() {
  if (IsRunning()) return;
  std::vector<DeviceResult> results = m_model->Results();
  std::vector<size_t> toRun;
  for (size_t i = 0; i < results.size(); ++i) {
    if (results[i].outcome != Outcome::kOk) toRun.push_back(i);
  }
  if (toRun.empty()) return;
  RunBatch(std::move(toRun), std::move(results));
}

void BatchWindow::RunBatch(std::vector<size_t> toRun, std::vector<DeviceResult> results) {
  const Job* job = SelectedJob();
  if (!job || toRun.empty()) return;
  if (job->argument == JobArgument::kDeviceNumber && !m_list.HasNumbers()) {
    Message(QStringLiteral("修改设备编号需要设备表(.csv/.xlsx/.xls)：每台设备的编号取自A列"));
    return;
  }
  if (job->argument == JobArgument::kPngFile && m_argumentEdit->text().isEmpty()) {
    OnPickPng();
    if (m_argumentEdit->text().isEmpty()) return;
  }
  const int count = static_cast<int>(toRun.size());
  if (job->traits.asks) {
    const QString question = QString::fromUtf16(u"确定要复位这%1台设备吗?").arg(count);
    if (!m_prompts->AskYesNo(ToU16(question), kTitle)) return;
  } else if (job->traits.changesDevice) {
    const QString question =
        QStringLiteral("确定要对这%1台设备执行“%2”吗?\n第一台: %3\n最后一台: %4")
            .arg(count)
            .arg(ToQ(job->caption), ToQ(std::u16string(m_list.devices[toRun.front()].ip)),
                 ToQ(std::u16string(m_list.devices[toRun.back()].ip)));
    if (!m_prompts->AskYesNo(ToU16(question), kTitle)) return;
  }

  batch::WorkflowJobSettings settings;
  settings.job = job;
  if (job->argument == JobArgument::kRingSeconds || job->argument == JobArgument::kPngFile) {
    settings.argument = ToU16(m_argumentEdit->text());
  }
  settings.haveWorkingFolder = !m_workingFolder.empty();
  settings.workingFolder = m_workingFolder;
  settings.programFolder = m_programFolder;
  settings.limits = LimitsForReplyWait(m_replyWaitBox->value());
  settings.waitBack = BatchWaitBack(*job, m_waitBackCheck->isChecked(), m_waitBackMinutes->value());
  // Each device's read-back lands in a folder named by its address, under
  // the working folder, or the program's folder when none was chosen.
  settings.readBackRoot = !m_workingFolder.empty() ? m_workingFolder
                          : !m_programFolder.empty()
                              ? m_programFolder
                              : ToU16(QCoreApplication::applicationDirPath());
  batch::BatchOptions options;
  options.jobs = m_jobsSpin->value();

  m_model->MarkQueued(toRun);
  m_runner = std::make_unique<batch::BatchRunner>(m_list.devices, std::move(toRun),
                                                  std::move(results),
                                                  batch::MakeWorkflowJob(std::move(settings)),
                                                  options, m_model);
  m_hasRun = true;
  m_elapsed.start();
  m_runner->Start();
  m_tick->start();
  UpdateControls();
  UpdateSummary();
  emit batchStarted();
}

void BatchWindow::OnStop() {
  if (!m_runner) return;
  m_runner->RequestStop();
  UpdateSummary();
}

void BatchWindow::OnTick() {
  if (m_runner && m_runner->Finished()) {
    OnBatchEnded();
    return;
  }
  UpdateSummary();
}

void BatchWindow::OnBatchEnded() {
  m_tick->stop();
  m_runner->Wait();
  const std::vector<DeviceResult> results = m_runner->Results();
  const batch::BatchCounts counts = m_runner->Counts();
  m_runner.reset();
  m_model->SetResults(results);
  m_progressBar->setRange(0, std::max<int>(1, static_cast<int>(counts.total)));
  m_progressBar->setValue(static_cast<int>(counts.done));
  UpdateControls();
  UpdateSummary();
  emit batchFinished();
  if (m_closeWhenDone) {
    m_closeWhenDone = false;
    close();
  }
}

void BatchWindow::UpdateControls() {
  const bool running = IsRunning();
  const bool haveList = !m_list.devices.empty();
  for (QWidget* widget : {static_cast<QWidget*>(m_listEdit), static_cast<QWidget*>(m_pickListButton),
                          static_cast<QWidget*>(m_loadButton), static_cast<QWidget*>(m_jobBox),
                          static_cast<QWidget*>(m_jobsSpin), static_cast<QWidget*>(m_replyWaitBox),
                          static_cast<QWidget*>(m_pngButton),
                          static_cast<QWidget*>(m_startButton)}) {
    widget->setEnabled(!running);
  }
  UpdateArgumentEnabled();
  UpdateWaitBackEnabled();
  m_stopButton->setEnabled(running);
  bool anyNotOk = false;
  for (const DeviceResult& result : m_model->Results()) anyNotOk |= result.outcome != Outcome::kOk;
  m_retryButton->setEnabled(!running && m_hasRun && anyNotOk);
  m_exportButton->setEnabled(haveList);
}

void BatchWindow::UpdateSummary() {
  if (!m_runner) {
    m_summary->setText(ToQ(m_model->Rows().IdleSummary()));
    return;
  }
  const batch::BatchCounts counts = m_runner->Counts();
  m_progressBar->setRange(0, std::max<int>(1, static_cast<int>(counts.total)));
  m_progressBar->setValue(static_cast<int>(counts.done));
  const double elapsed = static_cast<double>(m_elapsed.elapsed()) / 1000.0;
  m_summary->setText(
      ToQ(RunningSummary(counts, elapsed, m_runner->Stopping(), m_runner->Cancelled())));
}

// ---- The report ----------------------------------------------------------------

void BatchWindow::OnExport() {
  if (m_list.devices.empty()) return;
  const std::u16string picked =
      m_prompts->PickReportFile(ProposedReportPath(m_workingFolder, m_clock()));
  if (picked.empty()) return;
  const std::string path = QString::fromStdU16String(picked).toStdString();
  std::string error;
  if (!batch::IsReportPath(path, error) ||
      !batch::WriteReport(path, m_list.devices, m_model->Results(), error)) {
    Message(QStringLiteral("报告未保存: %1").arg(QString::fromStdString(error)));
  }
}

// ---- Closing -------------------------------------------------------------------

void BatchWindow::closeEvent(QCloseEvent* event) {
  if (!IsRunning()) {
    QWidget::closeEvent(event);
    return;
  }
  event->ignore();
  if (m_closeWhenDone) return;
  if (!m_prompts->AskYesNo(common::kStopAndCloseQuestion, kTitle)) return;
  // The question may have stood while the batch ended.
  if (!IsRunning()) {
    close();
    return;
  }
  m_closeWhenDone = true;
  m_runner->Cancel();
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

void BatchWindow::PlaceOnScreen() {
  QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
  QScreen* screen = owner && owner->isVisible() ? owner->screen() : this->screen();
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  // The frame is not known before the window is mapped; the owner's, when
  // it has one, is the same window system's, else a title bar's worth.
  FrameMargins frame{8, 31, 8, 8};
  if (owner && owner->isVisible() && owner->frameGeometry() != owner->geometry()) {
    const QRect outer = owner->frameGeometry(), inner = owner->geometry();
    frame = {inner.left() - outer.left(), inner.top() - outer.top(),
             outer.right() - inner.right(), outer.bottom() - inner.bottom()};
  }
  const QRect anchor = owner && owner->isVisible() ? owner->geometry() : available;
  const ScreenRect placed = PlaceWindow({0, 0, kDefaultWidth, kDefaultHeight},
                                        ToScreenRect(anchor), ToScreenRect(available), frame);
  setGeometry(placed.x, placed.y, placed.width, placed.height);
}

void BatchWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace moravel
