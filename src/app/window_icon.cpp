/*
 * Paints the icon from back to front on a transparent image: the disc, the land, a ring, the rim
 * and last the aircraft, so each later shape covers the earlier ones.
 */
#include "app/window_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace vostrell::app {

QImage DrawWindowIcon() {
  QImage image(128, 128, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A round map face: sea, a stretch of land, range rings, and an aircraft heading north-east.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(17, 136, 255));
  p.drawEllipse(QRectF(4, 4, 120, 120));
  QPainterPath land;
  land.moveTo(64, 4);
  land.cubicTo(96, 30, 70, 70, 124, 70);
  land.lineTo(124, 4);
  land.closeSubpath();
  QPainterPath face;
  face.addEllipse(QRectF(4, 4, 120, 120));
  p.setBrush(QColor(35, 142, 35));
  // The land's outline reaches the corner at (124, 4), outside the disc; the intersection cuts
  // that off.
  p.drawPath(land.intersected(face));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, 150), 2));
  p.drawEllipse(QRectF(34, 34, 60, 60));
  p.setPen(QPen(QColor(20, 20, 20), 5));
  // The pen is centred on the outline, so the rim spans 1.5 to 126.5 and stays inside the 128
  // pixels.
  p.drawEllipse(QRectF(4, 4, 120, 120));

  // With the origin at the centre, the nose at (0, -40) lands near (92, 36).
  p.translate(64, 64);
  p.rotate(45);
  QPainterPath plane;
  plane.moveTo(0, -40);
  plane.cubicTo(5, -36, 5, -20, 5, -10);
  plane.lineTo(36, 8);
  plane.lineTo(36, 15);
  plane.lineTo(5, 6);
  plane.lineTo(4, 26);
  plane.lineTo(14, 34);
  plane.lineTo(14, 39);
  plane.lineTo(0, 35);
  plane.lineTo(-14, 39);
  plane.lineTo(-14, 34);
  plane.lineTo(-4, 26);
  plane.lineTo(-5, 6);
  plane.lineTo(-36, 15);
  plane.lineTo(-36, 8);
  plane.lineTo(-5, -10);
  plane.cubicTo(-5, -20, -5, -36, 0, -40);
  p.setPen(QPen(QColor(20, 20, 20), 2));
  p.setBrush(Qt::white);
  p.drawPath(plane);
  return image;
}

}  // namespace vostrell::app
