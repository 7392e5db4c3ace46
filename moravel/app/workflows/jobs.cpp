/*
 * Holds the job table and the lookups over it. A front end finds a row by command name or by
 * button id, reads its argument and traits, and calls its run pointer with a Workflows object,
 * which leads to one workflow method. The table is constant and lives as long as the program, so
 * the pointers and the span handed out stay valid and need no release.
 */
#include "moravel/app/workflows/jobs.h"

#include <array>

namespace moravel {
namespace {

constexpr char16_t kExtensionArea[] = u"分机操作区";
constexpr char16_t kHost1017Area[] = u"主机操作区(1.0.17)";
constexpr char16_t kHost111Area[] = u"主机操作区(v1.1.1)";
constexpr char16_t kHostCommonArea[] = u"主机操作通用区";

using A = JobArgument;

// Lookups scan from the top and return the first match, so command names and control ids must stay
// unique. Captions need not be: 1012 and 1024 share one and differ by their area. The lambdas
// capture nothing, which is what lets them convert to the plain function pointer in Job. Traits
// left out keep their defaults, so {} means a job that changes the device, asks nothing and uses
// the command service.
const std::array kJobs = {
    Job{"set-number", 1001, u"修改设备编号", kExtensionArea, A::kDeviceNumber,
        [](Workflows& w) { return w.OnSetDeviceNumber(); }, {}},
    Job{"reset", 1009, u"分机复位", kExtensionArea, A::kNone,
        [](Workflows& w) { return w.OnResetExtension(); }, {.asks = true}},
    Job{"restart", 1010, u"分机重启", kExtensionArea, A::kNone,
        [](Workflows& w) { return w.OnRestartExtension(); }, {}},
    Job{"speaker-builtin", 1028, u"通话时为内置喇叭", kExtensionArea, A::kNone,
        [](Workflows& w) { return w.OnSetSpeakerMode(0); }, {}},
    Job{"speaker-external", 1029, u"通话时为外置音响", kExtensionArea, A::kNone,
        [](Workflows& w) { return w.OnSetSpeakerMode(1); }, {}},
    Job{"ring", 1031, u"呼入响铃时长(秒)", kExtensionArea, A::kRingSeconds,
        [](Workflows& w) { return w.OnSetRingDuration(); }, {}},
    Job{"version", 1017, u"读取版本号", kExtensionArea, A::kNone,
        [](Workflows& w) { return w.OnReadVersion(); }, {.changesDevice = false}},
    Job{"upload-ext", 1006, u"分机上传(test.xml)", kExtensionArea, A::kNone,
        [](Workflows& w) { return w.OnUploadExtensionConfig(); }, {}},
    Job{"download-host", 1014, u"主机下载(test.xml)", kHost111Area, A::kNone,
        [](Workflows& w) { return w.OnDownloadHostConfig(); },
        {.changesDevice = false, .readsBack = true, .fileService = true}},
    Job{"upload-host", 1012, u"主机上传(test.xml)", kHost111Area, A::kNone,
        [](Workflows& w) { return w.OnUploadHostConfigUserDev(); },
        {.readsBack = true, .fileService = true}},
    Job{"upload-host-flash", 1024, u"主机上传(test.xml)", kHost1017Area, A::kNone,
        [](Workflows& w) { return w.OnUploadHostConfigFlashDev(); },
        {.readsBack = true, .fileService = true}},
    Job{"upgrade-image", 1008, u"升级T36/Q2/Q4分机(image.dd)", kExtensionArea, A::kNone,
        [](Workflows& w) { return w.OnUpgradeImage(); }, {.upgrade = true}},
    Job{"upgrade-host", 1013, u"升级主机(update.rar)", kHostCommonArea, A::kNone,
        [](Workflows& w) { return w.OnUpgradeHostPackage(); },
        {.upgrade = true, .fileService = true}},
    Job{"upgrade-ext", 1016, u"升级V7分机(update.rar)", kExtensionArea, A::kNone,
        [](Workflows& w) { return w.OnUpgradeExtensionPackage(); }, {.upgrade = true}},
    Job{"logo-48", 1020, u"替换LOGO图片(110*48)", kHost111Area, A::kPngFile,
        [](Workflows& w) { return w.OnReplaceLogo110x48(); },
        {.fileService = true}},
    Job{"logo-90", 1023, u"替换LOGO图片(110*90)", kHost1017Area, A::kPngFile,
        [](Workflows& w) { return w.OnReplaceLogo110x90(); },
        {.fileService = true}},
    Job{"handset-on", 1021, u"设置为有手柄版本", kHostCommonArea, A::kNone,
        [](Workflows& w) { return w.OnSetHandsetType(HandsetType::kWithHandset); },
        {.fileService = true}},
    Job{"handset-off", 1022, u"设置为无手柄版本", kHostCommonArea, A::kNone,
        [](Workflows& w) { return w.OnSetHandsetType(HandsetType::kWithoutHandset); },
        {.fileService = true}},
    Job{"restart-host", 1011, u"主机重启", kHostCommonArea, A::kNone,
        [](Workflows& w) { return w.OnRestartHost(); },
        {.fileService = true}},
};

}  // namespace

// The span is a view of the table, not a copy; its order is the row order above, so moving a row
// changes what callers list.
std::span<const Job> Jobs() { return kJobs; }

// Compares the whole name, case included: "upgrade" finds nothing, although three commands begin
// with it.
const Job* FindJob(std::string_view name) {
  for (const Job& job : kJobs) {
    if (name == job.name) return &job;
  }
  return nullptr;
}

// An id that belongs to no job, such as 1002 for the device-number box, gives nullptr, so the
// result must be tested before use.
const Job* FindJobByControl(int controlId) {
  for (const Job& job : kJobs) {
    if (job.controlId == controlId) return &job;
  }
  return nullptr;
}

const char* JobArgumentName(JobArgument argument) {
  switch (argument) {
    case JobArgument::kDeviceNumber: return "NUMBER";
    case JobArgument::kRingSeconds: return "SECONDS";
    case JobArgument::kPngFile: return "PNG";
    // kNone leaves the switch and shares the empty string below, so the result is never null and
    // can be printed directly.
    case JobArgument::kNone: break;
  }
  return "";
}

}  // namespace moravel
