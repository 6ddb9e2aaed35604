// The place names of the bundled Caucasus terrain as the program reads them: the committed
// alllabels.dat, unscrambled and parsed by the label reader, and the labels each interface
// language shows. Every Russian label must be Cyrillic that the map font draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "maps/map_format.h"
#include "maps/map_readers.h"
#include "maps/terrain_profile.h"

namespace vostrell::maps {
namespace {

// English and Russian pairs in the committed terrain: a regeneration that loses or gains places
// shows here.
constexpr std::size_t kCaucasusPlaces = 149;

struct ShownLabel {
  std::u16string text;
  double x = 0;
  double y = 0;
};

struct BundledLabels {
  std::vector<ShownLabel> english;  // visible with the English interface, in file order
  std::vector<ShownLabel> russian;  // visible with the Russian interface, in file order
  std::int16_t labelCount = 0;      // the reader's count of two-language labels
};

std::vector<ShownLabel> VisibleLabels(std::uint8_t uiLanguage, std::int16_t& labelCount) {
  TerrainData data = NewTerrainData(Terrain::Caucasus);
  const std::string plain =
      UnscrambleMapFile(TerrainFilePath(Terrain::Caucasus, kLabelFileName,
                                        std::filesystem::path(VOSTRELL_SOURCE_DIR) / "terrain"),
                        BuildShift());
  EXPECT_EQ(ReadLabels(plain, data), std::nullopt);
  labelCount = data.twoLanguageLabelCount;
  std::vector<ShownLabel> shown;
  for (const LabelData& label : data.labels) {
    EXPECT_EQ(label.read, LabelRead::Text);
    if (VisibleUnder(data, label, uiLanguage))
      shown.push_back({label.text, label.position.x, label.position.y});
  }
  return shown;
}

BundledLabels ReadBundledLabels() {
  BundledLabels labels;
  std::int16_t russianCount = 0;
  labels.english = VisibleLabels(0, labels.labelCount);
  labels.russian = VisibleLabels(1, russianCount);
  EXPECT_EQ(russianCount, labels.labelCount);
  return labels;
}

// Cyrillic А..я (the font ends at я, U+044F, so not ё) or an ASCII character other than a letter:
// space, hyphen, digit or punctuation.
bool IsCyrillicOrAsciiNonLetter(char16_t c) {
  const bool cyrillic = c >= u'А' && c <= u'я';
  const bool asciiLetter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  return cyrillic || (c >= 0x20 && c < 0x7F && !asciiLetter);
}

TEST(BundledCaucasusLabels, EveryPlaceHasOneEnglishAndOneRussianLabelAtTheSameSpot) {
  const BundledLabels labels = ReadBundledLabels();
  EXPECT_EQ(labels.labelCount, static_cast<std::int16_t>(2 * kCaucasusPlaces));
  ASSERT_EQ(labels.english.size(), kCaucasusPlaces);
  ASSERT_EQ(labels.russian.size(), kCaucasusPlaces);
  for (std::size_t i = 0; i < kCaucasusPlaces; ++i) {
    SCOPED_TRACE(base::Utf16ToUtf8(labels.english[i].text));
    EXPECT_EQ(labels.english[i].x, labels.russian[i].x);
    EXPECT_EQ(labels.english[i].y, labels.russian[i].y);
  }
}

TEST(BundledCaucasusLabels, EveryRussianLabelIsCyrillicTheFontDraws) {
  const BundledLabels labels = ReadBundledLabels();
  ASSERT_EQ(labels.russian.size(), kCaucasusPlaces);
  for (const ShownLabel& label : labels.russian) {
    const std::u16string& text = label.text;
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), IsCyrillicOrAsciiNonLetter)) << base::Utf16ToUtf8(text);
    EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= u'А' && c <= u'я'; }))
        << base::Utf16ToUtf8(text);
  }
}

// The places whose Russian names hold ё (written е) or that have no Russian name in the data (a
// Cyrillic spelling of their name), and two plain ones.
TEST(BundledCaucasusLabels, PlacesReadWithTheirRussianSpelling) {
  const BundledLabels labels = ReadBundledLabels();
  ASSERT_EQ(labels.english.size(), labels.russian.size());
  struct Case {
    std::u16string english;
    std::u16string russian;
  } cases[] = {
      {u"Budyonnovsk", u"Буденновск"},
      {u"Timashyovsk", u"Тимашевск"},
      {u"Kushchyovskaya", u"Кущевская"},
      {u"Tovuz", u"Товуз"},
      {u"Beşikdüzü", u"Бешикдюзю"},
      {u"Alaca", u"Аладжа"},
      {u"Çayeli", u"Чайели"},
      {u"Pasinler", u"Пасинлер"},
      {u"Sochi", u"Сочи"},
      {u"Tbilisi", u"Тбилиси"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::Utf16ToUtf8(c.english));
    const auto it = std::find_if(labels.english.begin(), labels.english.end(),
                                 [&](const ShownLabel& l) { return l.text == c.english; });
    ASSERT_NE(it, labels.english.end());
    const std::u16string& russian =
        labels.russian[static_cast<std::size_t>(it - labels.english.begin())].text;
    EXPECT_EQ(base::Utf16ToUtf8(russian), base::Utf16ToUtf8(c.russian));
  }
}

}  // namespace
}  // namespace vostrell::maps
