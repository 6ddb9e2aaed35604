/*
 * Checks the built-in icon pictures and the XPM decoder. The picture tests walk the list of stems
 * and look each one up, by stem and through a material index, then inspect the decoded texels. The
 * decoder tests pass in small hand-written string arrays, so they do not depend on the built-in
 * pictures. A decode reports through its error text, which is empty on success and otherwise
 * starts with the image name and a line number.
 */
#include "telemetry/icon_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "telemetry/material_library.h"

namespace vostrell::telemetry {
namespace {

// Texels are 0xRRGGBB without alpha: cyan has a zero red byte, and "#00ffff" in an image must
// decode to exactly this value.
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kLightGrey = 0xC0C0C0;
constexpr std::uint32_t kCyan = 0x00FFFF;

TEST(IconPictures, AllCompiledInPicturesDecode) {
  // Each problem becomes a failure of its own, so one run lists them all; an empty list passes.
  for (const std::string& problem : PictureProblems()) ADD_FAILURE() << problem;
}

TEST(IconPictures, EveryStemAndOnlyStemsHaveAPicture) {
  for (std::string_view stem : PictureStems()) {
    const IconPicture* picture = FindPicture(stem);
    // Must be an ASSERT: the next line dereferences the pointer.
    ASSERT_NE(picture, nullptr) << stem;
    EXPECT_EQ(picture->stem, stem);
  }
  // Near misses: a material name with its digit, a wrong case, letters and digits no stem has, and
  // a path. The lookup takes exact stems only.
  for (const char* name : {"", "heli0", "Heli", "tankD", "majak1", "icons/heli.xpm"}) {
    EXPECT_EQ(FindPicture(name), nullptr) << '"' << name << '"';
  }
}

TEST(IconPictures, EveryMaterialShowsThePictureOfItsStem) {
  for (int i = 0; i < kMaterialCount; ++i) {
    const IconMaterial& material = IconMaterials()[static_cast<std::size_t>(i)];
    const IconPicture& picture = PictureOfMaterial(i);
    EXPECT_EQ(picture.stem, material.stem) << material.name;
    // Compares addresses, not contents: both lookups must lead to the same object.
    EXPECT_EQ(&picture, FindPicture(material.stem)) << material.name;
  }
  // One below the range, one past its end and far beyond it: a bad index yields the "unknown"
  // picture instead of an error.
  for (int outside : {-1, kMaterialCount, 32767}) {
    EXPECT_EQ(PictureOfMaterial(outside).stem, "unknown") << outside;
  }
}

// What the renderer relies on: a black top-left texel (the transparent colour), a symbol in
// white and light grey only (the airfield marker may add cyan), and something visible.
TEST(IconPictures, PicturesKeepTheTextureRules) {
  for (std::string_view stem : PictureStems()) {
    const IconPicture& picture = *FindPicture(stem);
    EXPECT_EQ(picture.rgb[0], kBlack) << stem;
    std::vector<std::uint32_t> allowed = {kBlack, kWhite, kLightGrey};
    if (stem == "airfield") allowed.push_back(kCyan);
    int opaque = 0;
    // Texels are stored row by row from the top, so the remainder gives the column and the
    // quotient the row. At a width of 16, index 35 is column 3 of row 2.
    for (std::size_t i = 0; i < picture.rgb.size(); ++i) {
      const std::uint32_t texel = picture.rgb[i];
      EXPECT_NE(std::find(allowed.begin(), allowed.end(), texel), allowed.end())
          << stem << " texel (" << i % kPictureSize << ", " << i / kPictureSize << ") has colour " << std::hex
          << texel;
      // Counted against the top-left texel, because that one defines which colour is transparent.
      if (texel != picture.rgb[0]) ++opaque;
    }
    // A symbol thinner than this cannot be made out at 16 pixels.
    EXPECT_GE(opaque, 60) << stem;
  }
}

TEST(IconPictures, NoTwoStemsShareAPicture) {
  const auto& stems = PictureStems();
  for (std::size_t a = 0; a < stems.size(); ++a) {
    for (std::size_t b = a + 1; b < stems.size(); ++b) {
      // The inner loop starts past a, so a stem is never compared with itself and each pair is met
      // once.
      EXPECT_NE(FindPicture(stems[a])->rgb, FindPicture(stems[b])->rgb) << stems[a] << " and " << stems[b];
    }
  }
}

TEST(DecodeXpm, ReadsRowsTopDownWithAnyKeyWidth) {
  // The first string holds width, height, number of colours and characters per key. The third
  // colour also has an "m" entry ahead of its "c" entry; the decoder has to pass over it and take
  // #C0C0C0.
  const char* const oneChar[] = {"3 2 3 1", ". c #000000", "# c #FFFFFF", "+ m white c #C0C0C0",
                                 ".#+",     "+#."};
  const XpmImage a = DecodeXpm(oneChar, "a.xpm");
  ASSERT_EQ(a.error, "");
  EXPECT_EQ(a.width, 3);
  EXPECT_EQ(a.height, 2);
  EXPECT_EQ(a.rgb, (std::vector<std::uint32_t>{kBlack, kWhite, kLightGrey, kLightGrey, kWhite, kBlack}));

  // Two characters per pixel, a space inside a key, lower-case hexadecimal and a hotspot.
  const char* const twoChars[] = {"2 1 2 2 0 0", "a  c #00ffff", " b c #ff0000", "a  b"};
  // With two characters per key the row "a  b" splits into "a " and " b", giving cyan and then
  // red. Trimming the strings or splitting them at spaces would destroy both keys.
  const XpmImage b = DecodeXpm(twoChars, "b.xpm");
  ASSERT_EQ(b.error, "");
  EXPECT_EQ(b.rgb, (std::vector<std::uint32_t>{kCyan, 0xFF0000}));
}

TEST(DecodeXpm, RejectsMalformedImagesNamingFileAndLine) {
  struct Case {
    const char* what;
    std::vector<const char*> strings;
    const char* expectedStart;
  };
  const Case cases[] = {
      {"no strings", {}, "bad.xpm line 3: "},
      {"values missing", {"2 1 1"}, "bad.xpm line 3: "},
      {"values not numbers", {"2 x 1 1", ". c #000000", ".."}, "bad.xpm line 3: "},
      {"extension", {"1 1 1 1 0 0 XPMEXT", ". c #000000", "."}, "bad.xpm line 3: "},
      {"half a hotspot", {"1 1 1 1 0", ". c #000000", "."}, "bad.xpm line 3: "},
      {"zero width", {"0 1 1 1", ". c #000000", ""}, "bad.xpm line 3: "},
      {"huge", {"100000 100000 1 1", ". c #000000"}, "bad.xpm line 3: "},
      {"negative", {"-2 1 1 1", ". c #000000", ".."}, "bad.xpm line 3: "},
      {"rows missing", {"1 3 1 1", ". c #000000", "."}, "bad.xpm line 5: "},
      {"extra string", {"1 1 1 1", ". c #000000", ".", "."}, "bad.xpm line 6: "},
      {"colour off the palette", {"1 1 1 1", ". c #123456", "."}, "bad.xpm line 4: "},
      {"colour by name", {"1 1 1 1", ". c white", "."}, "bad.xpm line 4: "},
      {"transparent colour", {"1 1 1 1", ". c None", "."}, "bad.xpm line 4: "},
      {"no c context", {"1 1 1 1", ". m #000000", "."}, "bad.xpm line 4: "},
      {"context without value", {"1 1 1 1", ". c", "."}, "bad.xpm line 4: "},
      {"duplicate key", {"1 1 2 1", ". c #000000", ". c #FFFFFF", "."}, "bad.xpm line 5: "},
      {"short row", {"3 2 1 1", ". c #000000", "...", ".."}, "bad.xpm line 6: "},
      {"long row", {"3 1 1 1", ". c #000000", "...."}, "bad.xpm line 5: "},
      {"undefined key", {"3 1 2 1", ". c #000000", "# c #FFFFFF", ".#x"}, "bad.xpm line 6: "},
      {"null string", {"1 1 1 1", ". c #000000", nullptr}, "bad.xpm line 5: "},
  };
  for (const Case& c : cases) {
    const XpmImage image = DecodeXpm(c.strings, "bad.xpm");
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test; the wording after the line number is left open.
    EXPECT_EQ(image.error.rfind(c.expectedStart, 0), 0u) << c.what << ": \"" << image.error << '"';
    // A failed decode leaves no texels, even where earlier rows were well formed.
    EXPECT_TRUE(image.rgb.empty()) << c.what;
  }
}

}  // namespace
}  // namespace vostrell::telemetry
