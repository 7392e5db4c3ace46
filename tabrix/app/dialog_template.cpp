/*
 * Holds the layouts of the main dialog and the about box as constant tables. Each DialogTemplate
 * only views its control array through a span, so the arrays must live as long as the templates,
 * which their namespace scope ensures.
 */
#include "tabrix/app/dialog_template.h"

namespace tabrix {
namespace {

// Moving a line changes how Tab walks the window. No entry is a kDefPushButton, so the builder
// makes none of these buttons the default.
constexpr ControlTemplate kMainControls[] = {
    {kIdCancel, ControlKind::kPushButton, u"退出", 459, 7, 50, 16},
    {kIdGrid, ControlKind::kListView, u"", 21, 33, 453, 326},
    {kIdOpenFile, ControlKind::kPushButton, u"打开文件", 17, 7, 49, 19},
    {kIdGenerate, ControlKind::kPushButton, u"生成配置表", 295, 7, 49, 19},
    {kIdCellEditor, ControlKind::kEditBox, u"", 359, 7, 39, 15},
    {kIdInsertRow, ControlKind::kPushButton, u"插入一行", 71, 7, 49, 19},
    {kIdDeleteSelected, ControlKind::kPushButton, u"删除选中项", 126, 7, 49, 19},
    {kIdSaveExcel, ControlKind::kPushButton, u"保存Excel", 351, 7, 49, 19},
    {kIdHelp, ControlKind::kPushButton, u"帮助", 405, 7, 49, 19},
    {kIdNameChain, ControlKind::kAutoCheckBox, u"设备名称是否逐级叠加", 186, 7, 93, 16},
};

constexpr ControlTemplate kAboutControls[] = {
    {kIdStatic, ControlKind::kIcon, u"", 11, 17, 20, 20},
    {kIdStatic, ControlKind::kStaticText, u"Tabrix ２.0 版", 40, 10, 119, 8},
    {kIdStatic, ControlKind::kStaticText, u"设备表编辑与配置表生成工具", 40, 25, 119, 8},
    {kIdOk, ControlKind::kDefPushButton, u"确定", 178, 7, 50, 16},
};

}  // namespace

const DialogTemplate kMainDialogTemplate = {102, u"Tabrix v2.3", u"宋体", 9, 516, 380, kMainControls};
const DialogTemplate kAboutDialogTemplate = {100, u"关于 Tabrix", u"宋体", 9, 235, 55, kAboutControls};

}  // namespace tabrix
