/*
 * Builds the whole marker file as one string: a count section, then one numbered section per entry
 * with its material, position, rotation and four texts. Coordinates and texts go through
 * formatters that either write them so that they read back unchanged or throw. An entry that
 * cannot be written therefore ends the call with an exception, not with partial text.
 */
#include "maps/marker_file.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "base/text_encoding.h"

namespace vostrell::maps {
namespace {

constexpr std::string_view kEol = "\r\n";

// Shortest text that reads back as the same double.
std::string FormatCoordinate(double value) {
  if (!std::isfinite(value)) throw std::invalid_argument("A marker coordinate is not a finite number");
  char buf[32];
  // The shortest form of a finite double takes at most 24 characters, as in
  // -2.2250738585072014e-308, so the buffer always suffices and the error code needs no check.
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

// The reader trims blanks around a value and strips one pair of enclosing quotes, so a text
// that would lose either is written inside quotes.
std::string FormatText(std::string_view key, std::string text) {
  if (text.find_first_of("\r\n") != std::string::npos)
    throw std::invalid_argument("The marker text of \"" + std::string(key) + "\" holds a line break");
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  const bool blankEdge = !text.empty() && (isBlank(text.front()) || isBlank(text.back()));
  // The size check keeps a lone quote character from counting as a pair. A text 'a' in single
  // quotes is written as "'a'", and the reader takes off only the outer pair.
  const bool quotedLook =
      text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front();
  if (blankEdge || quotedLook) return "\"" + text + "\"";
  return text;
}

void AppendKey(std::string& out, std::string_view key, std::string_view value) {
  out.append(key).append("=").append(value).append(kEol);
}

}  // namespace

std::string EncodeMarkerFile(const std::vector<MarkerEntry>& markers) {
  std::string out;
  out.append("[SETUP]").append(kEol);
  AppendKey(out, "N", std::to_string(markers.size()));
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const MarkerEntry& m = markers[i];
    out.append(kEol).append("[").append(std::to_string(1001 + i)).append("]").append(kEol);
    AppendKey(out, "tex", FormatText("tex", m.tex));
    AppendKey(out, "x", FormatCoordinate(m.x));
    AppendKey(out, "y", FormatCoordinate(m.y));
    AppendKey(out, "u", std::to_string(m.u));
    AppendKey(out, "str1", FormatText("str1", base::Utf16ToUtf8(m.str1)));
    AppendKey(out, "str2", FormatText("str2", base::Utf16ToUtf8(m.str2)));
    AppendKey(out, "str1EN", FormatText("str1EN", base::Utf16ToUtf8(m.str1EN)));
    AppendKey(out, "str2EN", FormatText("str2EN", base::Utf16ToUtf8(m.str2EN)));
  }
  return out;
}

}  // namespace vostrell::maps
