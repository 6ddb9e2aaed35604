// vostrell-iconsheet: draws all 144 icon materials as the map shows them, in the blend and the
// modulate texture mode side by side, into one PNG for reviewing the icon pictures.
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "telemetry/icon_pictures.h"
#include "telemetry/icon_shading.h"
#include "telemetry/material_library.h"

namespace {

using vostrell::telemetry::FindMaterial;
using vostrell::telemetry::IconMaterials;
using vostrell::telemetry::TextureMode;

// Whole-number enlargement: one texel becomes a block of 2 x 2 sheet pixels, with no smoothing
// between neighbours.
constexpr int kScale = 2;
constexpr int kIcon = vostrell::telemetry::kPictureSize * kScale;
constexpr int kTileMargin = 4;
constexpr int kTile = kIcon + 2 * kTileMargin;
constexpr int kCaption = 14;
constexpr int kRowGap = 4;
// Vertical step from one sheet row to the next: the tile, its caption below it, then the gap. The
// sheet height in main relies on the same step.
constexpr int kRowHeight = kTile + kCaption + kRowGap;
constexpr int kLabelWidth = 64;
constexpr int kGroupGap = 8;
constexpr int kGroupWidth = 2 * kTile;  // the icon over sea, then over desert
// The label column plus three groups, one each for own, red and blue; the gap after the last group
// is counted too.
constexpr int kPanelWidth = kLabelWidth + 3 * (kGroupWidth + kGroupGap);
constexpr int kPanelGap = 16;
constexpr int kMargin = 8;
constexpr int kTitleHeight = 22;
constexpr int kHeaderHeight = 16;

const QColor kSea(17, 136, 255);
const QColor kDesert(198, 158, 96);
const QColor kPaper(236, 236, 236);
const QColor kInk(20, 20, 20);

// The materials of one sheet row: a stem's own, red and blue material, or up to three singles.
struct Row {
  QString label;
  std::vector<int> materials;
};

// Walks the material library in threes from index 1 and takes each triple as own, red and blue of
// one stem. The walk ends at the first entry whose name is not its stem plus "0", or when a full
// triple no longer fits. The single materials that follow no such pattern are looked up by name
// and added as two fixed rows.
std::vector<Row> SheetRows() {
  std::vector<Row> rows;
  const auto& lib = IconMaterials();
  for (int own = 1; own + 2 <= vostrell::telemetry::kMaterialCount; own += 3) {
    const auto& m = lib[static_cast<std::size_t>(own)];
    if (m.name != m.stem + "0") break;
    rows.push_back({QString::fromStdString(m.stem), {own, own + 1, own + 2}});
  }
  rows.push_back({"markers", {FindMaterial("airfield"), FindMaterial("dbrm"), FindMaterial("majak2")}});
  rows.push_back({"beacons", {FindMaterial("majak3"), FindMaterial("majak4"), FindMaterial("majak5")}});
  return rows;
}

QRgb ToQRgb(const vostrell::telemetry::Rgba& c) {
  // Adding 0.5 before the cut to int rounds to the nearest step: 0.5 gives 127.5, then 128.
  // Nothing is clamped, so components are expected within 0..1.
  auto byte = [](float v) { return static_cast<int>(v * 255.0f + 0.5f); };
  return qRgb(byte(c.r), byte(c.g), byte(c.b));
}

// One material's picture at heading 0, lit as on the map and alpha-blended over a background.
QImage RenderIcon(int materialIndex, TextureMode mode, const QColor& background) {
  using namespace vostrell::telemetry;
  const IconMaterial& material = IconMaterials()[static_cast<std::size_t>(materialIndex)];
  const IconPicture& picture = PictureOfMaterial(materialIndex);
  const Rgba lit = LitColour(material, kCaucasusLight2Attenuation);
  // The new image starts with undefined pixels; the loops below write each one, since kIcon is
  // kPictureSize times kScale.
  QImage icon(kIcon, kIcon, QImage::Format_RGB32);
  const Rgba under{static_cast<float>(background.redF()), static_cast<float>(background.greenF()),
                   static_cast<float>(background.blueF()), 1};
  for (int y = 0; y < kPictureSize; ++y) {
    for (int x = 0; x < kPictureSize; ++x) {
      const std::uint32_t texel = picture.rgb[static_cast<std::size_t>(y * kPictureSize + x)];
      // The third argument tells whether the texel has the same colour as the picture's first,
      // top-left texel; that comparison is made per picture, not against a fixed colour.
      const Rgba s = ShadeTexel(lit, texel, texel == picture.rgb[0], mode);
      // Plain "over" blending with an opaque background: a red of 1.0 at alpha 0.25 over 0.4 gives
      // 0.25 + 0.3 = 0.55. Alpha 0 leaves the background as it is.
      const Rgba out{s.r * s.a + under.r * (1 - s.a), s.g * s.a + under.g * (1 - s.a),
                     s.b * s.a + under.b * (1 - s.a), 1};
      const QRgb pixel = ToQRgb(out);
      for (int dy = 0; dy < kScale; ++dy) {
        for (int dx = 0; dx < kScale; ++dx) icon.setPixel(x * kScale + dx, y * kScale + dy, pixel);
      }
    }
  }
  return icon;
}

// Draws one texture mode's panel from `left` to the right: title, column headers, then the sheet
// rows downwards. Columns are placed by the same group width and gap that kPanelWidth is summed
// from, so a change there has to keep both in step.
void DrawPanel(QPainter& painter, int left, TextureMode mode, const QString& title) {
  QFont titleFont("DejaVu Sans", 8);
  titleFont.setBold(true);
  painter.setFont(titleFont);
  painter.setPen(kInk);
  painter.drawText(QRect(left, kMargin, kPanelWidth, kTitleHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
  painter.setFont(QFont("DejaVu Sans", 8));
  const int groupsLeft = left + kLabelWidth;
  const std::array<const char*, 3> headers = {"own (0)", "red (1)", "blue (2)"};
  const int headerTop = kMargin + kTitleHeight;
  for (int g = 0; g < 3; ++g) {
    painter.drawText(QRect(groupsLeft + g * (kGroupWidth + kGroupGap), headerTop, kGroupWidth, kHeaderHeight),
                     Qt::AlignCenter, headers[static_cast<std::size_t>(g)]);
  }
  const auto& lib = IconMaterials();
  int top = headerTop + kHeaderHeight;
  for (const Row& row : SheetRows()) {
    painter.drawText(QRect(left, top, kLabelWidth - 4, kTile), Qt::AlignLeft | Qt::AlignVCenter, row.label);
    for (std::size_t g = 0; g < row.materials.size(); ++g) {
      const int groupLeft = groupsLeft + static_cast<int>(g) * (kGroupWidth + kGroupGap);
      const int index = row.materials[g];
      // The icon comes back opaque with the background already mixed in, so the tile must be
      // filled with the very colour passed to RenderIcon; otherwise a visible square would
      // surround the picture.
      for (int t = 0; t < 2; ++t) {
        const QColor& background = t == 0 ? kSea : kDesert;
        const int tileLeft = groupLeft + t * kTile;
        painter.fillRect(tileLeft, top, kTile, kTile, background);
        painter.drawImage(tileLeft + kTileMargin, top + kTileMargin, RenderIcon(index, mode, background));
      }
      const QString caption = QString::fromStdString(lib[static_cast<std::size_t>(index)].name) +
                              QStringLiteral("  #") + QString::number(index);
      painter.drawText(QRect(groupLeft, top + kTile, kGroupWidth, kCaption), Qt::AlignCenter, caption);
    }
    top += kRowHeight;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Qt needs the application object before fonts can be used, so it is created even ahead of the
  // argument check.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: vostrell-iconsheet OUTPUT.png\n");
    return 2;
  }
  const auto& problems = vostrell::telemetry::PictureProblems();
  for (const std::string& problem : problems)
    std::fprintf(stderr, "vostrell-iconsheet: %s\n", problem.c_str());
  // The whole list of picture problems is printed before giving up, and no sheet is written from
  // faulty pictures. Exit code 1 covers this and a failed save; 2 means wrong usage.
  if (!problems.empty()) return 1;

  const int rows = static_cast<int>(SheetRows().size());
  const int width = 2 * kMargin + 2 * kPanelWidth + kPanelGap;
  // Matches where DrawPanel's last row ends, plus the bottom margin; the row count comes from the
  // same SheetRows call the panels use.
  const int height = 2 * kMargin + kTitleHeight + kHeaderHeight + rows * kRowHeight;
  QImage sheet(width, height, QImage::Format_RGB32);
  sheet.fill(kPaper);
  {
    // The painter lives in its own block so that it has finished with the sheet before the image
    // is saved.
    QPainter painter(&sheet);
    DrawPanel(painter, kMargin, TextureMode::Blend,
              "Blend texture mode (the material model as written), light 2 attenuation 0.00001");
    DrawPanel(painter, kMargin + kPanelWidth + kPanelGap, TextureMode::Modulate,
              "Modulate texture mode, light 2 attenuation 0.00001");
  }
  if (!sheet.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "vostrell-iconsheet: cannot write \"%s\"\n", argv[1]);
    return 1;
  }
  return 0;
}
