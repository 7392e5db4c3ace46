/*
 * Words an engine failure as a Chinese sentence for the user and finds the table row it points at.
 * Both functions switch on the failure's kind, which decides which fields of the failure are used.
 */
#include "tabrix/app/engine_failure_text.h"

#include "tabrix/generate/address_text.h"
#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

// Number 0 stands for the free address space; another number, such as 3, reads 网段 3.
std::u16string SegmentName(int32_t number) {
  return number == 0 ? std::u16string(u"空闲地址") : u"网段 " + DecimalText(number);
}

// Elements count from 0 and the user's rows from 1: element 4 reads 第 5 行.
std::u16string RowName(int element) { return u"第 " + DecimalText(element + 1) + u" 行"; }

}  // namespace

int EngineFailureRow(const EngineResult& result) {
  switch (result.failure.kind) {
    case EngineFailureKind::kManualNoSegment:
    case EngineFailureKind::kManualOutsideSegment:
    case EngineFailureKind::kManualAddressTaken:
    case EngineFailureKind::kManualBadTermCode:
      return result.failure.element;
    default:
      // For other kinds element is not taken as a table row.
      return -1;
  }
}

std::u16string DescribeEngineFailure(const EngineResult& result) {
  const EngineFailure& f = result.failure;
  // Worked out once for the reservation and manual cases, which show rangeLast as the address in
  // question. The overlap case shows both ends of the range.
  const std::u16string address = AddressText(f.rangeLast);
  switch (f.kind) {
    case EngineFailureKind::kNone:
      // A failed run without a recorded kind still gets a sentence, so an empty text keeps meaning
      // success.
      return result.succeeded ? u"" : u"配置表引擎失败，原因不明";
    case EngineFailureKind::kDocumentUnreadable:
      return u"读不到配置表 " + FromUtf8(f.path);
    case EngineFailureKind::kSegmentEndBelowStart:
      return SegmentName(f.segment) + u" 的结束地址小于起始地址";
    case EngineFailureKind::kSegmentsOverlap:
      return SegmentName(f.segment) + u" 与 " + SegmentName(f.otherSegment) + u" 重叠（" +
             AddressText(f.rangeFirst) + u" 至 " + AddressText(f.rangeLast) +
             u"）：请检查这些行的 IP、mask 和 gateway";
    case EngineFailureKind::kReservationNoSegment:
    case EngineFailureKind::kReservationInFreeSpace:
    case EngineFailureKind::kReservationOutside:
      return u"保留地址 " + address + u" 不在 " + SegmentName(f.segment) + u" 中";
    case EngineFailureKind::kManualNoSegment:
      return RowName(f.element) + u"：找不到它的网段 " + DecimalText(f.segment);
    case EngineFailureKind::kManualOutsideSegment:
      return RowName(f.element) + u"：IP " + address + u" 不在它的网段 " + DecimalText(f.segment) +
             u" 中：请检查 IP、mask 和 gateway 是否一致";
    case EngineFailureKind::kManualAddressTaken:
      return RowName(f.element) + u"：IP " + address + u" 在同组中已被使用";
    case EngineFailureKind::kManualBadTermCode:
      return RowName(f.element) + u"：编号不是 10 位";
    case EngineFailureKind::kGroupNoRoom:
      // Groups count from 0 as well: group 0 reads 第 1 组. The needed room is shown beside the
      // device count because it is a figure of its own.
      return u"第 " + DecimalText(f.group + 1) + u" 组的 " + DecimalText(f.devices) + u" 台设备在 " +
             SegmentName(f.segment) + u" 中放不下（可容纳 " + DecimalText(f.capacity) + u"，需要 " +
             DecimalText(f.needed) + u"）：请放宽 mask";
    case EngineFailureKind::kGroupNoFreeBlock:
      return u"第 " + DecimalText(f.group + 1) + u" 组的 " + DecimalText(f.devices) +
             u" 台设备找不到足够的空闲地址";
    case EngineFailureKind::kNoHostOffsetLeft:
      return u"主机编号已用尽";
    case EngineFailureKind::kTooManyDevices:
      return u"配置表生成的设备太多";
    case EngineFailureKind::kOutOfMemory:
      return u"内存不足";
    case EngineFailureKind::kDumpNotWritten:
      return u"写不了 tabrix.txt：" + FromUtf8(f.reason);
  }
  // Reached only when the kind matches none of the cases; the switch has no default, so a compiler
  // can warn about a kind left out.
  return u"配置表引擎失败";
}

}  // namespace tabrix
