/*
 * Constant tables lay out the main window and the about box. Each dialog's controls sit in an
 * array private to this unit, and a template at the end joins that array to the caption, font and
 * dialog size. Code elsewhere reaches the controls only through the two templates.
 */
#include "tabrix/presenter/tabrix_dialog_template.h"

namespace tabrix {
namespace {

using common::ControlClass;
using common::DialogControl;
using common::DialogRounding;
using common::DialogTemplate;
using common::kStyleCentre;
using common::kStyleDefault;
using common::kStylePlain;
using common::kStyleVCentre;

// Rectangles are x, y, width and height: the grid runs from x 21 to 474 and y 33 to 359, inside
// the 516 by 380 dialog. Array position sets the tab order, so moving an entry changes keyboard
// navigation.
constexpr DialogControl kMainControls[] = {
    {kIdCancel, ControlClass::kButton, kStylePlain, u"退出", {459, 7, 50, 16}},
    {kIdGrid, ControlClass::kListView, kStylePlain, u"", {21, 33, 453, 326}},
    {kIdOpenFile, ControlClass::kButton, kStylePlain, u"打开文件", {17, 7, 49, 19}},
    {kIdGenerate, ControlClass::kButton, kStylePlain, u"生成配置表", {295, 7, 49, 19}},
    {kIdCellEditor, ControlClass::kEdit, kStyleCentre, u"", {359, 7, 39, 15}},
    {kIdInsertRow, ControlClass::kButton, kStylePlain, u"插入一行", {71, 7, 49, 19}},
    {kIdDeleteSelected, ControlClass::kButton, kStylePlain, u"删除选中项", {126, 7, 49, 19}},
    {kIdSaveExcel, ControlClass::kButton, kStylePlain, u"保存Excel", {351, 7, 49, 19}},
    {kIdHelp, ControlClass::kButton, kStylePlain, u"帮助", {405, 7, 49, 19}},
    {kIdNameChain, ControlClass::kCheckBox, kStylePlain, u"设备名称是否逐级叠加", {186, 7, 93, 16}},
};

// The icon and both texts share kIdStatic, so only 确定 can be found by its id.
constexpr DialogControl kAboutControls[] = {
    {kIdStatic, ControlClass::kIcon, kStylePlain, u"", {11, 17, 20, 20}},
    {kIdStatic, ControlClass::kStatic, kStyleVCentre, u"Tabrix ２.0 版", {40, 10, 119, 8}},
    {kIdStatic, ControlClass::kStatic, kStyleVCentre, u"设备表编辑与配置表生成工具", {40, 25, 119, 8}},
    {kIdOk, ControlClass::kButton, kStyleDefault, u"确定", {178, 7, 50, 16}},
};

}  // namespace

const DialogTemplate kMainDialogTemplate = {
    102, u"Tabrix v2.3", u"宋体", 9, 516, 380, kMainControls, {}, DialogRounding::kSizes};
const DialogTemplate kAboutDialogTemplate = {
    100, u"关于 Tabrix", u"宋体", 9, 235, 55, kAboutControls, {}, DialogRounding::kSizes};

}  // namespace tabrix
