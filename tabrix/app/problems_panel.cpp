/*
 * Keeps a list widget, its heading and the grid's cell tints in step with m_list, and turns clicks
 * on entries into signals. Refresh does all the filling: it recomputes m_list from the table, then
 * adds one widget item per entry in the same order, so a widget row serves as the entry index in
 * Choose. TableChanged leaves that to a timer, while SetEngineFailure refreshes at once.
 */
#include "tabrix/app/problems_panel.h"

#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "tabrix/app/device_table_model.h"
#include "tabrix/app/qt_text.h"

namespace tabrix {
namespace {

const QColor kFaultTint(255, 205, 205);
const QColor kWarningTint(255, 240, 190);

}  // namespace

ProblemsPanel::ProblemsPanel(const DeviceTable& table, QWidget* parent)
    : QWidget(parent), m_table(table) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_heading = new QLabel(this);
  m_view = new QListWidget(this);
  m_view->setObjectName(QStringLiteral("problems"));
  m_view->setIconSize(QSize(16, 16));
  layout->addWidget(m_heading);
  layout->addWidget(m_view, 1);
  m_timer = new QTimer(this);
  m_timer->setSingleShot(true);
  connect(m_timer, &QTimer::timeout, this, &ProblemsPanel::Refresh);
  auto choose = [this](QListWidgetItem* item) { Choose(m_view->row(item)); };
  connect(m_view, &QListWidget::itemClicked, this, choose);
  connect(m_view, &QListWidget::itemActivated, this, choose);
  // No model can be set yet, so this fills the list without tinting; tints come with the first
  // Refresh after SetModel.
  Refresh();
}

void ProblemsPanel::Choose(int entry) {
  const ProblemChoice choice = m_list.Choose(entry);
  switch (choice.kind) {
    case ProblemChoice::kCell: emit cellChosen(choice.row, choice.column); break;
    case ProblemChoice::kRows:
      emit rowsChosen(QList<int>(choice.rows.begin(), choice.rows.end()), choice.row, choice.column);
      break;
    case ProblemChoice::kNothing: break;
  }
}

void ProblemsPanel::TableChanged() {
  m_list.TableChanged();
  // Starting a running timer restarts it, so quick edits share one refresh: changes at 0 and 200
  // ms lead to a single Refresh at about 500 ms.
  m_timer->start(kRefreshDelayMs);
}

void ProblemsPanel::SetEngineFailure(const std::u16string& text, const std::vector<int>& rows) {
  m_list.SetEngineFailure(text, rows);
  Refresh();
}

void ProblemsPanel::SetEngineFailure(const std::u16string& text, int row) {
  // Row 0 is a valid row: 0 gives {0}, while -1 gives an empty list.
  SetEngineFailure(text, row >= 0 ? std::vector<int>{row} : std::vector<int>());
}

void ProblemsPanel::Refresh() {
  // A direct call makes a waiting timed refresh redundant.
  m_timer->stop();
  m_list.Refresh(m_table);
  m_view->clear();
  const QIcon faultIcon = style()->standardIcon(QStyle::SP_MessageBoxCritical);
  const QIcon warningIcon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
  for (const ProblemEntry& entry : m_list.Entries()) {
    // Passing m_view appends the item and makes the view its owner, so the next clear() deletes
    // it.
    auto* item = new QListWidgetItem(entry.fault ? faultIcon : warningIcon, ToQ(entry.text), m_view);
    item->setToolTip(ToQ(entry.toolTip));
  }
  m_heading->setText(ToQ(m_list.Heading()));
  if (!m_model) return;
  std::vector<DeviceTableModel::Tint> tints;
  for (const ProblemTint& tint : m_list.Tints())
    tints.push_back({tint.row, tint.column, tint.fault ? kFaultTint : kWarningTint});
  m_model->SetTints(std::move(tints));
}

}  // namespace tabrix
