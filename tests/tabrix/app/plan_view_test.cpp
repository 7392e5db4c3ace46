// The 地址规划图 window, offscreen: a generate from the dialog fills it, it
// zooms and pans, a click on a device mark selects the row, a table change
// marks it out of date, a failed run opens it on the cause, and it exports
// SVG and PNG.
#include "tabrix/app/plan_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTableView>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <string>

#include "tabrix/app/device_table_model.h"
#include "tabrix/app/dialog_builder.h"
#include "tabrix/app/problems_panel.h"
#include "tabrix/app/qt_text.h"
#include "tabrix/app/tabrix_dlg.h"
#include "tabrix/engine/engine_run.h"
#include "tabrix/generate/generate_command.h"
#include "tabrix/plan/plan_picture.h"
#include "tabrix/table/text_codec.h"
#include "tests/support/scratch_folder.h"
#include "tests/tabrix/app/dialog_fixture.h"
#include "tests/tabrix/engine/engine_test_support.h"

namespace tabrix {
namespace {

// A small site: a building's /24 with its hosts and flats, the guard room
// and management on a /16.
const TextRow kSite[] = {
    {u"2010100000", u"一号楼一层", u"192.168.1.20", u"255.255.255.0", u"192.168.1.1"},
    {u"1010101101", u"101室", u"192.168.1.31", u"255.255.255.0", u"192.168.1.1"},
    {u"1010101102", u"102室", u"192.168.1.32", u"255.255.255.0", u"192.168.1.1"},
    {u"1010102201", u"201室", u"192.168.1.41", u"255.255.255.0", u"192.168.1.1"},
    {u"1010102202", u"202室", u"192.168.1.42", u"255.255.255.0", u"192.168.1.1"},
    {u"3010100000", u"一号楼", u"192.168.1.10", u"255.255.255.0", u"192.168.1.1"},
    {u"1010201101", u"二号楼101室", u"192.168.1.131", u"255.255.255.0", u"192.168.1.1"},
    {u"5000000001", u"门卫室", u"10.20.3.7", u"255.255.0.0", u"10.20.0.1"},
    {u"6000000001", u"管理中心", u"10.20.200.9", u"255.255.0.0", u"10.20.0.1"},
};

DeviceTable SiteTable() { return TableOfRows(kSite); }

class PlanViewTest : public DialogTest {
 protected:
  void TearDown() override { RestoreEngineDefaults(); }
  test_support::ScratchFolder m_folder{test_support::ScratchFolder::Enter::kYes};
};

// Centre of the mark for table row `row`, in canvas coordinates.
QPoint MarkCentre(const PlanView& view, int row) {
  QSvgRenderer renderer(QByteArray::fromStdString(view.Svg()));
  const QString id = QStringLiteral("d%1").arg(row);
  EXPECT_TRUE(renderer.elementExists(id)) << row;
  return (renderer.boundsOnElement(id).center() * view.Zoom()).toPoint();
}

TEST_F(PlanViewTest, GenerateShowsThePlanAndClicksSelectRowsUntilTheTableChanges) {
  TabrixServices services = Services();
  services.autosaveFolder = m_folder.Root();
  CTabrixDlg dialog(services);
  dialog.Model()->ReplaceTable(SiteTable(), u"site");
  auto* view = dialog.findChild<PlanView*>();
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->HasResult());

  dialog.OnGenerate();
  ASSERT_EQ(m_prompter.messages.size(), 1u);
  EXPECT_EQ(m_prompter.messages[0].text, kSuccessText);
  ASSERT_TRUE(view->HasResult());
  EXPECT_TRUE(view->Result().succeeded);
  EXPECT_EQ(view->Svg(), PlanSvg(view->Result()));
  EXPECT_TRUE(view->HeaderText().contains(QStringLiteral("test.xml")));
  EXPECT_TRUE(view->HeaderText().contains(QStringLiteral("（未保存）")));
  EXPECT_FALSE(view->IsOutOfDate());

  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  QWidget* canvas = view->Canvas();
  const QSize base = canvas->size();
  ASSERT_GT(base.width(), 0);

  // Zoom: keys, Ctrl+wheel, and back.
  QTest::keyClick(view, Qt::Key_Plus);
  EXPECT_DOUBLE_EQ(view->Zoom(), 1.25);
  EXPECT_EQ(canvas->width(), (base.width() * 5 + 3) / 4);
  QWheelEvent wheel(QPointF(100, 100), canvas->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(canvas, &wheel);
  EXPECT_DOUBLE_EQ(view->Zoom(), 1.25 * 1.25);
  QTest::keyClick(view, Qt::Key_Minus);
  QTest::keyClick(view, Qt::Key_Minus);
  EXPECT_DOUBLE_EQ(view->Zoom(), 1.0);
  view->SetZoom(2.0);

  // A click on each device's mark selects its row, also after sorting out
  // which marks share a column; a click on empty room selects nothing new.
  auto* grid = FindControl<QTableView>(dialog, kIdGrid);
  auto* scroll = view->findChild<QScrollArea*>();
  for (int row : {1, 6, 7, 8}) {
    const QPoint at = MarkCentre(*view, row);
    scroll->ensureVisible(at.x(), at.y());
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
    const QModelIndexList selected = grid->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1) << row;
    EXPECT_EQ(selected[0].row(), row);
  }
  EXPECT_EQ(view->RowAt(QPointF(5, 5)), -1);

  // Export: the SVG as drawn, a PNG Qt rendered.
  QString error;
  ASSERT_TRUE(view->ExportTo(QStringLiteral("plan.svg"), &error)) << error.toStdString();
  EXPECT_EQ(m_folder.Read("plan.svg"), view->Svg());
  ASSERT_TRUE(view->ExportTo(QStringLiteral("plan.png"), &error)) << error.toStdString();
  QImage png(QStringLiteral("plan.png"));
  ASSERT_FALSE(png.isNull());
  EXPECT_GE(png.width(), 1000);
  EXPECT_NE(png.pixel(png.width() / 2, png.height() / 2), 0u);
  EXPECT_FALSE(view->ExportTo(QStringLiteral("no-such-folder/plan.png"), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("no-such-folder"))) << error.toStdString();

  // Any change to the table afterwards marks the picture out of date, until
  // the next generate.
  dialog.Problems()->Refresh();  // re-tints the grid: no change to the table
  EXPECT_FALSE(view->IsOutOfDate());
  dialog.Model()->SetCell(2, kColumnName, u"102室东");
  EXPECT_TRUE(view->IsOutOfDate());
  EXPECT_TRUE(view->HeaderText().contains(QStringLiteral("已过时")));
  dialog.OnGenerate();
  EXPECT_FALSE(view->IsOutOfDate());
}

// Five flats on a /16, 20 addresses apart, fall into one column of its band:
// a density strip whose lowest row lies at its highest address.
constexpr int kStripOctets[] = {120, 100, 80, 60, 40};

DeviceTable StripTable() {
  DeviceTable table;
  for (const int octet : kStripOctets) {
    const int r = InsertPlaceholderRow(table);
    const std::u16string room = DecimalText(octet / 20 + 99);  // 101 to 105
    table.SetCellText(r, kColumnDeviceNumber, u"1010101" + room);
    table.SetCellText(r, kColumnName, room + u"室");
    table.SetCellText(r, kColumnIp, u"10.20.1." + DecimalText(octet));
    table.SetCellText(r, kColumnMask, u"255.255.0.0");
    table.SetCellText(r, kColumnGateway, u"10.20.0.1");
  }
  return table;
}

// A click in a density strip selects the device nearest to the clicked
// address, not the strip's lowest row; hovering names the device.
TEST_F(PlanViewTest, StripClickSelectsTheNearestDeviceAndHoverNamesIt) {
  TabrixServices services = Services();
  services.autosaveFolder = m_folder.Root();
  CTabrixDlg dialog(services);
  dialog.Model()->ReplaceTable(StripTable(), u"strip");
  dialog.OnGenerate();
  auto* view = dialog.findChild<PlanView*>();
  ASSERT_TRUE(view->HasResult());
  ASSERT_TRUE(view->Result().succeeded);

  const uint32_t base = (10u << 24) | (20u << 16) | (1u << 8);
  const std::vector<PlanBar> bars = PlanBars(view->Result());
  auto pointOf = [&](uint32_t address) {
    for (const PlanBar& bar : bars)
      if (address - bar.start < bar.size) {
        EXPECT_GT(bar.size, bar.width) << "the band must draw several addresses a column";
        return QPointF(bar.left + (address - bar.start + 0.5) * bar.width / bar.size,
                       bar.top + bar.height / 2);
      }
    ADD_FAILURE() << "no band holds " << address;
    return QPointF();
  };
  for (int row = 0; row < 5; ++row) {
    const QPointF at = pointOf(base + kStripOctets[row]);
    EXPECT_EQ(view->RowAt(at), row) << kStripOctets[row];
    const QString tip = view->ToolTipAt(at);
    EXPECT_TRUE(tip.contains(ToQ(dialog.Table().CellText(row, kColumnName)))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(ToQ(dialog.Table().CellText(row, kColumnDeviceNumber))))
        << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("第 %1 行").arg(row + 1))) << tip.toStdString();
  }
  // Between two devices, the nearer one.
  EXPECT_EQ(view->RowAt(pointOf(base + 86)), 2);
  EXPECT_EQ(view->RowAt(pointOf(base + 94)), 1);
  EXPECT_TRUE(view->ToolTipAt(QPointF(5, 5)).isEmpty());

  // The same through the mouse, zoomed in.
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  view->SetZoom(16.0);
  const QPoint click = (pointOf(base + 80) * view->Zoom()).toPoint();
  view->findChild<QScrollArea*>()->ensureVisible(click.x(), click.y());
  QTest::mouseClick(view->Canvas(), Qt::LeftButton, {}, click);
  const QModelIndexList selected =
      FindControl<QTableView>(dialog, kIdGrid)->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected[0].row(), 2);
  // Hovering there: the window system's tool-tip request shows the device.
  QHelpEvent hover(QEvent::ToolTip, click, view->Canvas()->mapToGlobal(click));
  QApplication::sendEvent(view->Canvas(), &hover);
  EXPECT_EQ(QToolTip::text(), view->ToolTipAt(QPointF(click) / view->Zoom()));
  EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("第 3 行"))) << QToolTip::text().toStdString();
}

TEST_F(PlanViewTest, FailedRunOpensOnTheCause) {
  // Segment 3 overlaps segment 1 well down the picture.
  std::string document = "<TABRIX>";
  for (int i = 1; i <= 12; ++i) {
    document += "<NETITEM><NETSTART>10." + std::to_string(i) + ".0.0</NETSTART><NETEND>10." +
                std::to_string(i) + ".0.255</NETEND><NETGW>10." + std::to_string(i) +
                ".0.1</NETGW><IPID>" + std::to_string(i) + "</IPID></NETITEM>";
  }
  document +=
      "<NETITEM><NETSTART>10.12.0.128</NETSTART><NETEND>10.12.1.0</NETEND><NETGW>10.12.0.129</NETGW>"
      "<IPID>13</IPID></NETITEM></TABRIX>";
  testing::WriteFile("test.xml", testing::DocumentBytes(document));
  RestoreEngineDefaults();

  PlanView view;
  view.resize(800, 300);
  EngineResult result;
  ASSERT_EQ(RunEngine(result), 0);
  EXPECT_FALSE(view.isVisible());
  view.GenerateFinished(result, QStringLiteral("/site/plan.xlsx"));
  EXPECT_TRUE(view.isVisible());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  ASSERT_EQ(view.Result().failure.kind, EngineFailureKind::kSegmentsOverlap);
  EXPECT_TRUE(view.HeaderText().contains(QStringLiteral("plan.xlsx")));
  const QString sentence = QString::fromStdString(FailureSentence(view.Result().failure));
  bool causeShown = false;
  for (QLabel* label : view.findChildren<QLabel*>())
    causeShown = causeShown || (label->isVisible() && label->text() == sentence);
  EXPECT_TRUE(causeShown);
  // The outlined segment is in sight.
  QSvgRenderer renderer(QByteArray::fromStdString(view.Svg()));
  QString id = QStringLiteral("segment-%1").arg(view.Result().failure.segment);
  if (!renderer.elementExists(id))
    id = QStringLiteral("segment-%1").arg(view.Result().failure.otherSegment);
  ASSERT_TRUE(renderer.elementExists(id));
  auto* scroll = view.findChild<QScrollArea*>();
  const QRect shown(QPoint(0, scroll->verticalScrollBar()->value()), scroll->viewport()->size());
  EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
  EXPECT_TRUE(shown.contains(QPoint(10, static_cast<int>(renderer.boundsOnElement(id).center().y()))));
}

}  // namespace
}  // namespace tabrix
