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
  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("problems"));
  m_list->setIconSize(QSize(16, 16));
  layout->addWidget(m_heading);
  layout->addWidget(m_list, 1);
  m_timer = new QTimer(this);
  m_timer->setSingleShot(true);
  connect(m_timer, &QTimer::timeout, this, &ProblemsPanel::Refresh);
  auto choose = [this](QListWidgetItem* item) {
    int index = m_list->row(item);
    auto chooseRows = [this](const std::vector<int>& rows, int row, int column) {
      if (rows.size() == 1) emit cellChosen(row, column);
      else if (!rows.empty()) emit rowsChosen(QList<int>(rows.begin(), rows.end()), row, column);
    };
    if (m_showsEngineFailure) {
      if (index == 0) {
        if (!m_engineFailureRows.empty())
          chooseRows(m_engineFailureRows, m_engineFailureRows.front(), kColumnIp);
        return;
      }
      --index;
    }
    if (index < 0 || index >= static_cast<int>(m_problems.size())) return;
    const TableProblem& problem = m_problems[index];
    if (problem.rows.empty()) emit cellChosen(problem.row, problem.column);
    else chooseRows(problem.rows, problem.row, problem.column);
  };
  connect(m_list, &QListWidget::itemClicked, this, choose);
  connect(m_list, &QListWidget::itemActivated, this, choose);
  Refresh();
}

void ProblemsPanel::TableChanged() {
  m_engineFailure.clear();
  m_engineFailureRows.clear();
  m_timer->start(kRefreshDelayMs);
}

void ProblemsPanel::SetEngineFailure(const std::u16string& text, const std::vector<int>& rows) {
  m_engineFailure = text;
  m_engineFailureRows = text.empty() ? std::vector<int>() : rows;
  Refresh();
}

void ProblemsPanel::SetEngineFailure(const std::u16string& text, int row) {
  SetEngineFailure(text, row >= 0 ? std::vector<int>{row} : std::vector<int>());
}

void ProblemsPanel::Refresh() {
  m_timer->stop();
  m_problems = ListTableProblems(m_table);
  m_list->clear();
  int faults = 0;
  std::vector<DeviceTableModel::Tint> tints;
  const QIcon faultIcon = style()->standardIcon(QStyle::SP_MessageBoxCritical);
  const QIcon warningIcon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
  bool networkFaults = false;
  for (const TableProblem& problem : m_problems) networkFaults |= !problem.rows.empty();
  m_showsEngineFailure = !m_engineFailure.empty() && !networkFaults;
  if (m_showsEngineFailure) {
    auto* item = new QListWidgetItem(
        faultIcon, QStringLiteral("生成失败　—　") + ToQ(m_engineFailure), m_list);
    item->setToolTip(QStringLiteral("配置表引擎停在这里"));
  }
  for (const TableProblem& problem : m_problems) {
    const bool fault = problem.level == ProblemLevel::kFault;
    faults += fault;
    QString text = fault ? ToQ(problem.message)
                         : QStringLiteral("提醒 第%1行").arg(problem.row + 1);
    text += QStringLiteral("　—　") + ToQ(problem.cause);
    auto* item = new QListWidgetItem(fault ? faultIcon : warningIcon, text, m_list);
    if (!problem.rows.empty()) {
      item->setToolTip(QStringLiteral("配置表引擎会在这里失败；单击选中这些行"));
    } else {
      item->setToolTip(fault ? QStringLiteral("生成配置表会停在这一行")
                             : QStringLiteral("不影响生成，但多半不是想要的内容"));
    }
    tints.push_back({problem.row, problem.column, fault ? kFaultTint : kWarningTint});
  }
  const int warnings = static_cast<int>(m_problems.size()) - faults;
  m_heading->setText(m_problems.empty()
                         ? QStringLiteral("问题：没有发现问题")
                         : QStringLiteral("问题：%1 处错误，%2 处提醒（单击一条可跳到该单元格）")
                               .arg(faults)
                               .arg(warnings));
  if (m_model) m_model->SetTints(std::move(tints));
}

}  // namespace tabrix
