/*
 * Runs the main dialog and keeps its widgets on the UI thread while one workflow at a time works
 * on another. A button press goes through RunWorkflow, which makes a cancel token, disables the
 * input and starts the worker; OnWorkflowFinished undoes this when it ends. In between, the
 * worker's requests come back through the bridge as the DialogInterface calls near the end. The
 * two threads share m_workflows: the dialog touches its settings and folders only while no
 * workflow runs, and shows m_shownFolder meanwhile.
 */
#include "moravel/app/dialog/moravel_dlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSpinBox>
#include <QWidgetAction>
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#ifdef Q_OS_WIN
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "common/qt/background_work.h"
#include "common/qt/qt_text.h"
#include "moravel/app/dialog/about_dlg.h"
#include "moravel/app/dialog/batch_window.h"
#include "moravel/app/workflows/jobs.h"
#include "moravel/app/dialog/moravel_icon.h"
#include "moravel/app/dialog/moravel_version.h"
#include "moravel/app/dialog/qt_prompts.h"
#include "moravel/app/dialog/qt_template_builder.h"
#include "moravel/app/dialog/reply_wait_field.h"
#include "moravel/presenter/main_extras.h"
#include "moravel/app/dialog/run_history_dlg.h"
#include "moravel/link/utf8_text.h"
#include "moravel/presenter/batch_inventory.h"
#include "moravel/presenter/main_feedback.h"
#include "moravel/presenter/main_keys.h"
#include "moravel/presenter/reply_wait.h"
#include "moravel/presenter/working_folder.h"

namespace moravel {
namespace {

// The last folder chosen with 选择工作目录, per user.
constexpr char kWorkingFolderKey[] = "workingFolder";
// QSettings cannot be copied; returning it works because the object is built directly in the
// caller's place. Keep this a single return expression.
QSettings MoravelSettings() { return QSettings(QStringLiteral("Moravel"), QStringLiteral("Moravel")); }

using common::FromQ;
using common::ToQ;

}  // namespace


// Builds the window in a fixed order: template widgets, extra widgets, background work, then
// signals and start values. The member order matters too: m_ownPrompts is declared before
// m_prompts, which may point into it, and m_bridge before m_workflows, which is given the bridge.
CMoravelDlg::CMoravelDlg(DialogPrompts* prompts, QWidget* parent)
    : QDialog(parent),
      m_ownPrompts(prompts ? nullptr : std::make_unique<QtPrompts>(this)),
      m_prompts(prompts ? prompts : m_ownPrompts.get()),
      m_bridge(*this),
      m_workflows(m_bridge) {
  // Modal frame with title bar and system menu; no minimise or maximise box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // Comes before the lookups below, which find the template's controls by id.
  BuildDialog(*this, MainDialogTemplate(), MoravelIcon());
  m_versionBox = Edit(kIdVersionBox);
  m_progressText = FindControl<QLabel>(*this, kIdProgressText);

  m_progressBar = new QProgressBar(this);
  m_progressBar->setObjectName(QStringLiteral("progressBar"));
  m_progressBar->setTextVisible(false);
  m_progressBar->setRange(0, 100);
  m_progressBar->setGeometry(
      DialogUnitsToQRect(BaseUnitsOf(font()), MainExtra(kIdProgressBar).rect));
  m_progressBar->hide();

  auto* batchButton = new QPushButton(QStringLiteral("批量操作…"), this);
  batchButton->setObjectName(QStringLiteral("batchButton"));
  // Qt makes push buttons in a dialog auto-default, which would let this one become the button
  // that Enter clicks.
  batchButton->setAutoDefault(false);
  batchButton->setGeometry(DialogUnitsToQRect(BaseUnitsOf(font()), MainExtra(kIdBatchButton).rect));
  connect(batchButton, &QPushButton::clicked, this, [this] { OpenBatchWindow(); });
  m_cancelButton = new QPushButton(QStringLiteral("取消"), this);
  m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
  m_cancelButton->setGeometry(
      DialogUnitsToQRect(BaseUnitsOf(font()), MainExtra(kIdCancelWork).rect));
  // Out of the tab chain of the template's controls; Esc is the keyboard's
  // way to stop.
  m_cancelButton->setFocusPolicy(Qt::NoFocus);
  m_cancelButton->hide();
  connect(m_cancelButton, &QPushButton::clicked, this, &CMoravelDlg::CancelWorkflow);
  m_folderLine = new QLabel(this);
  m_folderLine->setObjectName(QStringLiteral("workingFolderLine"));
  m_folderLine->setGeometry(DialogUnitsToQRect(BaseUnitsOf(font()), MainExtra(kIdWorkingFolderLine).rect));
  m_folderLine->setTextFormat(Qt::PlainText);

  m_work = new common::BackgroundWork(this);
  // Asked through m_prompts, so prompts passed to the constructor answer this question as well.
  m_work->SetStopQuestion(
      [this] { return m_prompts->AskYesNo(common::kStopAndCloseQuestion, kAppTitle); });
  ConnectButtons();
  OnInitDialog();
  StartInWorkingFolder();
}

CMoravelDlg::~CMoravelDlg() {
  // Only reached with a workflow running when the window is torn down from
  // outside (closing it asks first): release the worker from any wait on
  // this thread and end its device exchange.
  m_bridge.Abandon();
  // Deleted by hand because Qt deletes child objects only after this class's members are gone, and
  // the worker still uses m_workflows and m_cancel. Abandon has to come first: a worker waiting
  // for an answer from this thread could not end while this thread waits for it.
  delete m_work;
}

// False as well before the constructor has made m_work.
bool CMoravelDlg::IsWorkflowRunning() const { return m_work && m_work->IsRunning(); }

// Makes the menu entries and fills in the start values. The actions belong to the dialog and are
// made once; contextMenuEvent puts the same ones into a new menu each time.
void CMoravelDlg::OnInitDialog() {
  m_aboutEntry = new QAction(QString::fromUtf16(kAboutEntryText), this);
  m_aboutEntry->setObjectName(QStringLiteral("IDM_ABOUTBOX"));
  m_aboutEntry->setData(kIdmAboutBox);
  connect(m_aboutEntry, &QAction::triggered, this, [this] { OnSysCommand(kIdmAboutBox); });
  m_batchEntry = new QAction(QStringLiteral("批量操作…"), this);
  m_batchEntry->setObjectName(QStringLiteral("batchEntry"));
  connect(m_batchEntry, &QAction::triggered, this, [this] { OpenBatchWindow(); });
  m_historyEntry = new QAction(QStringLiteral("运行记录…"), this);
  m_historyEntry->setObjectName(QStringLiteral("historyEntry"));
  connect(m_historyEntry, &QAction::triggered, this, [this] { OpenRunHistory(m_shownFolder, this); });
  // A field in the menu itself: how long every exchange waits for the
  // device's answer once connected.
  auto* replyWait = new QWidget(this);
  auto* replyWaitRow = new QHBoxLayout(replyWait);
  replyWaitRow->setContentsMargins(8, 2, 8, 2);
  replyWaitRow->addWidget(new QLabel(QString::fromUtf16(kReplyWaitLabel), replyWait));
  m_replyWaitBox = MakeReplyWaitBox(replyWait);
  replyWaitRow->addWidget(m_replyWaitBox);
  m_replyWaitEntry = new QWidgetAction(this);
  m_replyWaitEntry->setDefaultWidget(replyWait);
  // valueChanged reports only later changes, so the value the box starts with is passed on here.
  m_workflows.SetExchangeLimits(LimitsForReplyWait(m_replyWaitBox->value()));
  connect(m_replyWaitBox, &QSpinBox::valueChanged, this, [this](int value) {
    m_workflows.SetExchangeLimits(LimitsForReplyWait(value));
    RememberReplyWait(value);
  });
#ifdef Q_OS_WIN
  // FALSE asks for this window's own copy of the system menu, which may be changed; TRUE would
  // reset it. A click on the new entry arrives in nativeEvent as WM_SYSCOMMAND with kIdmAboutBox.
  if (HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(winId()), FALSE)) {
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kIdmAboutBox, reinterpret_cast<LPCWSTR>(kAboutEntryText));
  }
#endif

  setWindowIcon(MoravelIcon());

  // Starting the socket library has no POSIX counterpart: sockets need no
  // set-up, and the link sends with MSG_NOSIGNAL so a peer that goes away
  // cannot end the program.

  Edit(kIdIpBox)->setText(QStringLiteral("192.168.8.8"));
  // Ten digits starting with 1, the form that the second hint line of the dialog asks for.
  Edit(kIdDeviceNumberBox)->setText(QStringLiteral("1010101101"));
  Edit(kIdRingDurationBox)->setText(QStringLiteral("3"));

  // The focus starts on the first control, the IP box.
  Edit(kIdIpBox)->setFocus(Qt::TabFocusReason);
}

// Gives each job whose button exists a click handler that runs it on the worker and then records
// it. A job without a button in this dialog is skipped.
void CMoravelDlg::ConnectButtons() {
  for (const Job& job : Jobs()) {
    auto* button = FindControl<QPushButton>(*this, job.controlId);
    if (!button) continue;
    // The handler keeps this pointer by value. It is used long after the loop has ended, so the
    // entries behind Jobs() must stay in place.
    const Job* pressed = &job;
    connect(button, &QPushButton::clicked, this, [this, pressed] {
      if (IsWorkflowRunning()) return;
      // Read here, on the window's thread: the job reads its own through the bridge.
      const std::u16string ip = FromQ(Edit(kIdIpBox)->text().trimmed());
      // Only a job that takes ring seconds has an argument to record; for the others it stays
      // empty.
      const std::u16string argument =
          pressed->argument == JobArgument::kRingSeconds ? FromQ(Edit(kIdRingDurationBox)->text())
                                                         : std::u16string();
      // Captures copies, since the click handler has returned by the time the worker uses them.
      RunWorkflow([this, pressed, ip, argument] {
        const auto started = std::chrono::steady_clock::now();
        // The measured time includes waits for the user, such as an open picker. If the job
        // throws, RecordJob is not reached and the run leaves no record; OnWorkflowFinished shows
        // the failure instead.
        const WorkflowOutcome outcome = pressed->run(m_workflows);
        RecordJob(*pressed, ip, argument, outcome,
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
      });
    });
  }
  if (auto* button = FindControl<QPushButton>(*this, kIdChooseWorkFolder)) {
    connect(button, &QPushButton::clicked, this, [this] {
      if (IsWorkflowRunning()) return;
      // Tells OnWorkflowFinished to remember the folder. It is set after the running check, so a
      // press that starts nothing cannot leave the flag behind for another job.
      m_choosingFolder = true;
      RunWorkflow([this] { m_workflows.OnChooseWorkingFolder(); });
    });
  }
}

void CMoravelDlg::RecordJob(const Job& job, const std::u16string& ip, const std::u16string& argument,
                            const WorkflowOutcome& outcome, double seconds) {
  // On the worker: the working folder is the workflows' own until it ends.
  BatchFolders folders;
  folders.working = m_workflows.WorkingFolder();
  std::unique_ptr<inventory::Inventory> db;
  std::u16string message;
  std::string error;
  // There are three results: false shows the message that was filled in, true with no db records
  // nothing and stays silent, and true with a db writes the run. Both messages go through the
  // bridge because this is the worker thread.
  if (!OpenWindowInventory(folders, true, db, message)) {
    m_bridge.ShowMessage(message, MessageKind::kFailure);
  } else if (db && !RecordSingleJob(*db, job, ip, argument, outcome, seconds, error)) {
    m_bridge.ShowMessage(kInventoryNotWrittenPrefix + FromUtf8(db->Path() + ": " + error),
                         MessageKind::kFailure);
  }
}

// Callers use the result unchecked, so the id has to name an edit box of the template.
QLineEdit* CMoravelDlg::Edit(int id) const { return FindControl<QLineEdit>(*this, id); }

// ---- The working folder -----------------------------------------------------

void CMoravelDlg::StartInWorkingFolder() {
  const QVariant remembered = MoravelSettings().value(QLatin1String(kWorkingFolderKey));
  std::optional<std::string> last;
  // An invalid value means nothing was ever stored. It stays nullopt, distinct from a stored empty
  // text.
  if (remembered.isValid()) last = remembered.toString().toStdString();
  const std::string folder = StartWorkingFolder(
      last, QDir::toNativeSeparators(QDir::currentPath()).toStdString(),
      [](const std::string& path) { return QFileInfo(QString::fromStdString(path)).isDir(); });
  m_workflows.SetWorkingFolder(QString::fromStdString(folder).toStdU16String());
  ShowWorkingFolder();
}

// Reads the workflows' folder, so it may only be called while no worker runs: at start-up and
// after a workflow has ended. The line needs its geometry by then, since the text is shortened to
// its width.
void CMoravelDlg::ShowWorkingFolder() {
  m_shownFolder = m_workflows.WorkingFolder();
  const QString caption = ToQ(WorkingFolderCaption(m_shownFolder));
  // A long path loses its middle on screen; the tooltip holds it whole.
  m_folderLine->setText(
      m_folderLine->fontMetrics().elidedText(caption, Qt::ElideMiddle, m_folderLine->width()));
  m_folderLine->setToolTip(caption);
}

// ---- Running a workflow -----------------------------------------------------

void CMoravelDlg::RunWorkflow(std::function<void()> workflow) {
  if (IsWorkflowRunning()) return;
  // Taken before the input is disabled, because Qt moves the focus away from a widget that becomes
  // disabled.
  m_focusBeforeRun = QApplication::focusWidget();
  // Destroys the previous token, which the workflows still point to until the next line. That is
  // fine only because the check above has ruled out a running worker.
  m_cancel = std::make_unique<CancelToken>();
  m_workflows.SetCancelToken(m_cancel.get());
  m_progress.JobStarted();
  ShowProgress();
  SetInputEnabled(false);
  // Has to follow SetInputEnabled(false), which disables this button with the others. It also
  // undoes the disabling left by an earlier CancelWorkflow.
  m_cancelButton->setEnabled(true);
  m_cancelButton->show();
  // The window shows its own progress (control 1007 and the bar) and keeps
  // 取消 live; the rest of its input is disabled above.
  common::BackgroundWork::Options options;
  options.showProgress = false;
  options.holdInput = false;
  // The raw pointer stays valid for the whole run, since m_cancel is replaced only when the next
  // workflow starts.
  m_work->SetCancelHook([token = m_cancel.get()] { token->Cancel(); });
  m_work->Start(options, std::move(workflow),
                [this](const QString& failure) { OnWorkflowFinished(failure); });
  emit workflowStarted();
}

// Brings the window back after a run. The input is enabled first, because the focus can only
// return to an enabled widget.
void CMoravelDlg::OnWorkflowFinished(const QString& failure) {
  SetInputEnabled(true);
  if (m_choosingFolder) {
    m_choosingFolder = false;
    // Stores whatever folder the workflows hold now; an empty one does not overwrite the
    // remembered folder.
    if (!m_workflows.WorkingFolder().empty()) {
      MoravelSettings().setValue(QLatin1String(kWorkingFolderKey), ToQ(m_workflows.WorkingFolder()));
    }
  }
  ShowWorkingFolder();
  m_cancelButton->hide();
  // Only the bar is refreshed afterwards. Control 1007 keeps its last text, and
  // progressTextChanged is not emitted.
  m_progress.JobEnded();
  ShowBar();
  if (m_focusBeforeRun && m_focusBeforeRun->isEnabled()) m_focusBeforeRun->setFocus();
  m_focusBeforeRun = nullptr;
  // A workflow that threw (out of memory above all) says so instead of
  // ending the program.
  if (!failure.isEmpty()) {
    // Goes straight to the prompts, past the filter in ShowMessage, so it appears even after a
    // cancel. workflowFinished is emitted only once this call returns.
    m_prompts->ShowMessage(failure.toStdU16String(), kAppTitle, MessageIcon::kStop);
  }
  emit workflowFinished();
}

void CMoravelDlg::CancelWorkflow() {
  if (!IsWorkflowRunning()) return;
  m_work->RequestCancel();
  // The worker may need a while to end. Until then the button stays visible but takes no second
  // press.
  m_cancelButton->setEnabled(false);
}

void CMoravelDlg::SetInputEnabled(bool enabled) {
  // Direct children only: this leaves alone the buttons inside other windows owned by the dialog
  // and the edit field inside the reply-wait spin box.
  for (auto* button : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
    button->setEnabled(enabled);
  }
  for (auto* edit : findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
    edit->setEnabled(enabled);
  }
  if (m_aboutEntry) m_aboutEntry->setEnabled(enabled);
  // The history entry is not switched off. It opens with m_shownFolder, the window's own copy, so
  // it does not touch the worker's data.
  if (m_batchEntry) m_batchEntry->setEnabled(enabled);
  // The running workflow keeps the wait it started with.
  if (m_replyWaitEntry) m_replyWaitEntry->setEnabled(enabled);
}

// QDialog's accept and reject both end here, so Enter and Esc cannot get past the close rule.
void CMoravelDlg::done(int result) {
  if (!MayClose()) return;
  QDialog::done(result);
}

// Ignoring the event keeps the window open. Otherwise QDialog::closeEvent rejects a visible
// dialog, which leads through done and consults MayClose again.
void CMoravelDlg::closeEvent(QCloseEvent* event) {
  if (!MayClose()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Hands the rule its inputs as callbacks, so the question is put only if the rule calls for it.
// The batch window is shown and raised before it is asked to close, so that it is in front at that
// moment.
bool CMoravelDlg::MayClose() {
  return MayCloseMainDialog([this] { return m_work->AskToClose(); },
                            m_batchWindow && m_batchWindow->IsRunning(), [this] {
                              m_batchWindow->show();
                              m_batchWindow->raise();
                              m_batchWindow->close();
                            });
}

void CMoravelDlg::keyPressEvent(QKeyEvent* event) {
  // Enter on the number pad carries KeypadModifier, which is masked out, so both Enter keys count.
  // Ctrl+Enter does not.
  const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                     (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  const bool escape = event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier;
  auto* button = qobject_cast<QPushButton*>(focusWidget());
  // A disabled button counts as elsewhere, since it could not be clicked.
  const MainFocus focus = button && button->isEnabled() ? MainFocus::kEnabledButton
                          : qobject_cast<QLineEdit*>(focusWidget()) ? MainFocus::kInputBox
                                                                    : MainFocus::kElsewhere;
  switch (MainKeyActionFor(enter ? MainKey::kEnter : escape ? MainKey::kEscape : MainKey::kOther,
                           focus, IsWorkflowRunning())) {
    case MainKeyAction::kNone:
      event->accept();
      return;
    case MainKeyAction::kPressButton:
      // Relies on the rule choosing this action only for kEnabledButton; with any other focus,
      // button may be null.
      button->click();
      return;
    case MainKeyAction::kEndDialog:
      // Ends in done, which still applies the close rule.
      accept();
      return;
    case MainKeyAction::kAskToClose:
      m_work->AskToClose();
      event->accept();
      return;
    case MainKeyAction::kDefault:
      break;
  }
  QDialog::keyPressEvent(event);
}

// ---- System menu and about box ------------------------------------------------

void CMoravelDlg::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(m_batchEntry);
  menu.addAction(m_historyEntry);
  menu.addAction(m_replyWaitEntry);
#ifndef Q_OS_WIN
  // The window manager owns the system menu here; the about entry is
  // offered from the dialog's own context menu instead.
  menu.addAction(m_aboutEntry);
#endif
  menu.exec(event->globalPos());
}

BatchWindow* CMoravelDlg::OpenBatchWindow() {
  // The QPointer turns null if the window is ever deleted, and the next call then makes a new one.
  if (!m_batchWindow) m_batchWindow = new BatchWindow(nullptr, this);
  // A running batch keeps the folders it started with. The read from m_workflows must not happen
  // beside a workflow; SetInputEnabled disables the button and the menu entry that lead here.
  if (!m_batchWindow->IsRunning()) {
    m_batchWindow->SetFolders(m_workflows.WorkingFolder(), m_workflows.ProgramFolder());
  }
  m_batchWindow->show();
  m_batchWindow->raise();
  m_batchWindow->activateWindow();
  return m_batchWindow;
}

void CMoravelDlg::OnSysCommand(int commandId) {
  // Windows uses the low four bits of a system command itself, so they are masked out: 0x0013
  // becomes 0x0010 and matches, 0x0020 does not.
  if ((commandId & 0xFFF0) == kIdmAboutBox) {
    CAboutDlg about(this);
    about.exec();
  }
}

#ifdef Q_OS_WIN
bool CMoravelDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
  const MSG* msg = static_cast<const MSG*>(message);
  if (msg->message == WM_SYSCOMMAND && (msg->wParam & 0xFFF0) == kIdmAboutBox) {
    // While a workflow runs the command is still consumed, but no about box opens.
    if (!IsWorkflowRunning()) OnSysCommand(static_cast<int>(msg->wParam));
    *result = 0;
    return true;
  }
  return QDialog::nativeEvent(eventType, message, result);
}
#endif

// ---- DialogInterface on the UI thread -----------------------------------------

std::u16string CMoravelDlg::ReadIpText() { return Edit(kIdIpBox)->text().toStdU16String(); }

std::u16string CMoravelDlg::ReadDeviceNumberText() {
  return Edit(kIdDeviceNumberBox)->text().toStdU16String();
}

// The box takes digits only but can be empty, and then so is the result.
std::u16string CMoravelDlg::ReadRingDurationText() {
  return Edit(kIdRingDurationBox)->text().toStdU16String();
}

void CMoravelDlg::SetVersionText(const std::u16string& text) { m_versionBox->setText(ToQ(text)); }

void CMoravelDlg::ShowMessage(const std::u16string& text, MessageKind kind) {
  // The technician stopped this run: what the ended exchange would report
  // (a failure caused by the cancel) is no news to them; the state the
  // device was left in is.
  if (m_cancel && m_cancel->IsCancelled() && !ShownAfterCancel(kind)) return;
  m_prompts->ShowMessage(text, kAppTitle, ResultIcon(kind));
}

bool CMoravelDlg::AskYesNo(const std::u16string& text, const std::u16string& title) {
  return m_prompts->AskYesNo(text, title);
}

std::u16string CMoravelDlg::PickFolder(const std::u16string& title) {
  return m_prompts->PickFolder(title, m_shownFolder);
}

std::u16string CMoravelDlg::PickPngFile() { return m_prompts->PickPngFile(m_shownFolder); }

// Runs on the UI thread, so m_progress needs no lock.
void CMoravelDlg::ReportProgress(const TransferProgress& progress) {
  m_progress.Report(progress);
  ShowProgress();
}

void CMoravelDlg::ClearProgress() {
  m_progress.Clear();
  ShowProgress();
}

// The signal comes last, so whoever receives it finds both the text and the bar up to date.
void CMoravelDlg::ShowProgress() {
  const QString shown = ToQ(m_progress.Text());
  m_progressText->setText(shown);
  ShowBar();
  emit progressTextChanged(shown);
}

void CMoravelDlg::ShowBar() {
  const ProgressBarView& bar = m_progress.Bar();
  switch (bar.kind) {
    case ProgressBarView::Kind::kPercent:
      // Needed each time, because a busy spell leaves the range at 0 to 0 and the percentage would
      // have no scale.
      m_progressBar->setRange(0, 100);
      m_progressBar->setValue(bar.percent);
      m_progressBar->show();
      break;
    case ProgressBarView::Kind::kBusy:
      // An empty range makes Qt show a moving bar without a value.
      m_progressBar->setRange(0, 0);
      m_progressBar->show();
      break;
    case ProgressBarView::Kind::kHidden:
      m_progressBar->hide();
      break;
  }
}

}  // namespace moravel
