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
#include <map>
#include <stdexcept>
#include <vector>

#include "base/atomic_file.h"
#include "base/ini_file.h"
#include "base/numbers.h"
#include "base/path_text.h"
#include "maps/map_format.h"

namespace vostrell::mapc {
namespace {

struct AreaStyle {
  QColor colour;
  double depth;
};
struct LineStyle {
  QColor colour;
  double widthFactor;
};
struct LabelStyle {
  QColor colour;
  double sizeFactor;
  int language;  // -1 both, 0 English, 1 Russian
};

struct Profile {
  double offsetX, offsetY;
  QColor background;
  std::map<int, AreaStyle> areas;
  std::map<int, LineStyle> lines;
  LineStyle otherLine;
  double labelScale;
  std::map<int, LabelStyle> labels;
};

QColor Rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

// The viewer's terrain profiles and kind tables.
Profile Caucasus() {
  Profile p;
  p.offsetX = -155;
  p.offsetY = 465;
  p.background = QColor(17, 136, 255);
  p.areas = {{1, {Rgb(0.137255, 0.556863, 0.137255), 0.005}},
             {2, {Rgb(1, 0.3, 0.1529), 0.01}},
             {3, {Rgb(1, 1, 1), 0.015}}};
  p.lines = {{0, {Rgb(0, 0.42, 0.81), 0.1}},          {4, {Rgb(1, 1, 1), 0.05}},
             {9, {Rgb(0.5, 0.3098, 0.2039), 0.1}},    {10, {Rgb(0.047, 0.047, 0.047), 0.1}},
             {11, {Rgb(0.9294, 0.949, 0.0431), 0.1}}, {12, {Rgb(1, 0, 0), 0.2}}};
  p.otherLine = {Rgb(1, 1, 1), 0.1};
  p.labelScale = 0.1;
  p.labels = {{0, {Rgb(0, 0, 1), 1, 0}},
              {1, {Rgb(0, 0, 1), 1, 1}},
              {3, {Rgb(1, 1, 1), 1, 0}},
              {2, {Rgb(1, 1, 1), 1, 1}}};
  return p;
}

Profile Nttr() {
  Profile p;
  p.offsetX = 450;
  p.offsetY = 640;
  p.background = QColor(198, 158, 96);
  p.areas = {{11, {Rgb(0.8588, 0.6156, 0.2745), 0.001}},
             {8, {Rgb(0.066, 0.5333, 1), 0.0011}},
             {1, {Rgb(0.58, 0.5647, 0.5176), 0.0012}},
             {2, {Rgb(0, 0, 0), 0.0013}},
             {3, {Rgb(0.3529, 0.345, 0.2941), 0.014}}};
  p.lines = {
      {0, {Rgb(0, 0, 0), 0.05}},       {5, {Rgb(1, 1, 1), 0.05}}, {6, {Rgb(0.6235, 0.1529, 0.0862), 0.05}},
      {7, {Rgb(0, 0.63, 0.909), 0.1}}, {9, {Rgb(0, 0, 0), 0.08}}, {10, {Rgb(0.2647, 0.2647, 0.2647), 0.05}}};
  p.otherLine = {Rgb(1, 1, 1), 0.1};
  p.labelScale = 0.13;
  p.labels = {{0, {Rgb(0, 0, 0), 1, -1}}, {1, {Rgb(1, 1, 1), 1, -1}}, {2, {Rgb(0, 0, 1), 2.2, -1}}};
  return p;
}

std::string ReadPlain(const std::filesystem::path& file) {
  std::string bytes = base::ReadWholeFile(file);
  maps::UnscrambleBytes(bytes, maps::BuildShift());
  return bytes;
}

}  // namespace

void RenderPreview(const std::filesystem::path& folder, const std::filesystem::path& png,
                   const PreviewOptions& options) {
  std::string terrain = options.terrain;
  if (terrain.empty()) {
    std::string name = base::PathText(folder.filename());
    if (name.empty()) name = base::PathText(folder.parent_path().filename());
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    terrain = name.find("nttr") != std::string::npos ? "nttr" : "caucasus";
  }
  if (terrain != "caucasus" && terrain != "nttr")
    throw std::runtime_error("unknown terrain '" + terrain + "'");
  const Profile profile = terrain == "nttr" ? Nttr() : Caucasus();

  const double zoom = options.zoom;
  const double cx = options.centreX.value_or(-profile.offsetX + 813.0 / 2);
  const double cy = options.centreY.value_or(-profile.offsetY + 590.0 / 2);
  const double w = options.width, h = options.height;
  auto toPixel = [&](double x, double y) {
    return QPointF((x - cx) * zoom + w / 2, h / 2 - (y - cy) * zoom);
  };

  QImage image(options.width, options.height, QImage::Format_RGB32);
  image.fill(profile.background);
  QPainter painter(&image);

  // Areas, the lower depths first, as the viewer's depth test would stack them.
  const auto polygons = maps::DecodePolygonRecords(ReadPlain(folder / "allpolygons.dat"));
  std::vector<std::pair<double, std::size_t>> order;
  for (std::size_t i = 0; i + 3 < polygons.size(); i += 4) {
    const auto it = profile.areas.find(static_cast<int>(polygons[i].kind));
    if (it != profile.areas.end()) order.emplace_back(it->second.depth, i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  painter.setPen(Qt::NoPen);
  for (const auto& [depth, i] : order) {
    painter.setBrush(profile.areas.at(static_cast<int>(polygons[i].kind)).colour);
    QPolygonF quad;
    for (std::size_t k = 0; k < 4; ++k) quad << toPixel(polygons[i + k].x, polygons[i + k].y);
    painter.drawPolygon(quad);
  }

  painter.setRenderHint(QPainter::Antialiasing, true);
  const auto lines = maps::DecodePolylineRecords(ReadPlain(folder / "allpolylines.dat"));
  for (std::size_t i = 0; i < lines.size();) {
    const auto count = static_cast<long long>(lines[i].count);
    if (count <= 0) {
      ++i;
      continue;
    }
    const auto it = profile.lines.find(static_cast<int>(lines[i].kind));
    const LineStyle& style = it == profile.lines.end() ? profile.otherLine : it->second;
    QPen pen(style.colour);
    pen.setWidthF(std::max(0.5, lines[i].width * style.widthFactor));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    QPolygonF path;
    for (long long k = 0; k < count && i < lines.size(); ++k, ++i) path << toPixel(lines[i].x, lines[i].y);
    painter.drawPolyline(path);
  }

  // Markers: the runway bar of the icon, turned by "u" (counter-clockwise on the map).
  const auto ini = base::IniFile::Parse(base::ReadWholeFile(folder / "AFB.ini"));
  const int markers = ini.GetInt("SETUP", "N", 0);
  for (int k = 0; k < markers; ++k) {
    const std::string section = std::to_string(1001 + k);
    const auto x = base::ParseDouble(ini.GetString(section, "x", "0"));
    const auto y = base::ParseDouble(ini.GetString(section, "y", "0"));
    if (!x || !y) continue;
    const int u = ini.GetInt(section, "u", 0);
    painter.save();
    painter.translate(toPixel(*x, *y));
    painter.rotate(-u);
    painter.setPen(QPen(QColor(0, 255, 255), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(0, 0), 7.0, 7.0);
    painter.setPen(QPen(Qt::black, 3));
    painter.drawLine(QPointF(0, -11), QPointF(0, 11));
    painter.restore();
  }

  const auto labels = maps::DecodeLabelRecords(ReadPlain(folder / "alllabels.dat"));
  QString family = QFont().family();
  const int fontId = QFontDatabase::addApplicationFont("/usr/share/wine/fonts/tahoma.ttf");
  if (fontId >= 0) family = QFontDatabase::applicationFontFamilies(fontId).value(0, family);
  for (const auto& l : labels) {
    const auto it = profile.labels.find(static_cast<int>(l.kind));
    const LabelStyle style = it == profile.labels.end() ? LabelStyle{Qt::white, 1, -1} : it->second;
    if (style.language >= 0 && style.language != (options.russian ? 1 : 0)) continue;
    QFont font(family);
    font.setPixelSize(
        std::max(1, static_cast<int>(11 * l.size * profile.labelScale * style.sizeFactor * zoom + 0.5)));
    painter.setFont(font);
    painter.setPen(style.colour);
    const QPointF at = toPixel(l.x, l.y);
    const QString text = QString::fromUtf16(l.text.data(), static_cast<qsizetype>(l.text.size()));
    painter.drawText(QRectF(at.x(), at.y() - 100, 2000, 200), Qt::AlignLeft | Qt::AlignVCenter, text);
  }
  painter.end();
  if (!image.save(QString::fromStdString(base::PathText(png)), "PNG")) {
    throw std::runtime_error("cannot write " + base::PathText(png));
  }
}

}  // namespace vostrell::mapc
