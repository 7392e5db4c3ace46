/*
 * Builds the full list of a table's problems in two passes. The first takes the row check's result
 * for each row, turns a failure into a message plus a plain cause, and adds warnings for the row's
 * other cells. The second hands the rows that passed to the network check and appends its faults,
 * dropping warnings about the same cells. The causes are found by looking at the cells again, so
 * the tests here have to follow the row check's own order and limits.
 */
#include "tabrix/generate/table_problems.h"

#include "tabrix/generate/address_text.h"
#include "tabrix/generate/network_check.h"
#include "tabrix/generate/show_error.h"
#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

// Besides blank and tab this covers the ideographic space U+3000 and the no-break space U+00A0,
// which look like blanks on screen. Line breaks do not count as spaces here.
bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\u3000' || c == u'\u00A0'; }

bool HasOuterSpace(std::u16string_view text) {
  return !text.empty() && (IsSpace(text.front()) || IsSpace(text.back()));
}

std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  // Still a view into the caller's text. It serves only to test whether a cell would be right
  // without its outer spaces; the cell itself stays as it is.
  return text;
}

bool AllDigits(std::u16string_view text) {
  if (text.empty()) return false;
  for (char16_t c : text)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// Four dotted decimal parts without leading zeros: the one form that means
// the same to every reader.
bool IsPlainDotted(std::u16string_view text) {
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ++i;
    const std::size_t digits = i - start;
    // A single 0 is fine, but 010 is refused, because some readers take a leading zero as octal
    // and see 8.
    if (digits == 0 || digits > 3 || (digits > 1 && text[start] == u'0')) return false;
    if (++parts == 4) return i == text.size();
    if (i >= text.size() || text[i] != u'.') return false;
    ++i;
  }
}

std::u16string Header(int column) {
  // Indexed by the column constants, so the names must stay in their order.
  static const char16_t* const kNames[] = {u"序号", u"编号", u"名称", u"IP", u"mask", u"gateway"};
  return kNames[column];
}

bool EmptyRow(const DeviceTable& table, int row) {
  // Starts at the device number: the row number column does not count as content.
  for (int c = kColumnDeviceNumber; c < kDeviceColumnCount; ++c)
    if (!table.CellText(row, c).empty()) return false;
  return true;
}

// The cell the row check stopped at, and why in plain words.
void ExplainFault(const DeviceTable& table, int row, TableProblem& problem) {
  const std::u16string_view number = table.CellText(row, kColumnDeviceNumber);
  switch (problem.check.result) {
    case RowCheckResult::kDeviceNumberLength:
      problem.column = kColumnDeviceNumber;
      // An empty row fails on the length of its number first, so the whole row is tested before
      // the number alone; otherwise it would be reported as a missing number only.
      if (EmptyRow(table, row))
        problem.cause = u"这是一个空行，没有任何内容";
      else if (number.empty())
        problem.cause = u"编号是空的";
      else if (HasOuterSpace(number) && Trimmed(number).size() == kDeviceNumberLength)
        problem.cause = u"编号前后有空格";
      else
        problem.cause = u"编号有 " + DecimalText(static_cast<long long>(number.size())) +
                        u" 个字符，应为 10 位数字";
      return;
    case RowCheckResult::kDeviceNumberNotDigits:
      problem.column = kColumnDeviceNumber;
      for (char16_t c : number) {
        if (c >= u'0' && c <= u'9') continue;
        problem.cause = IsSpace(c) ? u"编号中含有空格" : u"编号中含有字符“" + std::u16string(1, c) + u"”";
        return;
      }
      return;
    case RowCheckResult::kDeviceNumberFirstDigit:
      problem.column = kColumnDeviceNumber;
      problem.cause = u"编号第一位是“" + std::u16string(number.substr(0, 1)) + u"”，应为 1 至 6（设备类型）";
      return;
    case RowCheckResult::kAddressMalformed:
      // Same column order as the row check, so the first text that does not parse is the one it
      // stopped at.
      for (int column : {kColumnIp, kColumnMask, kColumnGateway}) {
        const std::u16string_view text = table.CellText(row, column);
        if (ParseAddressText(text)) continue;
        problem.column = column;
        const std::u16string name = Header(column);
        if (text.empty())
          problem.cause = name + u" 是空的";
        else if (HasOuterSpace(text) && ParseAddressText(Trimmed(text)))
          problem.cause = name + u" 前后有空格";
        else if (AllDigits(text))
          problem.cause = name + u" 是一个数字，可能是表格把地址存成了数值；应写成四段点分形式";
        else
          problem.cause = name + u"“" + std::u16string(text) + u"”不是有效的地址";
        return;
      }
      return;
    case RowCheckResult::kNameTooLong:
      problem.column = kColumnName;
      problem.cause = u"名称有 " +
                      DecimalText(static_cast<long long>(table.CellText(row, kColumnName).size())) +
                      u" 个字符，最多 16 个";
      return;
    case RowCheckResult::kDeviceNumberConflict:
      problem.column = kColumnDeviceNumber;
      problem.cause = u"编号与第 " + DecimalText(problem.check.earlierRow) + u" 行相同";
      return;
    case RowCheckResult::kNameCharacters:
      problem.column = kColumnName;
      for (char16_t c : table.CellText(row, kColumnName)) {
        if (c == u'<' || c == u'>') {
          problem.cause = u"名称中含有“" + std::u16string(1, c) + u"”，它会破坏配置表";
          return;
        }
        if (c < 0x20) {
          problem.cause = c == u'\n' || c == u'\r' ? u"名称中含有换行" : c == u'\t' ? u"名称中含有制表符" : u"名称中含有控制字符";
          return;
        }
      }
      return;
    case RowCheckResult::kAddressConflict:
      problem.column = kColumnIp;
      problem.cause = u"IP 与第 " + DecimalText(problem.check.earlierRow) + u" 行相同";
      return;
    case RowCheckResult::kPass:
    case RowCheckResult::kRowOutsideTable:
      problem.column = kColumnRowNumber;
      problem.cause = u"行不在表格中";
      return;
  }
}

void AddWarnings(const DeviceTable& table, int row, int faultColumn,
                 std::vector<TableProblem>& problems) {
  // `check` keeps its default kPass and `message` stays empty, which is how a warning looks to its
  // reader.
  auto warn = [&](int column, std::u16string cause) {
    TableProblem problem;
    problem.row = row;
    problem.column = column;
    problem.level = ProblemLevel::kWarning;
    problem.cause = std::move(cause);
    problems.push_back(std::move(problem));
  };
  for (int column = kColumnDeviceNumber; column < kDeviceColumnCount; ++column) {
    // For a row that passed, faultColumn is -1 and matches no column.
    if (column == faultColumn) continue;
    const std::u16string_view text = table.CellText(row, column);
    const std::u16string name = Header(column);
    if (HasOuterSpace(text)) {
      warn(column, name + u" 前后有空格");
      // One warning per cell is enough: with outer spaces present, the form of the address is not
      // judged as well.
      continue;
    }
    if (column >= kColumnIp && !text.empty() && !IsPlainDotted(text)) {
      if (const auto value = ParseAddressText(text)) {
        warn(column, name + u"“" + std::u16string(text) + u"”会被读作 " + AddressText(*value) +
                         u"；请写成四段点分、不带前导零的形式");
        continue;
      }
    }
    if (column == kColumnName && text.empty()) warn(column, u"名称是空的");
  }
  // Network slips the engine lets through while no other segment meets
  // them; when one does, the network fault names them instead.
  const auto ip = ParseAddressText(table.CellText(row, kColumnIp));
  const auto mask = ParseAddressText(table.CellText(row, kColumnMask));
  const auto gateway = ParseAddressText(table.CellText(row, kColumnGateway));
  // The tests below compare numbers, so they need all three addresses to parse.
  if (!ip || !mask || !gateway) return;
  const uint32_t host = ~*mask;
  const uint32_t network = *ip & *mask;
  if ((host & (host + 1)) != 0) {
    if (faultColumn != kColumnMask)
      warn(kColumnMask, u"mask " + AddressText(*mask) + u" 不是连续的掩码（应形如 255.255.255.0）");
  } else if (*gateway != 0 && (*gateway & *mask) != network && faultColumn != kColumnGateway) {
    warn(kColumnGateway, u"gateway " + AddressText(*gateway) + u" 不在 IP 与 mask 所在的网段 " +
                             AddressText(network) + u" 内");
  }
}

}  // namespace

std::vector<TableProblem> ListTableProblems(const DeviceTable& table) {
  std::vector<TableProblem> problems;
  const std::vector<RowCheck> checks = CheckEveryRow(table);
  for (int row = 0; row < table.RowCount(); ++row) {
    const RowCheck& check = checks[row];
    int faultColumn = -1;
    if (check.result != RowCheckResult::kPass) {
      TableProblem problem;
      problem.row = row;
      problem.check = check;
      problem.message = FormatErrorText(ErrorMessageOf(check.result), row + 1, check.earlierRow);
      ExplainFault(table, row, problem);
      faultColumn = problem.column;
      problems.push_back(std::move(problem));
    }
    // An empty row has nothing more to say than that it is empty.
    if (!EmptyRow(table, row)) AddWarnings(table, row, faultColumn, problems);
  }
  // Rows with a fault of their own are kept out of the network check, since their addresses may
  // not even parse.
  std::vector<int> passing;
  for (int row = 0; row < table.RowCount(); ++row)
    if (checks[row].result == RowCheckResult::kPass) passing.push_back(row);
  for (NetworkFault& fault : CheckNetworks(table, passing)) {
    // The fault says it all about its cell.
    std::erase_if(problems, [&](const TableProblem& p) {
      // Only warnings are dropped; a fault already listed stays.
      return p.level == ProblemLevel::kWarning && p.row == fault.row && p.column == fault.column;
    });
    // `level` and `check` keep their defaults, kFault and kPass, which together with a filled
    // `rows` mark a network fault.
    TableProblem problem;
    problem.row = fault.row;
    problem.column = fault.column;
    problem.message = kNetworkFaultMessage;
    problem.cause = std::move(fault.cause);
    problem.rows = std::move(fault.rows);
    problems.push_back(std::move(problem));
  }
  return problems;
}

}  // namespace tabrix
