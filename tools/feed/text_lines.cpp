#include "feed/text_lines.h"

#include "base/user_error.h"

namespace vostrell::feed {

std::string AtLine(std::string_view fileName, std::size_t line, std::string_view what) {
  std::string message(fileName);
  if (line > 0) message += ":" + std::to_string(line);
  message += ": ";
  message += what;
  return message;
}

void FailAt(std::string_view fileName, std::size_t line, std::string_view what) {
  throw base::UserError(AtLine(fileName, line, what));
}

void ForEachLine(std::string_view text, const std::function<void(std::size_t, std::string_view)>& onLine) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    onLine(++number, line);
  }
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> SplitBlanks(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t begin = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > begin) fields.push_back(text.substr(begin, i - begin));
  }
  return fields;
}

std::string DisplayPath(const std::filesystem::path& path) {
  const std::u8string u = path.u8string();
  return std::string(u.begin(), u.end());
}

std::filesystem::path PathFromText(std::string_view text) { return std::filesystem::path(std::string(text)); }

}  // namespace vostrell::feed
