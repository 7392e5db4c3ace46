// The plan window's words and its export's file name: the header line that
// says which run is shown and whether it is out of date, and the file an
// export writes. The window draws; these decide.
#pragma once

#include <string>

namespace tabrix {

inline constexpr char16_t kPlanNoResultText[] = u"尚未生成配置表：生成后此处显示地址规划图。";
inline constexpr char16_t kPlanOutOfDateText[] = u"已过时：表格在此后已修改，请重新生成配置表。";

// The run shown: made at `when` (as the window writes a time), from
// `tableFile` (a path; empty: not saved yet) through `documentFile` (the
// path as the system writes it).
std::u16string PlanHeaderText(bool succeeded, const std::u16string& when, const std::u16string& tableFile,
                              const std::u16string& documentFile);

// What an export writes: `chosen` as picked, with the picked filter's
// suffix when the name has none; and whether that is the SVG text (".svg",
// any case) rather than a PNG.
std::u16string PlanExportFile(const std::u16string& chosen, bool pngFilter);
bool PlanExportIsSvg(const std::u16string& file);

}  // namespace tabrix
