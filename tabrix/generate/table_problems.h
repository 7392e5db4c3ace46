// Every problem of a device table at once, for the window's problems panel:
// the faults the row check finds in each row (not only the first faulty row,
// which is all the generate command reports), each with the row check's own
// message and its cause in plain words; the network faults among the rows
// that pass (network_check.h), on which the engine would fail; and warnings
// about texts that pass the check but are likely not what was meant. Reads
// the table, changes nothing, knows no window.
#pragma once

#include <string>
#include <vector>

#include "tabrix/generate/row_check.h"
#include "tabrix/table/device_table.h"

namespace tabrix {

enum class ProblemLevel {
  kFault,    // the row check refuses the row: generation stops there
  kWarning,  // generation goes on, but the text is likely not what was meant
};

struct TableProblem {
  int row = 0;          // 0-based
  int column = 0;       // the cell at fault
  ProblemLevel level = ProblemLevel::kFault;
  RowCheck check;       // the row check's result (kPass for a warning)
  std::u16string message;  // a fault: the row check's message, as its error box shows it
  std::u16string cause;    // in plain words
  // A network fault: every row behind it, ascending (`row` among them).
  // Empty for a row's own problem.
  std::vector<int> rows;
};

// The message of a network fault, beside its cause.
inline constexpr char16_t kNetworkFaultMessage[] = u"网段出错";

// By row, each row's fault before its warnings; a cell with a fault gets no
// warning as well. Then the network faults (level kFault, check kPass), in
// CheckNetworks' order. The row check's results come from CheckEveryRow, so the
// time grows linearly with the row count.
std::vector<TableProblem> ListTableProblems(const DeviceTable& table);

}  // namespace tabrix
