/*
 * Builds the problems panel's content from the table and maps a clicked entry back to rows and a
 * cell. Refresh rebuilds entries, tints and heading together, and decides whether the engine's
 * failure takes the first place. Choose relies on that decision to translate an entry index into a
 * problem index, so indices are valid only for the list of the latest Refresh.
 */
#include "tabrix/presenter/problems_list.h"

#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

constexpr char16_t kDash[] = u"　—　";

std::u16string Decimal(int value) { return FromUtf8(std::to_string(value)); }

ProblemChoice ChooseRows(const std::vector<int>& rows, int row, int column) {
  ProblemChoice choice;
  if (rows.empty()) return choice;
  // A single row is opened as a cell; only two or more are selected as a group.
  choice.kind = rows.size() == 1 ? ProblemChoice::kCell : ProblemChoice::kRows;
  choice.rows = rows;
  choice.row = row;
  choice.column = column;
  return choice;
}

}  // namespace

void ProblemsList::SetEngineFailure(const std::u16string& text, const std::vector<int>& rows) {
  m_engineFailure = text;
  // Rows without a text would have no entry to belong to, so they go with it.
  m_engineFailureRows = text.empty() ? std::vector<int>() : rows;
}

void ProblemsList::Refresh(const DeviceTable& table) {
  m_problems = ListTableProblems(table);
  m_entries.clear();
  m_tints.clear();
  bool networkFaults = false;
  // A problem that carries `rows` is a network fault; one such problem is enough to hide the
  // engine's failure below.
  for (const TableProblem& problem : m_problems) networkFaults |= !problem.rows.empty();
  m_showsEngineFailure = !m_engineFailure.empty() && !networkFaults;
  if (m_showsEngineFailure)
    m_entries.push_back({u"生成失败" + std::u16string(kDash) + m_engineFailure, u"配置表引擎停在这里", true});
  int faults = 0;
  for (const TableProblem& problem : m_problems) {
    const bool fault = problem.level == ProblemLevel::kFault;
    faults += fault;
    ProblemEntry entry;
    entry.fault = fault;
    // A fault brings its own wording, while a warning is introduced by its row, counted from 1:
    // row 4 reads 第5行.
    entry.text = (fault ? problem.message : u"提醒 第" + Decimal(problem.row + 1) + u"行") + kDash + problem.cause;
    if (!problem.rows.empty())
      entry.toolTip = u"配置表引擎会在这里失败；单击选中这些行";
    else
      entry.toolTip = fault ? u"生成配置表会停在这一行" : u"不影响生成，但多半不是想要的内容";
    m_entries.push_back(std::move(entry));
    m_tints.push_back({problem.row, problem.column, fault});
  }
  const int warnings = static_cast<int>(m_problems.size()) - faults;
  m_heading = m_problems.empty() ? std::u16string(u"问题：没有发现问题")
                                 : u"问题：" + Decimal(faults) + u" 处错误，" + Decimal(warnings) +
                                       u" 处提醒（单击一条可跳到该单元格）";
}

ProblemChoice ProblemsList::Choose(int entry) const {
  if (m_showsEngineFailure) {
    if (entry == 0) {
      // Without known rows there is nowhere to jump, so the click chooses nothing.
      if (m_engineFailureRows.empty()) return {};
      return ChooseRows(m_engineFailureRows, m_engineFailureRows.front(), kColumnIp);
    }
    // The failure takes up index 0, so entry 3 is problem 2.
    --entry;
  }
  if (entry < 0 || entry >= static_cast<int>(m_problems.size())) return {};
  const TableProblem& problem = m_problems[entry];
  if (problem.rows.empty()) {
    ProblemChoice choice;
    choice.kind = ProblemChoice::kCell;
    choice.rows = {problem.row};
    choice.row = problem.row;
    choice.column = problem.column;
    return choice;
  }
  return ChooseRows(problem.rows, problem.row, problem.column);
}

}  // namespace tabrix
