/*
 * Turns the raw text of input files into lines, fields, numbers and paths, and reports bad input
 * as InputError. ForEachLine reads the whole file through ReadInputFile before handing out lines;
 * a callback can then cut a line with SplitAt and convert the pieces with NumberAt or IntegerAt.
 * Both converters and the file reader fail through FailAt, which keeps the message format the
 * same.
 */
#include "text_input.h"

#include <charconv>
#include <system_error>

#include "base/atomic_file.h"
#include "base/numbers.h"
#include "base/path_text.h"
#include "base/text_encoding.h"

namespace vostrell::mapc {

void FailAt(const std::filesystem::path& file, std::size_t line, std::string_view what) {
  std::string message = base::PathText(file);
  if (line > 0) message += ":" + std::to_string(line);
  message += ": ";
  message += what;
  throw InputError(message);
}

std::string ReadInputFile(const std::filesystem::path& file) {
  try {
    return base::ReadWholeFile(file);
  } catch (const std::system_error& e) {
    FailAt(file, 0, "cannot read the file (" + e.code().message() + ")");
  }
}

void ForEachLine(const std::filesystem::path& file,
                 const std::function<void(std::size_t, std::string_view)>& onLine) {
  // The file's text is a temporary that dies when this call ends, so onLine must copy whatever it
  // wants to keep.
  base::ForEachTextLine(ReadInputFile(file), onLine);
}

std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  for (;;) {
    const auto at = text.find(separator);
    // Pushing before the npos test keeps the last field: "a,,b" gives "a", "", "b", and empty text
    // gives one empty field. The views point into the caller's text.
    fields.push_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return fields;
}

double NumberAt(const std::filesystem::path& file, std::size_t line, std::string_view text,
                std::string_view fieldName) {
  const auto value = base::ParseDouble(text);
  if (!value) {
    FailAt(file, line, std::string(fieldName) + " '" + std::string(text) + "' is not a number");
  }
  return *value;
}

std::int64_t IntegerAt(const std::filesystem::path& file, std::size_t line, std::string_view text,
                       std::string_view fieldName) {
  const std::string_view s = TrimBlanks(text);
  std::int64_t value = 0;
  const char* first = s.data();
  // from_chars rejects a leading plus, so it is skipped here.
  if (!s.empty() && s.front() == '+') ++first;
  const auto [end, ec] = std::from_chars(first, s.data() + s.size(), value);
  // The end check refuses trailing characters, as in "12x"; a value too large for int64 fails
  // through ec.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
    FailAt(file, line, std::string(fieldName) + " '" + std::string(text) + "' is not an integer");
  }
  return value;
}

std::filesystem::path PathFromUtf8(std::string_view text) {
  // The char8_t string is what makes path decode the bytes as UTF-8.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
  if (!base::IsValidUtf8(text)) return std::nullopt;
  return base::Utf8ToUtf16(text);
}

}  // namespace vostrell::mapc
