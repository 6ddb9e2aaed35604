// Russian place names the map font can draw: its glyphs end at "я" (U+044F), so "ё" is written
// "е" as Russian print commonly does, and a place with no usable Russian name gets a Cyrillic
// spelling of its Latin name, so that no Russian label falls back to Latin letters.
#pragma once

#include <string>
#include <string_view>

namespace vostrell::mapc {

// The text with "ё" written "е" and "Ё" written "Е"; everything else stays.
std::u16string WithoutYo(std::u16string_view text);

// Whether the text is a Russian label the font draws: at least one Cyrillic letter, and nothing
// but the Cyrillic letters А..я (U+0410..U+044F) and ASCII characters other than letters.
bool IsDrawableCyrillic(std::u16string_view text);

// How a Latin place name is spelt.
enum class LatinSpelling {
  // English romanisations of Russian, Georgian, Armenian and many Azerbaijani names: sh, ch, zh,
  // kh, ts, gh and shch are one sound each; y after a consonant softens it (Gyumri, Budyonnovsk);
  // c is к, j is дж, x is х.
  Romanised,
  // Turkish and Azerbaijani alphabets: ş, ç, ğ, ı, ö, ü, ə; c is дж, j is ж, q is г, x is х;
  // y is always a consonant (Konya: Конья).
  Turkic,
};

// Turkic for places in Turkey (GeoNames spells them in Turkish) and for names with a letter of
// the Turkish or Azerbaijani alphabet; Azerbaijani names without one are mostly romanisations
// (Shamkhor, Yevlakh).
LatinSpelling SpellingOf(std::string_view countryCode, std::u16string_view name);

// A Cyrillic spelling of a place name in Latin letters. The result holds only the Cyrillic
// letters А..я and ASCII characters other than letters: Cyrillic letters of the input stay (ё as
// е), spaces, digits and punctuation stay, apostrophes (ejective marks of Georgian romanisations)
// and unknown characters are left out.
std::u16string TransliterateToCyrillic(std::u16string_view name, LatinSpelling spelling);

}  // namespace vostrell::mapc
