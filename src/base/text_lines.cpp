/*
 * Cuts text into trimmed pieces, fields and numbered lines. All of them are views into the
 * caller's text, which must outlive them.
 */
#include "base/text_lines.h"

namespace vostrell::base {
namespace {
bool Blank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> SplitBlanks(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && Blank(text[i])) ++i;
    const std::size_t begin = i;
    while (i < text.size() && !Blank(text[i])) ++i;
    // Blanks at the end of the text leave an empty range, which is no field.
    if (i > begin) fields.push_back(text.substr(begin, i - begin));
  }
  return fields;
}

void ForEachTextLine(std::string_view text,
                     const std::function<void(std::size_t, std::string_view)>& onLine) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a newline the rest is the last line; a final newline adds no empty line after it.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Removes one "\r" only; a "\r" inside a line stays.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    onLine(++number, line);
  }
}

}  // namespace vostrell::base
