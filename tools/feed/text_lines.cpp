#include "feed/text_lines.h"

#include "base/user_error.h"

namespace vostrell::feed {

std::string AtLine(std::string_view fileName, std::size_t line, std::string_view what) {
  std::string message(fileName);
  if (line > 0) message.append(":").append(std::to_string(line));
  message += ": ";
  message += what;
  return message;
}

void FailAt(std::string_view fileName, std::size_t line, std::string_view what) {
  throw base::UserError(AtLine(fileName, line, what));
}

std::string DisplayPath(const std::filesystem::path& path) {
  // u8string yields char8_t units, which are copied unchanged into a plain string.
  const std::u8string u = path.u8string();
  return std::string(u.begin(), u.end());
}

std::filesystem::path PathFromText(std::string_view text) { return std::filesystem::path(std::string(text)); }

}  // namespace vostrell::feed
