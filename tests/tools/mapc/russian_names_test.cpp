// Russian label texts: ё written е, Cyrillic the map font draws, Latin names spelt in Cyrillic.
#include <gtest/gtest.h>

#include <string>

#include "base/text_encoding.h"
#include "russian_names.h"

namespace vostrell::mapc {
namespace {

namespace fs = std::filesystem;

TEST(RussianNames, YoIsWrittenAsYe) {
  struct Case {
    std::u16string text, expected;
  } cases[] = {
      {u"Будённовск", u"Буденновск"},
      {u"Кущёвская", u"Кущевская"},
      {u"Ёлкино", u"Елкино"},
      {u"ЁЖИКИ-ЁЛКИ", u"ЕЖИКИ-ЕЛКИ"},
      {u"Сочи", u"Сочи"},
      {u"Sochi ё", u"Sochi е"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::Utf16ToUtf8(c.text));
    EXPECT_EQ(base::Utf16ToUtf8(WithoutYo(c.text)), base::Utf16ToUtf8(c.expected));
  }
}

TEST(RussianNames, DrawableCyrillicHasNoLatinLetterAndNothingBeyondTheFont) {
  struct Case {
    std::u16string text;
    bool expected;
  } cases[] = {
      {u"Сочи", true},
      {u"Ростов-на-Дону", true},
      {u"Минеральные Воды 2", true},
      {u"Старый Малгобек (пос.)", true},
      {u"Sochi", false},
      {u"Сочи (Sochi)", false},
      {u"Будённовск", false},  // ё lies beyond я, the font's last glyph
      {u"ГӀалгӀай", false},    // palochka
      {u"Çayeli", false},
      {u"Сочи\u00A02", false},  // no-break space: not ASCII
      {u"- 2", false},          // no Cyrillic letter
      {u"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDrawableCyrillic(c.text), c.expected) << base::Utf16ToUtf8(c.text);
}

TEST(RussianNames, TurkishPlacesAndNamesWithTurkicLettersAreReadAsTurkic) {
  struct Case {
    const char* country;
    std::u16string name;
    LatinSpelling expected;
  } cases[] = {
      {"TR", u"Alaca", LatinSpelling::Turkic},     {"TR", u"Çayeli", LatinSpelling::Turkic},
      {"AZ", u"Ağdam", LatinSpelling::Turkic},     {"AZ", u"Shamkhor", LatinSpelling::Romanised},
      {"GE", u"Batumi", LatinSpelling::Romanised}, {"RU", u"Budyonnovsk", LatinSpelling::Romanised},
      {"GE", u"Gəncə", LatinSpelling::Turkic},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpellingOf(c.country, c.name), c.expected) << c.country << " " << base::Utf16ToUtf8(c.name);
  }
}

TEST(RussianNames, LatinNamesAreSpeltInCyrillic) {
  constexpr LatinSpelling kTurkic = LatinSpelling::Turkic;
  constexpr LatinSpelling kRomanised = LatinSpelling::Romanised;
  struct Case {
    std::u16string name;
    LatinSpelling spelling;
    std::u16string expected;
  } cases[] = {
      // Turkish and Azerbaijani letters.
      {u"Beşikdüzü", kTurkic, u"Бешикдюзю"},
      {u"Çayeli", kTurkic, u"Чайели"},  // y before e after a vowel: йе
      {u"Alaca", kTurkic, u"Аладжа"},   // c
      {u"Pasinler", kTurkic, u"Пасинлер"},
      {u"Iğdır", kTurkic, u"Игдыр"},
      {u"İsmayıllı", kTurkic, u"Исмайыллы"},
      {u"Vezirköprü", kTurkic, u"Везиркепрю"},  // ö after a consonant: ё, written е
      {u"Ödemiş", kTurkic, u"Эдемиш"},
      {u"Erzurum", kTurkic, u"Эрзурум"},   // e at the start: э
      {u"Kocaeli", kTurkic, u"Коджаэли"},  // e after a vowel: э
      {u"Konya", kTurkic, u"Конья"},       // y after a consonant: soft sign
      {u"Ünye", kTurkic, u"Юнье"},
      {u"Yenice", kTurkic, u"Енидже"},
      {u"Yozgat", kTurkic, u"Йозгат"},
      {u"Göyçay", kTurkic, u"Гейчай"},
      {u"Cəlilabad", kTurkic, u"Джалилабад"},  // ə
      {u"Zaqatala", kTurkic, u"Загатала"},     // Azerbaijani q
      {u"Xaçmaz", kTurkic, u"Хачмаз"},
      {u"Akhisar", kTurkic, u"Акхисар"},  // no English digraphs in Turkish
      {u"ŞEBİNKARAHİSAR", kTurkic, u"ШЕБИНКАРАХИСАР"},
      {u"Şebin Karahisar", kTurkic, u"Шебин Карахисар"},
      // English romanisations.
      {u"Tovuz", kRomanised, u"Товуз"},
      {u"Budyonnovsk", kRomanised, u"Буденновск"},  // yo after a consonant: ё, written е
      {u"Timashyovsk", kRomanised, u"Тимашевск"},
      {u"Kushchyovskaya", kRomanised, u"Кущевская"},  // shch, ya
      {u"Zheleznovodsk", kRomanised, u"Железноводск"},
      {u"Akhaltsikhe", kRomanised, u"Ахалцихе"},     // kh, ts
      {u"Vagharshapat", kRomanised, u"Вагаршапат"},  // gh
      {u"Nakhchivan", kRomanised, u"Нахчиван"},      // ch
      {u"Yerevan", kRomanised, u"Ереван"},
      {u"Georgiyevsk", kRomanised, u"Георгиевск"},
      {u"Yoshkar-Ola", kRomanised, u"Йошкар-Ола"},
      {u"Yuzhno-Sukhokumsk", kRomanised, u"Южно-Сухокумск"},
      {u"Gyumri", kRomanised, u"Гюмри"},
      {u"Groznyy", kRomanised, u"Грозный"},
      {u"Stantsiya Novyy Afon", kRomanised, u"Станция Новый Афон"},
      {u"Jalilabad", kRomanised, u"Джалилабад"},
      {u"Xankandi", kRomanised, u"Ханканди"},
      {u"Ts\u2019khinvali", kRomanised, u"Цхинвали"},  // apostrophes mark ejectives: left out
      {u"Tq'ibuli", kRomanised, u"Ткибули"},
      {u"Pārsābād", kRomanised, u"Парсабад"},  // accents
      {u"Ozurgeti 2", kRomanised, u"Озургети 2"},
      {u"Sukhumi\u2013Gulripshi", kRomanised, u"Сухуми-Гулрипши"},  // en dash
      {u"Batumi\u2122", kRomanised, u"Батуми"},                     // beyond the font: left out
      {u"Ёлки-Sochi", kRomanised, u"Елки-Сочи"},                    // Cyrillic stays, ё written е
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::Utf16ToUtf8(c.name));
    const std::u16string cyrillic = TransliterateToCyrillic(c.name, c.spelling);
    EXPECT_EQ(base::Utf16ToUtf8(cyrillic), base::Utf16ToUtf8(c.expected));
    EXPECT_TRUE(IsDrawableCyrillic(cyrillic));
  }
}

}  // namespace
}  // namespace vostrell::mapc
