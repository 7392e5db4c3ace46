// The batch window's grid: one row per device of the list (序号, 编号,
// 名称, IP, 状态, 进度, 信息) over the list itself, so 10,000 devices cost
// one small state each and no widget item. What a row shows is the
// presenter's (BatchRows); this model only hands it to Qt's views.
//
// The model is also the batch's observer. The runner calls it on its worker
// threads; those calls only note what changed (under a mutex), and a 100 ms
// timer on the user-interface thread takes the notes over and emits
// dataChanged for the changed rows only, in runs of neighbouring rows. A
// thousand devices finishing within one tick cost one repaint, and no worker
// ever waits for the window.
//
// The devices must outlive the model's use of them (SetDevices again, or
// the model's end). Everything but the observer calls is for the UI thread.
#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "moravel/batch/batch_runner.h"
#include "moravel/presenter/batch_rows.h"

namespace moravel {

class BatchTableModel final : public QAbstractTableModel, public batch::BatchObserver {
  Q_OBJECT

 public:
  enum Column {
    kRow = kBatchColumnRow,
    kNumber = kBatchColumnNumber,
    kName = kBatchColumnName,
    kIp = kBatchColumnIp,
    kState = kBatchColumnState,
    kProgress = kBatchColumnProgress,
    kMessage = kBatchColumnMessage,
    kLastVersion = kBatchColumnLastVersion,
    kLastResult = kBatchColumnLastResult,
    kColumnCount = kBatchColumnCount
  };

  explicit BatchTableModel(QObject* parent = nullptr);

  // A new list: every device not run yet.
  void SetDevices(const std::vector<batch::Device>* devices);
  // These devices are about to run (状态 shows them waiting, 进度 and 信息
  // are cleared); the others keep what they have.
  void MarkQueued(const std::vector<size_t>& rows);
  // The final results of a batch (what the runner holds once it has ended).
  void SetResults(const std::vector<batch::DeviceResult>& results);
  const std::vector<batch::DeviceResult>& Results() const { return m_rows.Results(); }
  // What the inventory knows of each device (上次版本, 上次结果).
  void SetPast(std::vector<DevicePast> past);
  // The version 非此版本 compares with; the filter is refreshed by its owner.
  void SetWantedVersion(std::u16string version) { m_rows.SetWantedVersion(std::move(version)); }
  const BatchRows& Rows() const { return m_rows; }

  // Takes over what the workers noted since the last tick (the timer does
  // this every 100 ms; tests and the batch's end call it directly).
  void Flush();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // BatchObserver, on the worker threads.
  void DeviceStarted(size_t index, int attempt) override;
  void DeviceProgress(size_t index, const std::u16string& text) override;
  void DeviceFinished(size_t index, const batch::DeviceResult& result) override;

  static constexpr int kFlushIntervalMs = 100;

 signals:
  // Every tick, after what the workers noted was taken over: a view that
  // shows time passing (the time left) follows it.
  void ticked();

 private:
  // What the workers noted for one row since the last tick.
  struct Note {
    std::optional<int> startedAttempt;
    std::optional<std::u16string> progress;
    std::optional<batch::DeviceResult> finished;
  };
  void EmitRowsChanged(std::vector<size_t> rows);

  BatchRows m_rows;
  QTimer m_timer;

  std::mutex m_notesMutex;  // guards m_notes
  std::unordered_map<size_t, Note> m_notes;
};

// What the grid shows of the model: the rows of one filter (全部/失败/未确认/
// 未执行), in the order of the column whose header was clicked. Both follow
// the rows as the batch reports (a device that fails appears under 失败).
// The order and the filter are the presenter's; Qt only keeps the mapping.
class BatchRowFilter final : public QSortFilterProxyModel {
 public:
  explicit BatchRowFilter(BatchTableModel* source, QObject* parent = nullptr);
  void SetFilter(BatchFilter filter);
  // The rows' past or the wanted version changed: the filter is asked again.
  void Refilter() { invalidateRowsFilter(); }
  BatchFilter Filter() const { return m_filter; }

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  BatchTableModel* m_source;
  BatchFilter m_filter = BatchFilter::kAll;
};

}  // namespace moravel
