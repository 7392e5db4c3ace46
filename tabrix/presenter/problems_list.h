// What the problems panel under the grid lists and what a click on an entry
// chooses: every problem of the table (ListTableProblems), headed by the
// engine's failure of the last generation when no network fault already
// names it, each entry with its text, tool tip and level; the heading with
// the counts; and the cells to tint. The panel draws the entries and passes
// clicks back by index.
//
// Reads the table given to Refresh only while Refresh runs.
#pragma once

#include <string>
#include <vector>

#include "tabrix/generate/table_problems.h"

namespace tabrix {

struct ProblemEntry {
  std::u16string text;
  std::u16string toolTip;
  bool fault = true;  // false: a warning
};

// What a click on an entry asks the window to do.
struct ProblemChoice {
  enum Kind {
    kNothing,
    kCell,  // select `row`, open (`row`, `column`)
    kRows,  // select all of `rows`, make (`row`, `column`) current
  };
  Kind kind = kNothing;
  std::vector<int> rows;
  int row = -1;
  int column = -1;
};

struct ProblemTint {
  int row = 0;
  int column = 0;
  bool fault = true;
};

class ProblemsList {
 public:
  // Lists the problems of `table` again. An engine failure set before stays.
  void Refresh(const DeviceTable& table);
  // Why the last generation's engine run failed, in words, first in the
  // list; `rows` are the table rows behind it. Empty text clears. Takes
  // effect at the next Refresh.
  void SetEngineFailure(const std::u16string& text, const std::vector<int>& rows);
  // The table changed: an engine failure spoke of the table before.
  void TableChanged() { SetEngineFailure(u"", {}); }

  const std::vector<TableProblem>& Problems() const { return m_problems; }
  // In list order: the engine failure (if shown), then one per problem.
  const std::vector<ProblemEntry>& Entries() const { return m_entries; }
  const std::u16string& Heading() const { return m_heading; }
  const std::vector<ProblemTint>& Tints() const { return m_tints; }
  // Not shown while the list holds network faults: they name the same
  // cause, and all the others with it.
  bool ShowsEngineFailure() const { return m_showsEngineFailure; }
  const std::u16string& EngineFailureText() const { return m_engineFailure; }

  ProblemChoice Choose(int entry) const;

 private:
  std::vector<TableProblem> m_problems;
  std::vector<ProblemEntry> m_entries;
  std::vector<ProblemTint> m_tints;
  std::u16string m_heading;
  std::u16string m_engineFailure;
  std::vector<int> m_engineFailureRows;
  bool m_showsEngineFailure = false;
};

}  // namespace tabrix
