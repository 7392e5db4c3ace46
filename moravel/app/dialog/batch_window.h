// BatchWindow (批量操作): one of the main dialog's jobs over a device list.
// The technician loads a list (a device table or text list from a file, or
// addresses, ranges and subnets typed in the list box), picks the job, its
// argument and how many devices run at once, and watches a grid with a row
// per device, sorted by any column and filtered (全部/失败/未确认/未执行/
// 已跳过/非此版本), with each device's last version and last result from
// the working folder's inventory beside it.
// An upgrade may wait for each device to come back and read its version
// (等待设备重启并确认版本, minutes). 开始 runs the job over the whole list;
// 停止 first stops starting devices and, pressed again, cancels the running
// exchanges; 重试失败项 runs the devices that did not end ok again, keeping
// every other row's outcome; 导出报告 writes the batch report (.csv or
// .xlsx), under a dated name in the working folder unless told otherwise.
// 跳过已是此版本的设备 (with a version) ends the devices the inventory
// knows at that version (or, with 先读取版本, that answer it when asked
// first) skipped, untouched. Every run and each device's
// result is recorded in the inventory as moravel-cli records its own; an
// inventory that cannot be used stops the batch before anything is sent.
// The window opens inside the screen's available area.
//
// Every rule is the presenter's (BatchPresenter, shared with moravel-cli
// batch); the window shows what it answers. The batch runs on the
// presenter's worker threads and is waited for through the window's
// BackgroundWork, so the window stays served and closing it while a batch
// runs follows the one close rule: it asks first, and Yes cancels the batch
// and closes the window once the workers have ended. The grid's model is
// the batch's observer and takes what the workers report over on its
// 100 ms tick, so the window stays responsive with 10,000 rows.
//
// Message boxes and pickers go through BatchPrompts so tests can answer
// them. UI thread only.
#pragma once

#include <QWidget>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "moravel/app/workflows/dialog_interface.h"
#include "moravel/link/message_prompter.h"
#include "moravel/batch/batch_runner.h"
#include "moravel/batch/device_list.h"
#include "moravel/inventory/batch_record.h"
#include "moravel/inventory/inventory.h"
#include "moravel/presenter/batch_presenter.h"
#include "moravel/presenter/batch_prompts.h"
#include "moravel/presenter/batch_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableView;

namespace common {
class BackgroundWork;
}

namespace moravel {

struct Job;
class BatchRowFilter;
class BatchTableModel;

// Qt message boxes and file dialogs parented to `owner`.
std::unique_ptr<BatchPrompts> MakeQtBatchPrompts(QWidget* owner);

class BatchWindow : public QWidget {
  Q_OBJECT

 public:
  // `prompts` answers the modal parts; nullptr gives the Qt ones. A given
  // `prompts` must outlive the window.
  explicit BatchWindow(BatchPrompts* prompts = nullptr, QWidget* parent = nullptr);
  ~BatchWindow() override;
  BatchWindow(const BatchWindow&) = delete;
  BatchWindow& operator=(const BatchWindow&) = delete;

  // The main dialog's working folder (empty: none chosen) and program
  // folder (empty: the running program's), as its own jobs use them.
  void SetFolders(std::u16string workingFolder, std::u16string programFolder);

  // Loads the list named or typed in the list box; false (with a message)
  // when it is refused. Refused while a batch runs.
  bool LoadList();
  bool IsRunning() const { return m_presenter.Running(); }
  const batch::DeviceList& List() const { return m_presenter.List(); }
  BatchTableModel& Model() { return *m_model; }
  // What the grid shows: the model filtered and sorted.
  BatchRowFilter& View() { return *m_view; }
  // The local clock that dates the proposed report name (tests fix it).
  void SetClock(std::function<LocalMinute()> clock) { m_clock = std::move(clock); }
  // The shown job (nullptr: none).
  const Job* SelectedJob() const;
  // Selects the job of that command name; false when the window offers none.
  bool SelectJob(std::string_view name);

  static constexpr int kDefaultJobs = kDefaultBatchJobs;
  // The reply-wait field (milliseconds, 0 the operations' own waits),
  // remembered per user with the main dialog's.
  QSpinBox* ReplyWaitBox() const { return m_replyWaitBox; }
  // The size it asks for; a smaller screen gets a smaller window.
  static constexpr int kDefaultWidth = 900;
  static constexpr int kDefaultHeight = 600;

 signals:
  void batchStarted();
  void batchFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildWidgets();
  void OnPickList();
  void OnJobChanged();
  void OnPickPng();
  // Once, when first shown: size and place inside the screen's available area.
  void PlaceOnScreen();
  void OnStart();
  void OnStop();
  void OnRetry();
  void OnExport();
  // Runs the selected job on `toRun`, the other rows keeping `results`.
  void RunBatch(std::vector<size_t> toRun, std::vector<batch::DeviceResult> results);
  void OnBatchEnded();
  // 上次版本 and 上次结果 from the inventory, when there is one.
  void ShowPast();
  void UpdateControls();
  void UpdateSummary();
  void Message(const std::u16string& text);

  std::unique_ptr<BatchPrompts> m_ownPrompts;
  BatchPrompts* m_prompts;

  QLineEdit* m_listEdit = nullptr;
  QPushButton* m_pickListButton = nullptr;
  QPushButton* m_loadButton = nullptr;
  QComboBox* m_jobBox = nullptr;
  QLineEdit* m_argumentEdit = nullptr;
  QPushButton* m_pngButton = nullptr;
  QSpinBox* m_jobsSpin = nullptr;
  QSpinBox* m_replyWaitBox = nullptr;
  QCheckBox* m_waitBackCheck = nullptr;
  QSpinBox* m_waitBackMinutes = nullptr;
  QCheckBox* m_skipCheck = nullptr;
  QLineEdit* m_skipVersionEdit = nullptr;
  QCheckBox* m_checkFirstCheck = nullptr;  // 先读取版本
  QComboBox* m_filterBox = nullptr;
  QPushButton* m_startButton = nullptr;
  QPushButton* m_stopButton = nullptr;
  QPushButton* m_retryButton = nullptr;
  QPushButton* m_exportButton = nullptr;
  QProgressBar* m_progressBar = nullptr;
  QLabel* m_summary = nullptr;
  QTableView* m_table = nullptr;

  // The list and the running batch; the model below reports to it and
  // shows its devices, and outlives it (a child of the window).
  BatchPresenter m_presenter;
  BatchTableModel* m_model = nullptr;
  BatchRowFilter* m_view = nullptr;
  // The inventory the running batch is recorded in, and its recorder (the
  // batch's observer in front of the model); both outlive the batch.
  std::unique_ptr<inventory::Inventory> m_inventory;
  std::unique_ptr<inventory::BatchRecorder> m_recorder;
  // Waits for the batch off the window's thread; goes before the presenter.
  common::BackgroundWork* m_work = nullptr;
  std::function<LocalMinute()> m_clock;
  bool m_placed = false;
};

}  // namespace moravel
