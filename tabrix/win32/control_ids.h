// The ids of what the Windows window adds to the template (the menus, the
// problems panel, the find bar, the status line), fixed so that tests and a
// user's own automation address them as they address the template's
// controls (tabrix/presenter/tabrix_dialog_template.h).
#pragma once

namespace tabrix::win32 {

// Controls.
inline constexpr int kIdProblemsHeading = 1101;  // static: the panel's counts
inline constexpr int kIdProblems = 1102;         // list box: one entry per problem
inline constexpr int kIdStatus = 1103;           // static: the status line
inline constexpr int kIdFindLabel = 1104;        // static: 查找：
inline constexpr int kIdFindBox = 1105;          // edit: the text to find
inline constexpr int kIdFindNext = 1106;         // button: 下一个

// Menu commands (WM_COMMAND ids).
inline constexpr int kCmdOpen = 2001;
inline constexpr int kCmdSave = 2002;       // Ctrl+S
inline constexpr int kCmdSaveAs = 2003;     // Ctrl+Shift+S
inline constexpr int kCmdSaveExcel = 2004;
inline constexpr int kCmdUndo = 2010;       // Ctrl+Z
inline constexpr int kCmdRedo = 2011;       // Ctrl+Y
inline constexpr int kCmdCopy = 2012;       // Ctrl+C
inline constexpr int kCmdPaste = 2013;      // Ctrl+V
inline constexpr int kCmdEditCell = 2014;   // F2
inline constexpr int kCmdDeleteRows = 2015; // Delete on the grid
inline constexpr int kCmdFind = 2016;       // Ctrl+F
inline constexpr int kCmdSortUp = 2017;
inline constexpr int kCmdSortDown = 2018;
inline constexpr int kCmdPlan = 2020;       // Ctrl+M
inline constexpr int kCmdHelp = 2030;       // F1
inline constexpr int kCmdAbout = 2031;
inline constexpr int kCmdRecentFirst = 2100;  // + index, newest first

// The plan window (地址规划图).
inline constexpr int kIdPlanHeader = 3001;   // static: which run is shown
inline constexpr int kIdPlanCanvas = 3002;   // the drawing
inline constexpr int kIdPlanExport = 3003;   // button: 导出PNG…

}  // namespace tabrix::win32
