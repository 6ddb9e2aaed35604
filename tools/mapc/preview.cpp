/*
 * Paints a compiled terrain folder into a PNG. The terrain name selects a profile and a fresh data
 * object; the readers then fill that object file by file, and each kind is painted right after it
 * is read. The order of painting is the stacking order: areas, lines, markers, labels. Map
 * positions pass through one conversion, toPixel, which applies centre and zoom.
 */
#include "preview.h"

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "base/atomic_file.h"
#include "base/path_text.h"
#include "maps/map_format.h"
#include "maps/map_readers.h"
#include "maps/markers.h"
#include "maps/terrain_profile.h"

namespace vostrell::mapc {
namespace {

QColor ToQColor(const maps::Colour& c) { return QColor::fromRgbF(c.r, c.g, c.b); }

}  // namespace

void RenderPreview(const std::filesystem::path& folder, const std::filesystem::path& png,
                   const PreviewOptions& options) {
  std::string terrain = options.terrain;
  if (terrain.empty()) {
    std::string name = base::PathText(folder.filename());
    // A path that ends in a slash has an empty last component: "out/nttr/" gives "" first and then
    // "nttr" through its parent.
    if (name.empty()) name = base::PathText(folder.parent_path().filename());
    // Lower case makes the guess ignore case. The unsigned char parameter matters because tolower
    // is undefined for negative values, which bytes of UTF-8 names can be.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    terrain = name.find("nttr") != std::string::npos ? "nttr" : "caucasus";
  }
  // A guessed name passes; a name from the options must match exactly, so "NTTR" is refused here.
  if (terrain != "caucasus" && terrain != "nttr")
    throw std::runtime_error("unknown terrain '" + terrain + "'");
  // The viewer's own profile and readers; each reader's data up to an error in the file is drawn,
  // as the viewer shows it.
  const maps::Terrain id = terrain == "nttr" ? maps::Terrain::Nttr : maps::Terrain::Caucasus;
  const maps::TerrainProfile& profile = maps::ProfileOf(id);
  maps::TerrainData data = maps::NewTerrainData(id);
  auto plain = [&](std::string_view name) {
    return maps::UnscrambleMapFile(folder / name, maps::BuildShift());
  };

  const double zoom = options.zoom;
  // The default centre depends on the terrain's offset and the fixed 813 x 590 view, not on the
  // requested picture size. With offsetX = 100 it is -100 + 406.5 = 306.5.
  const double cx = options.centreX.value_or(-static_cast<double>(data.offsetX) + 813.0 / 2);
  const double cy = options.centreY.value_or(-static_cast<double>(data.offsetY) + 590.0 / 2);
  const double w = options.width, h = options.height;
  // North is up on the map but pixel rows count downwards, hence the subtraction for y. At zoom 2
  // in an 813 x 590 picture, a point 10 km east and 10 km north of the centre lands at (426.5,
  // 275).
  auto toPixel = [&](double x, double y) {
    return QPointF((x - cx) * zoom + w / 2, h / 2 - (y - cy) * zoom);
  };

  QImage image(options.width, options.height, QImage::Format_RGB32);
  const maps::Rgb8 background = data.background.value_or(profile.loadBackground);
  image.fill(QColor(background.r, background.g, background.b));
  QPainter painter(&image);

  // Areas, the lower depths first, as the viewer's depth test would stack them.
  maps::ReadPolygons(plain(maps::kPolygonFileName), data);
  // Pointers into data.areas, sorted without moving the layers themselves; they hold only while
  // that container is unchanged, so they are used up before the next reader runs.
  std::vector<const maps::AreaLayerData*> layers;
  for (const maps::AreaLayerData& area : data.areas) layers.push_back(&area);
  // The stable sort leaves layers of equal depth in their order in data.areas.
  std::stable_sort(layers.begin(), layers.end(),
                   [](const auto* a, const auto* b) { return a->depth < b->depth; });
  painter.setPen(Qt::NoPen);
  for (const maps::AreaLayerData* area : layers) {
    painter.setBrush(ToQColor(area->colour.value_or(maps::Colour{})));
    // Four corners in a row form one quad; an incomplete group at the end is skipped, so 10
    // corners give two quads.
    for (std::size_t i = 0; i + 3 < area->corners.size(); i += 4) {
      QPolygonF quad;
      for (std::size_t k = 0; k < 4; ++k) quad << toPixel(area->corners[i + k].x, area->corners[i + k].y);
      painter.drawPolygon(quad);
    }
  }

  // Switched on only after the areas, because smoothed edges between adjoining quads would let the
  // background show through as thin seams.
  painter.setRenderHint(QPainter::Antialiasing, true);
  maps::ReadPolylines(plain(maps::kPolylineFileName), data);
  for (const maps::PolylineData& line : data.polylines) {
    QPen pen(ToQColor(line.colour));
    // Line widths are in pixels and do not grow with the zoom, unlike the label sizes below.
    pen.setWidthF(std::max(0.5, line.width));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    QPolygonF path;
    for (const maps::MapPoint& node : line.nodes) path << toPixel(node.x, node.y);
    painter.drawPolyline(path);
  }

  // Markers: the runway bar of the icon, turned by "u" (counter-clockwise on the map).
  maps::MarkerData markers;
  maps::ReadMarkers(base::ReadWholeFile(folder / maps::kMarkerFileName), markers);
  for (const maps::MarkerData::Marker& marker : markers.markers) {
    if (!marker.x || !marker.y) continue;
    // save() and restore() keep this marker's shift and turn from adding to those of the next.
    painter.save();
    painter.translate(toPixel(*marker.x, *marker.y));
    // QPainter turns clockwise for positive angles, so the sign is reversed.
    painter.rotate(-marker.rotation);
    painter.setPen(QPen(QColor(0, 255, 255), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(0, 0), 7.0, 7.0);
    painter.setPen(QPen(Qt::black, 3));
    painter.drawLine(QPointF(0, -11), QPointF(0, 11));
    painter.restore();
  }

  maps::ReadLabels(plain(maps::kLabelFileName), data);
  const std::uint8_t language = options.russian ? 1 : 0;
  QString family = QFont().family();
  const int fontId = QFontDatabase::addApplicationFont("/usr/share/wine/fonts/tahoma.ttf");
  // Without that font file the id is -1 and the application's default family stays.
  if (fontId >= 0) family = QFontDatabase::applicationFontFamilies(fontId).value(0, family);
  for (const maps::LabelData& label : data.labels) {
    if (label.read != maps::LabelRead::Text || !maps::VisibleUnder(data, label, language)) continue;
    const maps::LabelStyle* style = maps::StyleUnder(data, label, language);
    const double sizeFactor = style ? style->scaleFactor : 1;
    QFont font(family);
    // The + 0.5 rounds to the nearest pixel: 11 * 1.5 = 16.5 becomes 17. The minimum of 1 is
    // needed because Qt does not accept a pixel size of 0.
    font.setPixelSize(
        std::max(1, static_cast<int>(11 * label.size * data.labelScale * sizeFactor * zoom + 0.5)));
    painter.setFont(font);
    painter.setPen(style ? ToQColor(style->colour) : QColor(Qt::white));
    const QPointF at = toPixel(label.position.x, label.position.y);
    const QString text = QString::fromUtf16(label.text.data(), static_cast<qsizetype>(label.text.size()));
    // The box reaches 100 pixels above and below the point, so the text starts at the point and is
    // centred on its height.
    painter.drawText(QRectF(at.x(), at.y() - 100, 2000, 200), Qt::AlignLeft | Qt::AlignVCenter, text);
  }
  // The painter must let go of the image before it is saved.
  painter.end();
  if (!image.save(QString::fromStdString(base::PathText(png)), "PNG")) {
    throw std::runtime_error("cannot write " + base::PathText(png));
  }
}

}  // namespace vostrell::mapc
