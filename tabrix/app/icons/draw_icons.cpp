// Draws Tabrix's application icon: a sheet with a table on a teal tile and an
// orange call badge (the intercom). Writes tabrix-16.png, tabrix-32.png and
// tabrix-48.png into the folder given as argument. Run by make_icons.sh; the
// PNGs are committed and compiled into the program as resources.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

QImage DrawIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 48.0, size / 48.0);  // drawn on a 48-unit canvas

  // Tile.
  QLinearGradient tile(0, 0, 0, 48);
  tile.setColorAt(0, QColor(0x1f, 0x8a, 0x9a));
  tile.setColorAt(1, QColor(0x0e, 0x4f, 0x66));
  p.setPen(Qt::NoPen);
  p.setBrush(tile);
  p.drawRoundedRect(QRectF(1, 1, 46, 46), 9, 9);

  // Sheet with a header row and grid lines.
  const QRectF sheet(8, 9, 26, 30);
  p.setBrush(QColor(0xf7, 0xfa, 0xfc));
  p.drawRoundedRect(sheet, 2.5, 2.5);
  p.setBrush(QColor(0x2b, 0x6c, 0xb0));
  p.drawRect(QRectF(8, 9, 26, 7));
  QPen grid(QColor(0x7a, 0x90, 0xa8));
  grid.setWidthF(size <= 16 ? 2.4 : 1.4);
  p.setPen(grid);
  for (double y : {23.0, 30.0}) p.drawLine(QPointF(8, y), QPointF(34, y));
  if (size > 16) p.drawLine(QPointF(17, 16), QPointF(17, 39));

  // Call badge: orange disc with two signal arcs.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xf5, 0x8a, 0x1f));
  p.drawEllipse(QPointF(35, 34), 10, 10);
  QPen wave(Qt::white);
  wave.setWidthF(size <= 16 ? 3.2 : 2.2);
  wave.setCapStyle(Qt::RoundCap);
  p.setPen(wave);
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(31.5, 37.5), 1.2, 1.2);
  p.drawArc(QRectF(26.5, 32.5, 10, 10), 0 * 16, 90 * 16);
  if (size > 16) p.drawArc(QRectF(23.5, 29.5, 16, 16), 0 * 16, 90 * 16);
  p.end();
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  for (int size : {16, 32, 48}) {
    const QString file = QStringLiteral("%1/tabrix-%2.png").arg(QString::fromLocal8Bit(argv[1])).arg(size);
    if (!DrawIcon(size).save(file)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
