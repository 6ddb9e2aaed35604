// Line-by-line reading of the compiler's text inputs (recipes, extracts, hand-made lists) with
// errors that name the file and the line, so a bad row can be found and fixed at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_lines.h"

namespace vostrell::mapc {

// Bad input: the message already names the file (and the line, where there is one).
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "path:line: what" (line 0 leaves the line out).
[[noreturn]] void FailAt(const std::filesystem::path& file, std::size_t line, std::string_view what);

// The bytes of an input file. Throws InputError "path: cannot read the file (reason)".
std::string ReadInputFile(const std::filesystem::path& file);

// Calls `onLine` for every line of the file with its 1-based number and its text (without the
// line ending; a UTF-8 byte-order mark at the start is dropped). Throws InputError when the file
// cannot be read.
void ForEachLine(const std::filesystem::path& file,
                 const std::function<void(std::size_t number, std::string_view text)>& onLine);

// Fields between single separator characters, kept as they are (empty fields included).
std::vector<std::string_view> SplitAt(std::string_view text, char separator);
using base::SplitBlanks;
using base::TrimBlanks;

// Locale-free numbers of an input line; on failure an InputError names file, line and field.
double NumberAt(const std::filesystem::path& file, std::size_t line, std::string_view text,
                std::string_view fieldName);
std::int64_t IntegerAt(const std::filesystem::path& file, std::size_t line, std::string_view text,
                       std::string_view fieldName);

// A path from UTF-8 text, whatever the platform's narrow encoding.
std::filesystem::path PathFromUtf8(std::string_view text);

// Strict UTF-8 to UTF-16; nullopt for malformed UTF-8 (a name must not silently change).
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

}  // namespace vostrell::mapc
