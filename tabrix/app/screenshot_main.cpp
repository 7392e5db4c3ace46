// tabrix-screenshot --plan PLAN_PNG WINDOW_PNG: runs the engine on ./test.xml
// (as 生成配置表 does after writing it), writes the 地址规划图 window's PNG
// export of the plan to PLAN_PNG and a picture of the window to WINDOW_PNG.
//
// tabrix-screenshot WORKBOOK MAIN_PNG ABOUT_PNG [PROBLEMS_PNG [WIDTHxHEIGHT]]:
// renders the main window holding the table of WORKBOOK (imported through the
// window's own 打开文件 command) and the about box to PNG files, for the
// documentation; with PROBLEMS_PNG also the window after a few typical slips
// (an IP stored as a number, a trailing space, a duplicate number, an empty
// name), with the problems panel listing them, resized to WIDTHxHEIGHT
// logical pixels when given. Meant for the offscreen platform
// (scripts/screenshot.d/tabrix.sh).
#include <QApplication>
#include <QPixmap>
#include <cstdio>
#include <string_view>

#include "tabrix/app/about_dlg.h"
#include "tabrix/app/device_table_model.h"
#include "tabrix/app/plan_view.h"
#include "tabrix/app/problems_panel.h"
#include "tabrix/app/tabrix_dlg.h"
#include "tabrix/engine/engine_run.h"
#include "tabrix/table/text_codec.h"

namespace {

class ConsolePrompter : public tabrix::MessagePrompter {
 public:
  void ShowMessage(const std::u16string& text, const std::u16string& title, tabrix::MessageIcon,
                   bool) override {
    std::fprintf(stderr, "%s: %s\n", tabrix::ToUtf8(title).c_str(), tabrix::ToUtf8(text).c_str());
    failed = true;
  }
  bool failed = false;
};

class FixedPicker : public tabrix::FilePicker {
 public:
  explicit FixedPicker(std::u16string path) : m_path(std::move(path)) {}
  bool PickOpenFile(const tabrix::FileDialogRequest&, std::u16string& path) override {
    path = m_path;
    return true;
  }
  bool PickSaveFile(const tabrix::FileDialogRequest&, std::u16string&) override { return false; }

 private:
  std::u16string m_path;
};

bool Save(QWidget& widget, const char* file) {
  widget.show();
  QApplication::processEvents();
  if (widget.grab().save(QString::fromLocal8Bit(file))) return true;
  std::fprintf(stderr, "tabrix-screenshot: cannot write %s\n", file);
  return false;
}

int SavePlan(const char* planPng, const char* windowPng) {
  tabrix::EngineResult result;
  if (tabrix::RunEngine(result) != 1 || !result.succeeded) {
    std::fprintf(stderr, "tabrix-screenshot: the engine failed on ./test.xml\n");
    return 1;
  }
  tabrix::PlanView view;
  view.ShowResult(result, QDateTime::currentDateTime(), QStringLiteral("estate.csv"));
  QString error;
  if (!view.ExportTo(QString::fromLocal8Bit(planPng), &error)) {
    std::fprintf(stderr, "tabrix-screenshot: %s\n", error.toLocal8Bit().constData());
    return 1;
  }
  view.resize(1060, 560);
  return Save(view, windowPng) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc == 4 && std::string_view(argv[1]) == "--plan") return SavePlan(argv[2], argv[3]);
  if (argc < 4 || argc > 6) {
    std::fprintf(stderr,
                 "usage: tabrix-screenshot WORKBOOK MAIN_PNG ABOUT_PNG [PROBLEMS_PNG [WxH]]\n");
    return 2;
  }
  ConsolePrompter prompter;
  FixedPicker picker(tabrix::FromUtf8(argv[1]));
  tabrix::TabrixServices services;
  services.prompter = &prompter;
  services.picker = &picker;
  services.rememberLayout = false;
  tabrix::CTabrixDlg dialog(services);
  dialog.show();
  dialog.OnOpenFile();
  if (prompter.failed) return 1;
  if (!Save(dialog, argv[2])) return 1;
  tabrix::CAboutDlg about(&dialog);
  if (!Save(about, argv[3])) return 1;
  about.hide();
  if (argc < 5) return 0;

  tabrix::DeviceTableModel& model = *dialog.Model();
  model.SetCell(2, tabrix::kColumnIp, u"3232236046");
  model.SetCell(4, tabrix::kColumnGateway, std::u16string(model.Table().CellText(4, tabrix::kColumnGateway)) + u" ");
  model.SetCell(6, tabrix::kColumnDeviceNumber, std::u16string(model.Table().CellText(5, tabrix::kColumnDeviceNumber)));
  model.SetCell(8, tabrix::kColumnName, u"");
  int width = 0, height = 0;
  if (argc == 6 && std::sscanf(argv[5], "%dx%d", &width, &height) == 2) dialog.resize(width, height);
  dialog.Problems()->Refresh();
  return Save(dialog, argv[4]) ? 0 : 1;
}
