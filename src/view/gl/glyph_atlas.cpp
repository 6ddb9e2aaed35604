#include "view/gl/glyph_atlas.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace vostrell::view {
namespace {

constexpr int kAtlasWidth = 512;
// Empty pixels kept around a glyph inside its cell. The glyphs are drawn without antialiasing,
// so Qt's bounding rectangle holds every pixel and the cells stay as small as they can be:
// the cells are what the rasteriser fills, thousands of labels a frame.
constexpr int kMargin = 0;
// Empty atlas pixels between cells, so linear filtering of a scaled glyph never picks up
// its neighbour.
constexpr int kGap = 1;

}  // namespace

QString MapFontFamily() {
  static const QString family = [] {
    const QString tahoma = QStringLiteral("Tahoma");
    if (QFontDatabase::families().contains(tahoma, Qt::CaseInsensitive)) return tahoma;
    const QString wineFile = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
    if (QFile::exists(wineFile)) {
      const int id = QFontDatabase::addApplicationFont(wineFile);
      const QStringList families = QFontDatabase::applicationFontFamilies(id);
      if (!families.isEmpty()) return families.front();
    }
    return QStringLiteral("DejaVu Sans");
  }();
  return family;
}

const GlyphAtlas& GlyphAtlas::Shared() {
  static const GlyphAtlas atlas(MapFontFamily());
  return atlas;
}

GlyphAtlas::GlyphAtlas(const QString& family) : family_(family) {
  QFont font(family);
  font.setPixelSize(kPixelSize);
  font.setWeight(QFont::Normal);
  font.setStyle(QFont::StyleNormal);
  // A bitmap font: hinted, whole pixels on or off. Small labels stay sharp and show their full
  // colour over the map instead of a blend with it.
  font.setHintingPreference(QFont::PreferFullHinting);
  font.setStyleStrategy(QFont::NoAntialias);
  const QFontMetrics fm(font);

  metrics_.lineHeight = static_cast<float>(fm.height());
  metrics_.glyphs.resize(kGlyphCount);

  // First pass: cell sizes and their places in rows of the atlas.
  struct Cell {
    QRect bounds;  // glyph's bounding rectangle relative to its baseline origin
    int x = 0, y = 0;
  };
  std::vector<Cell> cells(kGlyphCount);
  int x = kGap, y = kGap, rowHeight = 0;
  for (int i = 0; i < kGlyphCount; ++i) {
    const QChar c(static_cast<char16_t>(kFirstGlyph + i));
    GlyphInfo& g = metrics_.glyphs[static_cast<std::size_t>(i)];
    g.advance = static_cast<float>(fm.horizontalAdvance(c));
    if (!c.isPrint()) {
      // Controls (U+007F..U+009F) and unassigned code points: neither drawn nor advancing.
      g.advance = 0;
      continue;
    }
    const QRect bounds = fm.boundingRect(c);
    if (bounds.isEmpty() || c.isSpace()) continue;  // advances only
    const int w = bounds.width() + 2 * kMargin;
    const int h = bounds.height() + 2 * kMargin;
    if (x + w + kGap > kAtlasWidth) {
      x = kGap;
      y += rowHeight + kGap;
      rowHeight = 0;
    }
    cells[static_cast<std::size_t>(i)] = Cell{bounds, x, y};
    g.left = static_cast<float>(bounds.left() - kMargin);
    g.top = static_cast<float>(fm.ascent() + bounds.top() - kMargin);
    g.width = static_cast<float>(w);
    g.height = static_cast<float>(h);
    g.atlasX = static_cast<float>(x);
    g.atlasY = static_cast<float>(y);
    x += w + kGap;
    rowHeight = std::max(rowHeight, h);
  }
  const int height = (y + rowHeight + kGap + 3) / 4 * 4;

  // Second pass: draw each glyph in white at its cell, baseline origin shifted by the margin.
  QImage paint(kAtlasWidth, height, QImage::Format_ARGB32_Premultiplied);
  paint.fill(Qt::transparent);
  {
    QPainter painter(&paint);
    painter.setFont(font);
    painter.setPen(Qt::white);
    for (int i = 0; i < kGlyphCount; ++i) {
      const GlyphInfo& g = metrics_.glyphs[static_cast<std::size_t>(i)];
      if (g.width <= 0) continue;
      const Cell& cell = cells[static_cast<std::size_t>(i)];
      const QPoint origin(cell.x + kMargin - cell.bounds.left(), cell.y + kMargin - cell.bounds.top());
      painter.setClipRect(QRect(cell.x, cell.y, static_cast<int>(g.width), static_cast<int>(g.height)));
      painter.drawText(origin, QString(QChar(static_cast<char16_t>(kFirstGlyph + i))));
    }
  }

  // Only the coverage matters: the glyphs are white and take their colour from the text.
  image_ = QImage(kAtlasWidth, height, QImage::Format_Grayscale8);
  for (int row = 0; row < height; ++row) {
    const auto* src = reinterpret_cast<const QRgb*>(paint.constScanLine(row));
    uchar* dst = image_.scanLine(row);
    for (int col = 0; col < kAtlasWidth; ++col) dst[col] = static_cast<uchar>(qAlpha(src[col]));
  }
}

}  // namespace vostrell::view
