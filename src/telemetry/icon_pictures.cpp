/*
 * Decodes the compiled-in XPM arrays into RGB texels and resolves each icon material to one of the
 * resulting pictures. The public lookups go through TheLibrary(), which has BuildLibrary() do the
 * whole job on the first call and serves the same result afterwards. BuildLibrary() first runs
 * each source through DecodeXpm(), then matches the materials' stems against the pictures by name.
 * A failure on the way stops nothing: it becomes a message in the problem list, and a blank or
 * "unknown" picture stands in. DecodeXpm() itself shares no state with the library and can be
 * called alone on any set of strings.
 */
#include "telemetry/icon_pictures.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include "telemetry/material_library.h"

namespace vostrell::telemetry {
namespace {

// The pictures are XPM files, which are C arrays: including them compiles the images in, so
// the program needs no picture files next to it at run time.
namespace xpm {
#include "telemetry/icons/airfield.xpm"
#include "telemetry/icons/atechA.xpm"
#include "telemetry/icons/atechB.xpm"
#include "telemetry/icons/atechC.xpm"
#include "telemetry/icons/atechD.xpm"
#include "telemetry/icons/atechE.xpm"
#include "telemetry/icons/atechF.xpm"
#include "telemetry/icons/atechG.xpm"
#include "telemetry/icons/aviaA.xpm"
#include "telemetry/icons/aviaB.xpm"
#include "telemetry/icons/aviaC.xpm"
#include "telemetry/icons/aviaD.xpm"
#include "telemetry/icons/aviaE.xpm"
#include "telemetry/icons/aviaF.xpm"
#include "telemetry/icons/aviaG.xpm"
#include "telemetry/icons/aviaH.xpm"
#include "telemetry/icons/aviaI.xpm"
#include "telemetry/icons/dbrm.xpm"
#include "telemetry/icons/heli.xpm"
#include "telemetry/icons/majak2.xpm"
#include "telemetry/icons/majak3.xpm"
#include "telemetry/icons/majak4.xpm"
#include "telemetry/icons/majak5.xpm"
#include "telemetry/icons/manA.xpm"
#include "telemetry/icons/manB.xpm"
#include "telemetry/icons/manC.xpm"
#include "telemetry/icons/navyA.xpm"
#include "telemetry/icons/navyB.xpm"
#include "telemetry/icons/navyC.xpm"
#include "telemetry/icons/navyD.xpm"
#include "telemetry/icons/navyE.xpm"
#include "telemetry/icons/navyF.xpm"
#include "telemetry/icons/navyG.xpm"
#include "telemetry/icons/navyH.xpm"
#include "telemetry/icons/pnzA.xpm"
#include "telemetry/icons/pnzB.xpm"
#include "telemetry/icons/pnzC.xpm"
#include "telemetry/icons/samA.xpm"
#include "telemetry/icons/samB.xpm"
#include "telemetry/icons/tankA.xpm"
#include "telemetry/icons/tankB.xpm"
#include "telemetry/icons/tankC.xpm"
#include "telemetry/icons/techA.xpm"
#include "telemetry/icons/techB.xpm"
#include "telemetry/icons/techC.xpm"
#include "telemetry/icons/techD.xpm"
#include "telemetry/icons/techE.xpm"
#include "telemetry/icons/techF.xpm"
#include "telemetry/icons/techG.xpm"
#include "telemetry/icons/techH.xpm"
#include "telemetry/icons/techJ.xpm"
#include "telemetry/icons/unknown.xpm"
}  // namespace xpm

// Both members are views: the span takes its length from the XPM array's type, so DecodeXpm() can
// compare the real number of strings with the announced one.
struct PictureSource {
  std::string_view stem;
  std::span<const char* const> strings;
};

// In the order of PictureStems().
const std::array<PictureSource, 52> kSources = {{
    {"airfield", xpm::airfield_xpm}, {"unknown", xpm::unknown_xpm}, {"heli", xpm::heli_xpm},
    {"aviaF", xpm::aviaF_xpm},       {"aviaE", xpm::aviaE_xpm},     {"aviaB", xpm::aviaB_xpm},
    {"aviaH", xpm::aviaH_xpm},       {"aviaA", xpm::aviaA_xpm},     {"aviaI", xpm::aviaI_xpm},
    {"aviaD", xpm::aviaD_xpm},       {"aviaG", xpm::aviaG_xpm},     {"aviaC", xpm::aviaC_xpm},
    {"tankA", xpm::tankA_xpm},       {"atechA", xpm::atechA_xpm},   {"techF", xpm::techF_xpm},
    {"tankB", xpm::tankB_xpm},       {"tankC", xpm::tankC_xpm},     {"atechB", xpm::atechB_xpm},
    {"atechC", xpm::atechC_xpm},     {"atechD", xpm::atechD_xpm},   {"atechE", xpm::atechE_xpm},
    {"atechF", xpm::atechF_xpm},     {"atechG", xpm::atechG_xpm},   {"techA", xpm::techA_xpm},
    {"techB", xpm::techB_xpm},       {"techC", xpm::techC_xpm},     {"techD", xpm::techD_xpm},
    {"techE", xpm::techE_xpm},       {"techG", xpm::techG_xpm},     {"techH", xpm::techH_xpm},
    {"techJ", xpm::techJ_xpm},       {"manA", xpm::manA_xpm},       {"manB", xpm::manB_xpm},
    {"manC", xpm::manC_xpm},         {"navyA", xpm::navyA_xpm},     {"navyB", xpm::navyB_xpm},
    {"navyC", xpm::navyC_xpm},       {"navyD", xpm::navyD_xpm},     {"navyE", xpm::navyE_xpm},
    {"navyF", xpm::navyF_xpm},       {"navyG", xpm::navyG_xpm},     {"navyH", xpm::navyH_xpm},
    {"samA", xpm::samA_xpm},         {"samB", xpm::samB_xpm},       {"pnzA", xpm::pnzA_xpm},
    {"pnzB", xpm::pnzB_xpm},         {"pnzC", xpm::pnzC_xpm},       {"dbrm", xpm::dbrm_xpm},
    {"majak2", xpm::majak2_xpm},     {"majak3", xpm::majak3_xpm},   {"majak4", xpm::majak4_xpm},
    {"majak5", xpm::majak5_xpm},
}};

// The standard 16-colour palette; the icon textures hold 4 bits per texel.
constexpr std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// Generous bounds that keep a corrupt values line from asking for a huge allocation.
constexpr int kMaxXpmEdge = 1024;
constexpr int kMaxXpmColours = 256;
// Together with kMaxXpmEdge this keeps a pixel row at no more than 1024 * 4 = 4096 characters, so
// width * charsPerPixel cannot overflow an int.
constexpr int kMaxCharsPerPixel = 4;

// The value strings of an XPM file begin on line 3, after "/* XPM */" and the declaration.
constexpr int kFirstStringLine = 3;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Cuts the next blank-separated word off the front of `text` and returns it as a view into the
// same characters. An empty result means that only blanks or nothing were left, which the callers'
// loops use as their end condition.
std::string_view NextToken(std::string_view& text) {
  std::size_t begin = 0;
  while (begin < text.size() && IsBlank(text[begin])) ++begin;
  std::size_t end = begin;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  const std::string_view token = text.substr(begin, end - begin);
  text.remove_prefix(end);
  return token;
}

// The whole token must be a number: "32x" stops from_chars before `last` and is rejected.
// from_chars accepts a minus sign, hence the separate test for negative values; zero passes here
// and is left to the caller's range checks.
std::optional<int> ParseCount(std::string_view token) {
  int value = 0;
  const char* last = token.data() + token.size();
  const auto [ptr, ec] = std::from_chars(token.data(), last, value);
  if (token.empty() || ec != std::errc() || ptr != last || value < 0) return std::nullopt;
  return value;
}

// Accepts exactly "#" and six hex digits of either case, so "#FF0000" gives 0xFF0000. Short forms,
// colour names and the XPM word "None" give no value, which means a picture cannot declare a
// transparent colour.
std::optional<std::uint32_t> ParseHexColour(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::uint32_t value = 0;
  const char* last = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data() + 1, last, value, 16);
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return value;
}

// The key is a view into the colour line it came from, so an entry is usable only while the
// decoded strings exist.
struct PaletteEntry {
  std::string_view key;
  std::uint32_t rgb = 0;
};

// Filled by BuildLibrary() and only read after that, through the const reference TheLibrary()
// returns.
struct Library {
  // The braces zero the texels; a picture that fails to decode relies on this, as nothing is
  // written to its rgb later.
  std::array<IconPicture, 52> pictures{};
  std::array<const IconPicture*, kMaterialCount> byMaterial{};
  std::vector<std::string> problems;
};

// A linear search by exact, case-sensitive name; the result points into `library` itself and lives
// as long as it does.
const IconPicture* FindIn(const Library& library, std::string_view stem) {
  for (const auto& picture : library.pictures) {
    if (picture.stem == stem) return &picture;
  }
  return nullptr;
}

Library BuildLibrary() {
  Library library;
  for (std::size_t s = 0; s < kSources.size(); ++s) {
    const PictureSource& source = kSources[s];
    IconPicture& picture = library.pictures[s];
    // Set before decoding, so a picture that fails is still found under its own name and shows
    // blank instead of falling back to "unknown".
    picture.stem = source.stem;
    const std::string fileName = "icons/" + std::string(source.stem) + ".xpm";
    XpmImage image = DecodeXpm(source.strings, fileName);
    // The size is tested only after a successful decode: a failed image is 0 x 0, and the size
    // message would replace the real cause. Passing it also guarantees that the copy below brings
    // exactly 32 * 32 = 1024 texels, the size of the fixed array.
    if (image.error.empty() && (image.width != kPictureSize || image.height != kPictureSize)) {
      image.error = fileName + " line " + std::to_string(kFirstStringLine) + ": the picture is " +
                    std::to_string(image.width) + " x " + std::to_string(image.height) +
                    " pixels, not 32 x 32";
    }
    if (!image.error.empty()) {
      // All texels black: the top-left rule makes the whole icon transparent.
      library.problems.push_back(std::move(image.error));
      continue;
    }
    std::copy(image.rgb.begin(), image.rgb.end(), picture.rgb.begin());
  }
  // Never null, because kSources lists this stem; the materials can only be resolved now that the
  // loop above has named the pictures.
  const IconPicture* unknown = FindIn(library, "unknown");
  const auto& materials = IconMaterials();
  for (int m = 0; m < kMaterialCount; ++m) {
    const IconMaterial& material = materials[static_cast<std::size_t>(m)];
    const IconPicture* picture = FindIn(library, material.stem);
    // With this fallback no entry of byMaterial stays null, so PictureOfMaterial() can dereference
    // it without a test.
    if (picture == nullptr) {
      library.problems.push_back("material " + material.name + " shows stem \"" + material.stem +
                                 "\", which has no picture");
      picture = unknown;
    }
    library.byMaterial[static_cast<std::size_t>(m)] = picture;
  }
  return library;
}

// A function-local static is initialised once, on the first call, even when several threads arrive
// together. References and pointers into it stay valid until the program's static objects are
// destroyed.
const Library& TheLibrary() {
  static const Library library = BuildLibrary();
  return library;
}

}  // namespace

// The strings are read strictly in order: index 0 holds the values, the next `colours` strings the
// palette, the last `height` strings the pixel rows. The result is either a full image with an
// empty error or an empty image with a message, and the first problem found ends the decoding.
XpmImage DecodeXpm(std::span<const char* const> strings, std::string_view fileName) {
  XpmImage image;
  auto fail = [&](std::size_t index, const std::string& what) {
    image = XpmImage{};
    image.error = std::string(fileName) + " line " +
                  std::to_string(static_cast<int>(index) + kFirstStringLine) + ": " + what;
    return image;
  };
  // A null entry reads as an empty string, since a string_view must not be built from a null
  // pointer. The checks on each kind of line then reject it like any other line that is too short.
  auto text = [&](std::size_t index) {
    return strings[index] == nullptr ? std::string_view() : std::string_view(strings[index]);
  };

  if (strings.empty()) return fail(0, "no values line");
  std::string_view values = text(0);
  std::array<int, 4> numbers{};
  for (int& number : numbers) {
    const std::optional<int> parsed = ParseCount(NextToken(values));
    if (!parsed) return fail(0, "the values line needs width, height, colours and characters per pixel");
    number = *parsed;
  }
  // An optional hotspot (two more numbers) is allowed and ignored; extensions are not.
  int hotspotNumbers = 0;
  // Continues where the four numbers ended. The count rises only for a token that parsed, so "32
  // 32 4 1 5 6" passes, while a word or a third extra number fails at once.
  for (std::string_view token = NextToken(values); !token.empty(); token = NextToken(values)) {
    if (!ParseCount(token) || ++hotspotNumbers > 2) {
      return fail(0,
                  "unexpected \"" + std::string(token) + "\" after the values (only a hotspot may follow)");
    }
  }
  if (hotspotNumbers == 1) return fail(0, "a hotspot needs two numbers");
  const auto [width, height, colours, charsPerPixel] = numbers;
  // These limits must hold before the string count, the reserve and the row lengths are computed
  // from the numbers.
  if (width < 1 || width > kMaxXpmEdge || height < 1 || height > kMaxXpmEdge) {
    return fail(0, "width and height must lie in 1.." + std::to_string(kMaxXpmEdge));
  }
  if (colours < 1 || colours > kMaxXpmColours) {
    return fail(0, "the colour count must lie in 1.." + std::to_string(kMaxXpmColours));
  }
  if (charsPerPixel < 1 || charsPerPixel > kMaxCharsPerPixel) {
    return fail(0, "characters per pixel must lie in 1.." + std::to_string(kMaxCharsPerPixel));
  }
  // A 32 x 32 picture with 4 colours needs 1 + 4 + 32 = 37 strings. From here on each index used
  // below is known to exist.
  const std::size_t expected = 1 + static_cast<std::size_t>(colours) + static_cast<std::size_t>(height);
  if (strings.size() < expected) {
    // Points at the last string present; the list is not empty here, so the subtraction cannot
    // wrap.
    return fail(strings.size() - 1, "the image ends after " + std::to_string(strings.size()) +
                                        " strings; its values line announces " + std::to_string(expected));
  }
  if (strings.size() > expected) return fail(expected, "unexpected string after the last pixel row");

  const auto keyLength = static_cast<std::size_t>(charsPerPixel);
  std::vector<PaletteEntry> palette;
  for (int c = 0; c < colours; ++c) {
    const std::size_t index = 1 + static_cast<std::size_t>(c);
    std::string_view line = text(index);
    // Requires at least one character beyond the key, so the key below always has its full length.
    if (line.size() <= keyLength) return fail(index, "colour line too short");
    // The key is cut by position, not as a token, because a blank is a valid key character: in "
    // c #000000" with one character per pixel the key is " ".
    const std::string_view key = line.substr(0, keyLength);
    line.remove_prefix(keyLength);
    // Other contexts (monochrome, grey scale, symbolic) may precede or follow; only "c" counts.
    std::string_view colourText;
    // Reads pairs of context and value; if "c" occurs more than once, the last value counts.
    for (std::string_view context = NextToken(line); !context.empty(); context = NextToken(line)) {
      const std::string_view value = NextToken(line);
      if (value.empty()) return fail(index, "colour context \"" + std::string(context) + "\" has no value");
      if (context == "c") colourText = value;
    }
    if (colourText.empty()) return fail(index, "colour line without a \"c\" colour");
    const std::optional<std::uint32_t> rgb = ParseHexColour(colourText);
    if (!rgb) return fail(index, "colour \"" + std::string(colourText) + "\" is not written #RRGGBB");
    if (std::find(kPalette.begin(), kPalette.end(), *rgb) == kPalette.end()) {
      return fail(index, "colour " + std::string(colourText) + " is not one of the 16 palette colours");
    }
    // The pixel lookup takes the first entry that matches, so a second definition of a key would
    // silently have no effect.
    const bool duplicate =
        std::any_of(palette.begin(), palette.end(), [&](const PaletteEntry& e) { return e.key == key; });
    if (duplicate) return fail(index, "colour key \"" + std::string(key) + "\" is defined twice");
    palette.push_back({key, *rgb});
  }

  image.width = width;
  image.height = height;
  image.rgb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const std::size_t index = 1 + static_cast<std::size_t>(colours) + static_cast<std::size_t>(y);
    const std::string_view row = text(index);
    // With the exact length established, each substr below yields a whole key: at two characters
    // per pixel, column 5 is characters 10 and 11.
    if (row.size() != static_cast<std::size_t>(width) * keyLength) {
      return fail(index, "pixel row " + std::to_string(y) + " has " + std::to_string(row.size()) +
                             " characters, expected " + std::to_string(width * charsPerPixel));
    }
    for (int x = 0; x < width; ++x) {
      const std::string_view key = row.substr(static_cast<std::size_t>(x) * keyLength, keyLength);
      const auto entry =
          std::find_if(palette.begin(), palette.end(), [&](const PaletteEntry& e) { return e.key == key; });
      if (entry == palette.end()) {
        return fail(index, "pixel row " + std::to_string(y) + ", column " + std::to_string(x) +
                               ": undefined colour key \"" + std::string(key) + "\"");
      }
      // Appending row by row puts the texel of column x and row y at index y * width + x.
      image.rgb.push_back(entry->rgb);
    }
  }
  return image;
}

const IconPicture* FindPicture(std::string_view stem) { return FindIn(TheLibrary(), stem); }

// The range is tested before the cast, which would turn a negative index into a huge one.
const IconPicture& PictureOfMaterial(int materialIndex) {
  const Library& library = TheLibrary();
  if (materialIndex < 0 || materialIndex >= kMaterialCount) return *FindIn(library, "unknown");
  return *library.byMaterial[static_cast<std::size_t>(materialIndex)];
}

// Calling this builds the library if nothing has used it yet. Decoding and size messages come
// first, in the order of kSources, followed by those for materials whose stem has no picture.
const std::vector<std::string>& PictureProblems() { return TheLibrary().problems; }

}  // namespace vostrell::telemetry
