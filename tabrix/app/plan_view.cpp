/*
 * Shows the address plan of an engine run as a zoomable picture with a header, a line for the
 * cause of a failure, and export to SVG or PNG. ShowResult stores the result, makes the SVG text
 * from it and loads that into the canvas and the hit tester. The canvas turns mouse positions into
 * picture coordinates by dividing by the zoom and asks the view which row or tool tip lies there.
 * Changes in the watched model only mark the picture out of date; the next result clears the mark.
 */
#include "tabrix/app/plan_view.h"

#include <QAbstractItemModel>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "common/platform/atomic_file.h"
#include "common/qt/message_box.h"
#include "tabrix/app/qt_text.h"
#include "tabrix/plan/plan_picture.h"
#include "tabrix/presenter/engine_failure_text.h"
#include "tabrix/presenter/plan_texts.h"

namespace tabrix {

namespace {

constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 16.0;
// Steps multiply: from 1.0, twelve steps in give about 14.55 and the thirteenth, about 18.19, is
// held at 16. A step out from there gives 12.8, so zooming back does not retrace the same values.
constexpr double kZoomStep = 1.25;
// A press that moves less than this is a click, not a drag.
constexpr int kClickSlop = 4;
// A PNG larger than this many pixels is drawn at a smaller scale.
constexpr double kMaxPngPixels = 64.0 * 1024 * 1024;

}  // namespace

// Draws the renderer's picture at the view's zoom; drags pan the scroll
// area, clicks and Ctrl+wheel go back to the view.
class PlanCanvas : public QWidget {
 public:
  PlanCanvas(PlanView& view, QScrollArea& scroll) : m_view(view), m_scroll(scroll) {
    setCursor(Qt::OpenHandCursor);
  }

  QSvgRenderer& Renderer() { return m_renderer; }
  double ZoomFactor() const { return m_zoom; }

  void Load(const std::string& svg) {
    m_renderer.load(QByteArray::fromStdString(svg));
    Resize();
  }
  void SetZoomFactor(double zoom) {
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    Resize();
  }
  // An invalid renderer gives an empty size, which Resize turns into a canvas of one pixel.
  QSize PictureSize() const { return m_renderer.isValid() ? m_renderer.defaultSize() : QSize(); }

 protected:
  bool event(QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    // The mouse position is in canvas pixels, while the view expects picture coordinates: pixel
    // 300 at zoom 1.5 is picture point 200.
    const QString text = m_view.ToolTipAt(QPointF(help->pos()) / m_zoom);
    if (text.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), text, this);
    }
    return true;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // The picture is stretched over the whole widget, so the size set by Resize is what applies
    // the zoom.
    if (m_renderer.isValid()) m_renderer.render(&painter, QRectF(QPointF(0, 0), size()));
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    // Global coordinates are needed because scrolling moves the canvas under the mouse; positions
    // relative to the canvas would shift with each pan step.
    m_pressAt = event->globalPosition().toPoint();
    m_scrollAt = QPoint(m_scroll.horizontalScrollBar()->value(), m_scroll.verticalScrollBar()->value());
    m_dragging = false;
    setCursor(Qt::ClosedHandCursor);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPoint moved = event->globalPosition().toPoint() - m_pressAt;
    // Once set, the flag stays until the next press, so a drag that returns to its start does not
    // count as a click.
    if (moved.manhattanLength() >= kClickSlop) m_dragging = true;
    if (!m_dragging) return;
    // The value is computed from the scroll position at the press, so rounding cannot add up. With
    // 100 at the press, a move of 30 pixels to the right gives 70.
    m_scroll.horizontalScrollBar()->setValue(m_scrollAt.x() - moved.x());
    m_scroll.verticalScrollBar()->setValue(m_scrollAt.y() - moved.y());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    setCursor(Qt::OpenHandCursor);
    if (m_dragging) return;
    const int row = m_view.RowAt(event->position() / m_zoom);
    if (row >= 0) emit m_view.rowChosen(row);
  }
  void wheelEvent(QWheelEvent* event) override {
    if (!(event->modifiers() & Qt::ControlModifier)) {
      event->ignore();  // the scroll area scrolls
      return;
    }
    // Keep the picture point under the mouse where it is.
    const QPointF picturePoint = event->position() / m_zoom;
    // Taken before the zoom changes the canvas. Example: canvas pixel 400 at zoom 1.0 lies 100
    // pixels into a viewport scrolled by 300; at zoom 1.25 the same picture point is at 500, so
    // the bar is set to 400. The scroll bars limit the value to their range, so the point can move
    // near the picture's edges.
    const QPointF inViewport = mapTo(m_scroll.viewport(), event->position().toPoint());
    if (event->angleDelta().y() > 0) m_view.ZoomIn();
    if (event->angleDelta().y() < 0) m_view.ZoomOut();
    const QPointF now = picturePoint * m_zoom;
    m_scroll.horizontalScrollBar()->setValue(static_cast<int>(now.x() - inViewport.x()));
    m_scroll.verticalScrollBar()->setValue(static_cast<int>(now.y() - inViewport.y()));
    event->accept();
  }

 private:
  void Resize() {
    const QSize picture = PictureSize();
    resize(picture.isEmpty() ? QSize(1, 1)
                             : QSize(static_cast<int>(std::ceil(picture.width() * m_zoom)),
                                     static_cast<int>(std::ceil(picture.height() * m_zoom))));
    // A new picture of the same size causes no resize, so the repaint is requested explicitly.
    update();
  }

  PlanView& m_view;
  QScrollArea& m_scroll;
  QSvgRenderer m_renderer;
  double m_zoom = 1.0;
  QPoint m_pressAt;
  QPoint m_scrollAt;
  bool m_dragging = false;
};

// Qt::Window makes this a window of its own even when it has a parent.
PlanView::PlanView(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QString::fromUtf16(kPlanViewTitle));
  m_header = new QLabel(this);
  m_header->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_header->setWordWrap(true);
  m_cause = new QLabel(this);
  m_cause->setStyleSheet(QStringLiteral("color: #d00000"));
  m_cause->setWordWrap(true);
  m_cause->hide();

  auto* zoomIn = new QPushButton(QStringLiteral("放大 (+)"), this);
  auto* zoomOut = new QPushButton(QStringLiteral("缩小 (-)"), this);
  auto* actual = new QPushButton(QStringLiteral("100%"), this);
  auto* exportButton = new QPushButton(QStringLiteral("导出…"), this);
  exportButton->setObjectName(QStringLiteral("planExport"));
  connect(zoomIn, &QPushButton::clicked, this, &PlanView::ZoomIn);
  connect(zoomOut, &QPushButton::clicked, this, &PlanView::ZoomOut);
  connect(actual, &QPushButton::clicked, this, [this] { SetZoom(1.0); });
  connect(exportButton, &QPushButton::clicked, this, &PlanView::OnExport);
  for (QPushButton* button : {zoomIn, zoomOut, actual}) button->setAutoDefault(false);

  m_scroll = new QScrollArea(this);
  m_scroll->setBackgroundRole(QPalette::Dark);
  m_canvas = new PlanCanvas(*this, *m_scroll);
  // The scroll area takes ownership of the canvas, which was created without a parent.
  m_scroll->setWidget(m_canvas);
  // The canvas must keep the size Resize gives it; if the scroll area stretched it, the drawn
  // scale would no longer match m_zoom.
  m_scroll->setWidgetResizable(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(zoomIn);
  buttons->addWidget(zoomOut);
  buttons->addWidget(actual);
  buttons->addStretch(1);
  buttons->addWidget(exportButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_header);
  layout->addWidget(m_cause);
  layout->addLayout(buttons);
  layout->addWidget(m_scroll, 1);
  resize(1060, 640);
  UpdateHeader();
}

PlanView::~PlanView() = default;

void PlanView::GenerateFinished(const EngineResult& result, const QString& tableFile) {
  ShowResult(result, QDateTime::currentDateTime(), tableFile);
  // A successful run leaves the window as it is, so a hidden one stays hidden. After a failure the
  // cause is scrolled to again, because the viewport may get its final size only when the window
  // is shown.
  if (!m_result.succeeded) {
    show();
    raise();
    activateWindow();
    ScrollToCause();
  }
}

void PlanView::ShowResult(const EngineResult& result, const QDateTime& when,
                          const QString& tableFile) {
  m_result = result;
  m_hasResult = true;
  // The text is kept so that an SVG export writes the same picture that the canvas shows.
  m_svg = PlanSvg(m_result);
  m_when = when;
  m_tableFile = tableFile;
  // Made absolute now, so a later change of the current folder does not alter the header.
  m_documentFile = QDir::current().absoluteFilePath(QStringLiteral("test.xml"));
  m_outOfDate = false;
  m_canvas->Load(m_svg);
  m_hits.Reset(m_result);
  const std::u16string cause = DescribeEngineFailure(m_result);
  m_cause->setText(ToQ(cause));
  m_cause->setVisible(!cause.empty());
  UpdateHeader();
  if (!m_result.succeeded) ScrollToCause();
}

void PlanView::WatchModel(QAbstractItemModel* model) {
  auto mark = [this] { MarkOutOfDate(); };
  // Tints from the problems panel change only how cells look.
  connect(model, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
            // An empty role list means that any role may have changed, as when
            // DeviceTableModel::SetCell announces an edit.
            if (roles.isEmpty() || roles.contains(Qt::DisplayRole) || roles.contains(Qt::EditRole))
              MarkOutOfDate();
          });
  connect(model, &QAbstractItemModel::rowsInserted, this, mark);
  connect(model, &QAbstractItemModel::rowsRemoved, this, mark);
  connect(model, &QAbstractItemModel::rowsMoved, this, mark);
  connect(model, &QAbstractItemModel::layoutChanged, this, mark);
  connect(model, &QAbstractItemModel::modelReset, this, mark);
}

void PlanView::MarkOutOfDate() {
  // Without a result there is nothing to be out of date, and after the first change the header
  // already says so.
  if (!m_hasResult || m_outOfDate) return;
  m_outOfDate = true;
  UpdateHeader();
}

QString PlanView::HeaderText() const { return m_header->text(); }

void PlanView::UpdateHeader() {
  if (!m_hasResult) {
    m_header->setText(ToQ(kPlanNoResultText));
    return;
  }
  QString text = ToQ(PlanHeaderText(m_result.succeeded,
                                          FromQ(m_when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
                                          FromQ(m_tableFile),
                                          FromQ(QDir::toNativeSeparators(m_documentFile))));
  if (m_outOfDate) {
    // The warning needs rich text, so the rest is escaped: a file name containing < or & must not
    // be read as markup. The other branch goes back to plain text for the same reason.
    text = QStringLiteral("<b style=\"color:#d00000\">") + ToQ(kPlanOutOfDateText) + QStringLiteral("</b><br>") +
           text.toHtmlEscaped();
    m_header->setTextFormat(Qt::RichText);
  } else {
    m_header->setTextFormat(Qt::PlainText);
  }
  m_header->setText(text);
}

void PlanView::ScrollToCause() {
  QSvgRenderer& renderer = m_canvas->Renderer();
  const double zoom = Zoom();
  // The failing segment is tried first, then the other one of an overlap. Number 0 and segments
  // without an element of that id in the picture are skipped.
  for (int32_t number : {m_result.failure.segment, m_result.failure.otherSegment}) {
    const QString segment = QStringLiteral("segment-%1").arg(number);
    if (number == 0 || !renderer.elementExists(segment)) continue;
    const QRectF bounds = renderer.boundsOnElement(segment);
    // Bounds are in picture coordinates and are scaled to canvas pixels. The vertical margin
    // counts from the segment's centre: a segment 20 high at zoom 1 asks for 80 pixels above and
    // below it.
    m_scroll->ensureVisible(static_cast<int>(bounds.left() * zoom),
                            static_cast<int>(bounds.center().y() * zoom), 0,
                            static_cast<int>(bounds.height() * zoom) + 60);
    return;
  }
  // With no segment to show, the view goes to the top left corner.
  m_scroll->horizontalScrollBar()->setValue(0);
  m_scroll->verticalScrollBar()->setValue(0);
}

double PlanView::Zoom() const { return m_canvas->ZoomFactor(); }

void PlanView::SetZoom(double zoom) { m_canvas->SetZoomFactor(zoom); }

void PlanView::ZoomIn() { SetZoom(Zoom() * kZoomStep); }

void PlanView::ZoomOut() { SetZoom(Zoom() / kZoomStep); }

QWidget* PlanView::Canvas() const { return m_canvas; }

int PlanView::RowAt(const QPointF& point) const {
  // Takes picture coordinates; the zoom is passed along to the hit tester. Without a result it
  // gives -1, which the canvas treats as no row.
  return m_hasResult ? m_hits.RowAt(point.x(), point.y(), Zoom()) : -1;
}

QString PlanView::ToolTipAt(const QPointF& point) const {
  return m_hasResult ? ToQ(m_hits.ToolTipAt(point.x(), point.y(), Zoom())) : QString();
}

bool PlanView::ExportTo(const QString& path, QString* error) {
  auto fail = [&](const QString& reason) {
    // The caller may pass a null error pointer when only success or failure matters.
    if (error != nullptr) *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason);
    return false;
  };
  if (!m_hasResult) return fail(QStringLiteral("尚未生成配置表"));
  QByteArray bytes;
  if (PlanExportIsSvg(FromQ(path))) {
    bytes = QByteArray(m_svg.data(), static_cast<qsizetype>(m_svg.size()));
  } else {
    const QSize picture = m_canvas->PictureSize();
    // A picture zoomed out on the screen is still exported at full size at least.
    double scale = std::max(1.0, Zoom());
    const double pixels = static_cast<double>(picture.width()) * picture.height();
    // Pixels grow with the square of the scale. A 4000 by 2000 picture at zoom 4 would need
    // 128,000,000 pixels, more than the limit of 67,108,864, so the scale becomes the square root
    // of 67,108,864 / 8,000,000, about 2.9.
    if (pixels * scale * scale > kMaxPngPixels) scale = std::max(0.1, std::sqrt(kMaxPngPixels / pixels));
    QImage image(QSize(static_cast<int>(std::ceil(picture.width() * scale)),
                       static_cast<int>(std::ceil(picture.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return fail(QStringLiteral("内存不足，无法绘制图片"));
    image.fill(Qt::white);
    {
      // The inner block ends the painter before the image is encoded.
      QPainter painter(&image);
      m_canvas->Renderer().render(&painter, QRectF(QPointF(0, 0), image.size()));
    }
    // The PNG is encoded in memory first, so an encoding failure returns before the target file is
    // touched.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return fail(QStringLiteral("无法编码 PNG 图片"));
  }
  std::string reason;
  if (!common::WriteFileAtomically(common::PathFromQ(path),
                                   std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                                   reason)) {
    // The reason names the file already.
    if (error != nullptr) *error = QString::fromStdString(reason);
    return false;
  }
  return true;
}

void PlanView::SetExportFolder(std::function<QString()> startFolder,
                               std::function<void(const QString&)> chosen) {
  // Either function may be empty: ExportStartFolder then falls back to the current folder, and
  // OnExport reports no choice.
  m_exportFolder = std::move(startFolder);
  m_exportChosen = std::move(chosen);
}

QString PlanView::ExportStartFolder() const {
  const QString folder = m_exportFolder ? m_exportFolder() : QString();
  return folder.isEmpty() ? QDir::currentPath() : folder;
}

void PlanView::OnExport() {
  if (!m_hasResult) return;
  QString selected;
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("导出地址规划图"), QDir(ExportStartFolder()).absoluteFilePath(QStringLiteral("plan.svg")),
      QStringLiteral("SVG 图片 (*.svg);;PNG 图片 (*.png)"), &selected);
  // An empty path means that the user cancelled.
  if (path.isEmpty()) return;
  if (m_exportChosen) m_exportChosen(path);
  // The chosen filter is recognised by png in its pattern, since only the PNG entry contains it,
  // and is passed on with the path to settle the final file name.
  const QString target =
      ToQ(PlanExportFile(FromQ(path), selected.contains(QStringLiteral("png"))));
  QString error;
  if (!ExportTo(target, &error))
    common::ShowMessageBox(this, common::MessageIcon::kWarning, FromQ(QStringLiteral("导出失败：") + error),
                           u"导出地址规划图");
}

void PlanView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Plus:
    // On many keyboards plus is Shift with the equals key, so the key works without Shift too.
    case Qt::Key_Equal: ZoomIn(); return;
    case Qt::Key_Minus: ZoomOut(); return;
    case Qt::Key_0: SetZoom(1.0); return;
    default: QWidget::keyPressEvent(event);
  }
}

}  // namespace tabrix
