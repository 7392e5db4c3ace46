/*
 * Worker calls merge into one note per row index; Flush applies the notes to m_rows and reports
 * the touched rows as dataChanged ranges, which make the proxy at the end filter and sort again.
 * The observer calls touch only m_notes, so m_rows needs no lock. MarkQueued and SetResults flush
 * first, so that older notes cannot land on top of the newer state.
 */
#include "moravel/app/dialog/batch_table_model.h"

#include <QBrush>
#include <QColor>
#include <algorithm>
#include <utility>

#include "common/qt/qt_text.h"

namespace moravel {
namespace {

using batch::DeviceResult;

using common::ToQ;

}  // namespace

BatchTableModel::BatchTableModel(QObject* parent) : QAbstractTableModel(parent) {
  m_timer.setInterval(kFlushIntervalMs);
  connect(&m_timer, &QTimer::timeout, this, [this] {
    Flush();
    emit ticked();
  });
  m_timer.start();
}

void BatchTableModel::SetDevices(const std::vector<batch::Device>* devices) {
  beginResetModel();
  m_rows.SetDevices(devices);
  {
    std::lock_guard lock(m_notesMutex);
    // Pending notes carry row indexes of the old list and would otherwise be applied to unrelated
    // devices of the new one.
    m_notes.clear();
  }
  endResetModel();
}

void BatchTableModel::SetPast(std::vector<DevicePast> past) {
  m_rows.SetPast(std::move(past));
  // An empty table has no last row to build the range from.
  if (rowCount() > 0) {
    emit dataChanged(index(0, kLastVersion), index(rowCount() - 1, kLastResult));
  }
}

void BatchTableModel::MarkQueued(const std::vector<size_t>& rows) {
  Flush();
  m_rows.MarkQueued(rows);
  EmitRowsChanged(rows);
}

void BatchTableModel::SetResults(const std::vector<DeviceResult>& results) {
  Flush();
  EmitRowsChanged(m_rows.SetResults(results));
}

void BatchTableModel::Flush() {
  std::unordered_map<size_t, Note> notes;
  {
    std::lock_guard lock(m_notesMutex);
    // The swap keeps the lock short: the notes are applied after it is released, while workers
    // already fill the emptied map.
    notes.swap(m_notes);
  }
  if (notes.empty()) return;
  std::vector<size_t> changed;
  changed.reserve(notes.size());
  for (auto& [index, note] : notes) {
    if (index >= m_rows.Size()) continue;
    // Applied in the order a device goes through them, so one that starts, progresses and finishes
    // within a tick ends up finished.
    if (note.startedAttempt) m_rows.Started(index, *note.startedAttempt);
    if (note.progress) m_rows.Progress(index, std::move(*note.progress));
    if (note.finished) m_rows.Finished(index, std::move(*note.finished));
    changed.push_back(index);
  }
  EmitRowsChanged(std::move(changed));
}

// Sorts the rows and merges neighbours into runs: 7, 3, 4, 4 becomes 3, 4, 4, 7 and gives two
// signals, 3 to 4 and 7 to 7. A duplicate row simply joins its run.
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
  // The table is flat: a valid parent is a cell, and cells have no children.
  return parent.isValid() ? 0 : static_cast<int>(m_rows.Size());
}

int BatchTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant BatchTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(m_rows.Size())) return {};
  const size_t row = static_cast<size_t>(index.row());
  if (role == Qt::ForegroundRole && index.column() == kState) {
    switch (m_rows.Tone(row)) {
      case StateTone::kOk: return QBrush(QColor(0x1b, 0x7a, 0x2e));
      case StateTone::kFailed: return QBrush(QColor(0xb0, 0x1c, 0x1c));
      case StateTone::kUnconfirmed: return QBrush(QColor(0xa8, 0x6a, 0x00));
      case StateTone::kPlain: return {};
    }
    return {};
  }
  if (role == Qt::TextAlignmentRole && index.column() == kRow) {
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole) return {};
  return ToQ(m_rows.Cell(row, index.column()));
}

QVariant BatchTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= kColumnCount) return {};
  const std::u16string_view title = BatchColumnTitle(section);
  return QString::fromUtf16(title.data(), static_cast<qsizetype>(title.size()));
}

void BatchTableModel::DeviceStarted(size_t index, int attempt) {
  std::lock_guard lock(m_notesMutex);
  Note& note = m_notes[index];
  note.startedAttempt = attempt;
  // Flush applies progress after the start, so text left from the previous attempt would show up
  // under the new one.
  note.progress.reset();
}

void BatchTableModel::DeviceProgress(size_t index, const std::u16string& text) {
  std::lock_guard lock(m_notesMutex);
  // Overwrites text not yet flushed; only the newest is shown at the tick.
  m_notes[index].progress = text;
}

void BatchTableModel::DeviceFinished(size_t index, const DeviceResult& result) {
  std::lock_guard lock(m_notesMutex);
  m_notes[index].finished = result;
}

BatchRowFilter::BatchRowFilter(BatchTableModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), m_source(source) {
  setSourceModel(source);
  setDynamicSortFilter(true);
}

void BatchRowFilter::SetFilter(BatchFilter filter) {
  // Setting the same filter again does nothing; when the data behind it changed, Refilter is the
  // call to use.
  if (filter == m_filter) return;
  m_filter = filter;
  invalidateRowsFilter();
}

bool BatchRowFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  return m_source->Rows().Passes(static_cast<size_t>(sourceRow), m_filter);
}

bool BatchRowFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  // Qt passes source model indexes here, so their rows go to the presenter unmapped.
  return m_source->Rows().Less(static_cast<size_t>(left.row()), static_cast<size_t>(right.row()),
                               left.column());
}

}  // namespace moravel
