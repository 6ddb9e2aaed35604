#include "russian_names.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace vostrell::mapc {
namespace {

constexpr char16_t kCyrillicUpperFirst = u'А';  // U+0410
constexpr char16_t kCyrillicLowerFirst = u'а';  // U+0430
constexpr char16_t kCyrillicLowerLast = u'я';   // U+044F, the last glyph of the map font

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsBasicCyrillic(char16_t c) { return c >= kCyrillicUpperFirst && c <= kCyrillicLowerLast; }

// One character of a name: a Latin letter reduced to its lower-case key (ASCII a..z or one of
// ç ş ğ ı ö ü ə ž), or a character that goes to the output as it is.
struct Token {
  char16_t key = 0;
  bool upper = false;
  bool latin = false;
};

// Accented Latin letters by code range: the key they read as and which codes are capitals.
enum class Capitals { Even, Odd, All, None };
struct LatinRange {
  char16_t first, last, key;
  Capitals capitals;
};
constexpr LatinRange kLatinRanges[] = {
    {0x00C0, 0x00C5, u'a', Capitals::All},  {0x00C7, 0x00C7, u'ç', Capitals::All},
    {0x00C8, 0x00CB, u'e', Capitals::All},  {0x00CC, 0x00CF, u'i', Capitals::All},
    {0x00D1, 0x00D1, u'n', Capitals::All},  {0x00D2, 0x00D5, u'o', Capitals::All},
    {0x00D6, 0x00D6, u'ö', Capitals::All},  {0x00D8, 0x00D8, u'o', Capitals::All},
    {0x00D9, 0x00DB, u'u', Capitals::All},  {0x00DC, 0x00DC, u'ü', Capitals::All},
    {0x00DD, 0x00DD, u'y', Capitals::All},  {0x00E0, 0x00E5, u'a', Capitals::None},
    {0x00E7, 0x00E7, u'ç', Capitals::None}, {0x00E8, 0x00EB, u'e', Capitals::None},
    {0x00EC, 0x00EF, u'i', Capitals::None}, {0x00F1, 0x00F1, u'n', Capitals::None},
    {0x00F2, 0x00F5, u'o', Capitals::None}, {0x00F6, 0x00F6, u'ö', Capitals::None},
    {0x00F8, 0x00F8, u'o', Capitals::None}, {0x00F9, 0x00FB, u'u', Capitals::None},
    {0x00FC, 0x00FC, u'ü', Capitals::None}, {0x00FD, 0x00FD, u'y', Capitals::None},
    {0x00FF, 0x00FF, u'y', Capitals::None}, {0x0100, 0x0105, u'a', Capitals::Even},
    {0x0106, 0x010D, u'ç', Capitals::Even}, {0x010E, 0x0111, u'd', Capitals::Even},
    {0x0112, 0x011B, u'e', Capitals::Even}, {0x011C, 0x011D, u'g', Capitals::Even},
    {0x011E, 0x011F, u'ğ', Capitals::Even}, {0x0120, 0x0123, u'g', Capitals::Even},
    {0x0124, 0x0127, u'h', Capitals::Even}, {0x0128, 0x012F, u'i', Capitals::Even},
    {0x0130, 0x0130, u'i', Capitals::All},  {0x0131, 0x0131, u'ı', Capitals::None},
    {0x0136, 0x0137, u'k', Capitals::Even}, {0x0139, 0x0142, u'l', Capitals::Odd},
    {0x0143, 0x0148, u'n', Capitals::Odd},  {0x014C, 0x0151, u'o', Capitals::Even},
    {0x0154, 0x0159, u'r', Capitals::Even}, {0x015A, 0x0161, u'ş', Capitals::Even},
    {0x0162, 0x0167, u't', Capitals::Even}, {0x0168, 0x0173, u'u', Capitals::Even},
    {0x0174, 0x0175, u'w', Capitals::Even}, {0x0176, 0x0177, u'y', Capitals::Even},
    {0x0178, 0x0178, u'y', Capitals::All},  {0x0179, 0x017E, u'ž', Capitals::Odd},
    {0x018F, 0x018F, u'ə', Capitals::All},  {0x0259, 0x0259, u'ə', Capitals::None},
};

// Letters of the Turkish and Azerbaijani alphabets that English romanisations do not use.
bool IsTurkicLetter(char16_t c) {
  constexpr std::u16string_view kLetters = u"çÇşŞğĞıİöÖüÜəƏ";
  return kLetters.find(c) != std::u16string_view::npos;
}

std::optional<Token> LatinToken(char16_t c) {
  if (c >= u'a' && c <= u'z') return Token{c, false, true};
  if (c >= u'A' && c <= u'Z') return Token{static_cast<char16_t>(c - u'A' + u'a'), true, true};
  for (const LatinRange& r : kLatinRanges) {
    if (c < r.first || c > r.last) continue;
    const bool upper = r.capitals == Capitals::All || (r.capitals == Capitals::Even && c % 2 == 0) ||
                       (r.capitals == Capitals::Odd && c % 2 == 1);
    return Token{r.key, upper, true};
  }
  return std::nullopt;
}

// A character other than a Latin letter as it goes to the output, or nothing when it is left out.
std::optional<char16_t> OtherCharacter(char16_t c) {
  if (c == u'ё') return u'е';
  if (c == u'Ё') return u'Е';
  if (IsBasicCyrillic(c)) return c;
  // Letters of other Cyrillic alphabets that have a Russian counterpart.
  constexpr std::u16string_view kOther = u"іІїЇєЄґҐўЎ";
  constexpr std::u16string_view kRussian = u"иИиИеЕгГуУ";
  if (const auto at = kOther.find(c); at != std::u16string_view::npos) return kRussian[at];
  if (c == u'\'' || c == u'`') return std::nullopt;  // apostrophes: ejective marks, not sounds
  if (c >= 0x20 && c < 0x7F) return c;
  if (c == 0x00A0) return u' ';
  if (c >= 0x2010 && c <= 0x2015) return u'-';
  return std::nullopt;
}

enum class Before { WordStart, Vowel, Consonant };

// y counts as a vowel: after it (Ayaş) no soft sign or softening applies.
bool IsLatinVowelKey(char16_t k) {
  return std::u16string_view(u"aeiouyıöüə").find(k) != std::u16string_view::npos;
}

Before ClassOf(const Token* previous) {
  if (!previous) return Before::WordStart;
  if (previous->latin) return IsLatinVowelKey(previous->key) ? Before::Vowel : Before::Consonant;
  if (!IsBasicCyrillic(previous->key)) return Before::WordStart;
  constexpr std::u16string_view kVowels = u"аеиоуыэюяАЕИОУЫЭЮЯ";
  return kVowels.find(previous->key) != std::u16string_view::npos ? Before::Vowel : Before::Consonant;
}

struct Rule {
  std::u16string_view cyrillic;  // lower case
  std::size_t length;            // Latin letters read
};

class Transliterator {
 public:
  Transliterator(std::u16string_view name, LatinSpelling spelling)
      : turkic_(spelling == LatinSpelling::Turkic) {
    for (const char16_t c : name) {
      if (const auto t = LatinToken(c)) {
        tokens_.push_back(*t);
      } else if (const auto o = OtherCharacter(c)) {
        tokens_.push_back({*o, false, false});
      }
    }
  }

  std::u16string Run() const {
    std::u16string out;
    for (std::size_t i = 0; i < tokens_.size();) {
      const Token& t = tokens_[i];
      if (!t.latin) {
        out += t.key;
        ++i;
        continue;
      }
      const Rule rule = RuleAt(i);
      // A capital starts a capitalised word; next to another capital the word is all capitals.
      const bool neighbourUpper = (i + 1 < tokens_.size() && tokens_[i + 1].latin && tokens_[i + 1].upper) ||
                                  (i > 0 && tokens_[i - 1].latin && tokens_[i - 1].upper);
      for (std::size_t k = 0; k < rule.cyrillic.size(); ++k) {
        const char16_t c = rule.cyrillic[k];
        const bool upper = t.upper && (k == 0 || neighbourUpper);
        out += upper ? static_cast<char16_t>(c - kCyrillicLowerFirst + kCyrillicUpperFirst) : c;
      }
      i += rule.length;
    }
    return out;
  }

 private:
  // Whether the Latin letters from `i` on read `keys`.
  bool At(std::size_t i, std::u16string_view keys) const {
    if (i + keys.size() > tokens_.size()) return false;
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (!tokens_[i + k].latin || tokens_[i + k].key != keys[k]) return false;
    }
    return true;
  }

  Rule RuleAt(std::size_t i) const {
    if (!turkic_) {
      if (At(i, u"shch")) return {u"щ", 4};
      static constexpr std::pair<std::u16string_view, std::u16string_view> kDigraphs[] = {
          {u"sh", u"ш"}, {u"ch", u"ч"}, {u"zh", u"ж"}, {u"kh", u"х"}, {u"ts", u"ц"}, {u"gh", u"г"}};
      for (const auto& [latin, cyrillic] : kDigraphs) {
        if (At(i, latin)) return {cyrillic, 2};
      }
    }
    const Before before = ClassOf(i == 0 ? nullptr : &tokens_[i - 1]);
    const bool afterConsonant = before == Before::Consonant;
    switch (tokens_[i].key) {
      case u'y':
        if (turkic_) {
          // Turkic y is always a consonant: after another one a soft sign keeps it a sound of its
          // own (Konya: Конья, Ünye: Юнье).
          if (At(i, u"ya")) return {afterConsonant ? u"ья" : u"я", 2};
          if (At(i, u"yu") || At(i, u"yü")) return {afterConsonant ? u"ью" : u"ю", 2};
          if (At(i, u"yo")) return {afterConsonant ? u"ьо" : u"йо", 2};
          if (At(i, u"ye")) return {afterConsonant ? u"ье" : before == Before::Vowel ? u"йе" : u"е", 2};
          return {u"й", 1};
        }
        // In romanisations y after a consonant softens it (Gyumri: Гюмри) and "yo" is ё, written е
        // after a consonant (Budyonnovsk: Буденновск) and йо elsewhere (Yoshkar-Ola: Йошкар-Ола).
        if (At(i, u"ya")) return {u"я", 2};
        if (At(i, u"yu") || At(i, u"yü")) return {u"ю", 2};
        if (At(i, u"yo")) return {afterConsonant ? u"е" : u"йо", 2};
        if (At(i, u"ye")) return {u"е", 2};  // Georgiyevsk: Георгиевск
        return {afterConsonant ? u"ы" : u"й", 1};
      case u'e':
      case u'ö':  // ё after a consonant, written е
        return {afterConsonant ? u"е" : u"э", 1};
      case u'a': return {u"а", 1};
      case u'b': return {u"б", 1};
      case u'c': return {turkic_ ? u"дж" : u"к", 1};
      case u'ç': return {u"ч", 1};
      case u'd': return {u"д", 1};
      case u'f': return {u"ф", 1};
      case u'g': return {u"г", 1};
      case u'ğ': return {u"г", 1};
      case u'h': return {u"х", 1};
      case u'i': return {u"и", 1};
      case u'ı': return {u"ы", 1};
      case u'j': return {turkic_ ? u"ж" : u"дж", 1};
      case u'k': return {u"к", 1};
      case u'l': return {u"л", 1};
      case u'm': return {u"м", 1};
      case u'n': return {u"н", 1};
      case u'o': return {u"о", 1};
      case u'p': return {u"п", 1};
      case u'q': return {turkic_ ? u"г" : u"к", 1};  // Azerbaijani q (Qazax: Газах)
      case u'r': return {u"р", 1};
      case u's': return {u"с", 1};
      case u'ş': return {u"ш", 1};
      case u't': return {u"т", 1};
      case u'u': return {u"у", 1};
      case u'ü': return {u"ю", 1};
      case u'v': return {u"в", 1};
      case u'w': return {u"в", 1};
      case u'x': return {u"х", 1};  // the romanisations write х as kh: an x is Azerbaijani (Xankandi)
      case u'z': return {u"з", 1};
      case u'ž': return {u"ж", 1};
      case u'ə': return {u"а", 1};
      default: return {u"", 1};
    }
  }

  std::vector<Token> tokens_;
  bool turkic_ = false;
};

}  // namespace

std::u16string WithoutYo(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c == u'ё') c = u'е';
    if (c == u'Ё') c = u'Е';
  }
  return out;
}

bool IsDrawableCyrillic(std::u16string_view text) {
  const bool onlyCyrillicAndAscii = std::all_of(text.begin(), text.end(), [](char16_t c) {
    return IsBasicCyrillic(c) || (c >= 0x20 && c < 0x7F && !IsAsciiLetter(c));
  });
  return onlyCyrillicAndAscii && std::any_of(text.begin(), text.end(), IsBasicCyrillic);
}

LatinSpelling SpellingOf(std::string_view countryCode, std::u16string_view name) {
  if (countryCode == "TR") return LatinSpelling::Turkic;
  const bool turkicLetter = std::any_of(name.begin(), name.end(), IsTurkicLetter);
  return turkicLetter ? LatinSpelling::Turkic : LatinSpelling::Romanised;
}

std::u16string TransliterateToCyrillic(std::u16string_view name, LatinSpelling spelling) {
  return Transliterator(name, spelling).Run();
}

}  // namespace vostrell::mapc
