// The 运行记录 view's rules: the inventory's runs as rows of text, newest
// first, and for one address its exchange log (what `moravel-cli inventory
// runs` and `inventory history IP` answer), without a toolkit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "moravel/inventory/inventory.h"

namespace moravel {

inline constexpr char16_t kRunHistoryTitle[] = u"运行记录";
inline constexpr char16_t kNoInventoryMessage[] = u"工作目录中还没有运行记录";
inline constexpr char16_t kBadHistoryAddressMessage[] = u"请输入设备的IP地址，如 192.168.1.10";

using TextRow = std::vector<std::u16string>;

// 编号, 操作, 参数, 程序, 用户, 开始, 结束, 台数, 成功, 失败, 未确认, 跳过.
std::vector<std::u16string_view> RunColumnTitles();
// Newest first; a run without an end shows "未结束" (still running, or killed).
std::vector<TextRow> RunRows(const std::vector<inventory::RunRecord>& runs);

// 时间, 运行, 操作, 结果, 信息.
std::vector<std::u16string_view> HistoryColumnTitles();
// The address typed (blanks around it ignored); false with
// kBadHistoryAddressMessage when it is none.
bool HistoryAddress(const std::u16string& typed, std::uint32_t& address, std::u16string& message);
// Oldest first, as the log holds them; the device's texts with their
// control characters made visible.
std::vector<TextRow> HistoryRows(const std::vector<inventory::HistoryEntry>& entries);

}  // namespace moravel
