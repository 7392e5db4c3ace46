#include "moravel/app/dialog/batch_table_model.h"

#include <QBrush>
#include <QColor>
#include <algorithm>
#include <utility>

namespace moravel {
namespace {

using batch::DeviceResult;
using batch::Outcome;

QString ToQ(const std::u16string& text) { return QString::fromStdU16String(text); }

}  // namespace

BatchTableModel::BatchTableModel(QObject* parent) : QAbstractTableModel(parent) {
  m_timer.setInterval(kFlushIntervalMs);
  connect(&m_timer, &QTimer::timeout, this, &BatchTableModel::Flush);
  m_timer.start();
}

void BatchTableModel::SetDevices(const std::vector<batch::Device>* devices) {
  beginResetModel();
  m_devices = devices;
  const size_t count = devices ? devices->size() : 0;
  m_results.assign(count, DeviceResult{});
  m_rows.assign(count, RowView{});
  {
    std::lock_guard lock(m_notesMutex);
    m_notes.clear();
  }
  endResetModel();
}

void BatchTableModel::MarkQueued(const std::vector<size_t>& rows) {
  Flush();
  for (size_t row : rows) {
    if (row >= m_rows.size()) continue;
    m_rows[row].state = RowState::kQueued;
    m_rows[row].progress.clear();
  }
  EmitRowsChanged(rows);
}

void BatchTableModel::SetResults(const std::vector<DeviceResult>& results) {
  Flush();
  if (results.size() != m_results.size()) return;
  std::vector<size_t> changed;
  for (size_t i = 0; i < results.size(); ++i) {
    const bool wasActive = m_rows[i].state == RowState::kQueued || m_rows[i].state == RowState::kRunning;
    if (wasActive || results[i].outcome != m_results[i].outcome ||
        results[i].message != m_results[i].message) {
      changed.push_back(i);
    }
    m_results[i] = results[i];
    // A device the batch never reached is idle again, not waiting.
    if (wasActive) m_rows[i].state = results[i].outcome == Outcome::kNotRun ? RowState::kIdle : RowState::kDone;
  }
  EmitRowsChanged(std::move(changed));
}

void BatchTableModel::Flush() {
  std::unordered_map<size_t, Note> notes;
  {
    std::lock_guard lock(m_notesMutex);
    notes.swap(m_notes);
  }
  if (notes.empty()) return;
  std::vector<size_t> changed;
  changed.reserve(notes.size());
  for (auto& [index, note] : notes) {
    if (index >= m_rows.size()) continue;
    RowView& row = m_rows[index];
    if (note.startedAttempt) {
      row.state = RowState::kRunning;
      row.attempt = *note.startedAttempt;
      row.progress.clear();
    }
    if (note.progress) row.progress = ToQ(*note.progress);
    if (note.finished) {
      row.state = RowState::kDone;
      m_results[index] = std::move(*note.finished);
    }
    changed.push_back(index);
  }
  EmitRowsChanged(std::move(changed));
}

void BatchTableModel::EmitRowsChanged(std::vector<size_t> rows) {
  if (rows.empty()) return;
  std::sort(rows.begin(), rows.end());
  size_t first = rows.front();
  size_t last = first;
  const auto emitRun = [this](size_t from, size_t to) {
    emit dataChanged(index(static_cast<int>(from), 0),
                     index(static_cast<int>(to), kColumnCount - 1));
  };
  for (size_t i = 1; i < rows.size(); ++i) {
    if (rows[i] <= last + 1) {
      last = std::max(last, rows[i]);
      continue;
    }
    emitRun(first, last);
    first = last = rows[i];
  }
  emitRun(first, last);
}

int BatchTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int BatchTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant BatchTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !m_devices || index.row() >= static_cast<int>(m_rows.size())) return {};
  const size_t i = static_cast<size_t>(index.row());
  const batch::Device& device = (*m_devices)[i];
  const RowView& row = m_rows[i];
  const DeviceResult& result = m_results[i];
  if (role == Qt::ForegroundRole && index.column() == kState) {
    if (row.state == RowState::kRunning || row.state == RowState::kQueued) return {};
    if (result.outcome == Outcome::kOk) return QBrush(QColor(0x1b, 0x7a, 0x2e));
    if (result.outcome == Outcome::kFailed || result.outcome == Outcome::kCancelled) {
      return QBrush(QColor(0xb0, 0x1c, 0x1c));
    }
    if (result.outcome == Outcome::kUnconfirmed) return QBrush(QColor(0xa8, 0x6a, 0x00));
    return {};
  }
  if (role == Qt::TextAlignmentRole && index.column() == kRow) {
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case kRow: return device.row;
    case kNumber: return ToQ(device.number);
    case kName: return ToQ(device.name);
    case kIp: return ToQ(device.ip);
    case kState:
      switch (row.state) {
        case RowState::kQueued: return QStringLiteral("等待");
        case RowState::kRunning:
          return row.attempt > 1 ? QStringLiteral("进行中(第%1次)").arg(row.attempt)
                                 : QStringLiteral("进行中");
        case RowState::kIdle:
        case RowState::kDone: break;
      }
      switch (result.outcome) {
        case Outcome::kOk: return QStringLiteral("成功");
        case Outcome::kFailed: return QStringLiteral("失败");
        case Outcome::kCancelled: return QStringLiteral("已取消");
        case Outcome::kUnconfirmed: return QStringLiteral("未确认");
        case Outcome::kNotRun: return QStringLiteral("未执行");
      }
      return {};
    case kProgress: return row.progress;
    case kMessage: return ToQ(result.message);
    default: return {};
  }
}

QVariant BatchTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char16_t* const kTitles[kColumnCount] = {u"序号", u"编号", u"名称", u"IP",
                                                        u"状态", u"进度", u"信息"};
  if (section < 0 || section >= kColumnCount) return {};
  return QString::fromUtf16(kTitles[section]);
}

void BatchTableModel::DeviceStarted(size_t index, int attempt) {
  std::lock_guard lock(m_notesMutex);
  Note& note = m_notes[index];
  note.startedAttempt = attempt;
  note.progress.reset();
}

void BatchTableModel::DeviceProgress(size_t index, const std::u16string& text) {
  std::lock_guard lock(m_notesMutex);
  m_notes[index].progress = text;
}

void BatchTableModel::DeviceFinished(size_t index, const DeviceResult& result) {
  std::lock_guard lock(m_notesMutex);
  m_notes[index].finished = result;
}

}  // namespace moravel
