// The unit icon pictures: 32 x 32 XPM images compiled into the program and decoded into RGB
// texels on first use, one per picture stem of the material library.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vostrell::telemetry {

constexpr int kPictureSize = 32;

struct IconPicture {
  std::string_view stem;
  std::array<std::uint32_t, kPictureSize * kPictureSize> rgb;  // 0xRRGGBB, row 0 at the top
};

// The picture of a stem of PictureStems(), or nullptr for any other name.
const IconPicture* FindPicture(std::string_view stem);

// The picture that material materialIndex (0..143) shows. An index outside the library gets
// the "unknown" picture, so a faulty unit type record still draws something.
const IconPicture& PictureOfMaterial(int materialIndex);

// One message per compiled-in picture that failed to decode ("icons/heli.xpm line 7: ...").
// Such a picture is drawn fully transparent; the tests require this list to be empty.
const std::vector<std::string>& PictureProblems();

// The result of decoding one XPM image.
struct XpmImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;  // width * height texels, 0xRRGGBB, row 0 at the top
  std::string error;               // empty when the image decoded
};

// Decodes the strings of an XPM3 image as they appear in its C array: the values line
// "width height colours charsPerPixel", the colour lines "<key> c #RRGGBB", then the pixel rows.
// Every colour must come from the standard 16-colour palette, since the icon textures are
// 4 bits per texel. fileName only labels the error text, whose line numbers count the values
// line as line 3, where it stands in a file written one string per line.
XpmImage DecodeXpm(std::span<const char* const> strings, std::string_view fileName);

}  // namespace vostrell::telemetry
