// Small helpers for the line-based text inputs of the sender, with errors that name the file
// and the line so a bad row can be found at once.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_lines.h"

namespace vostrell::feed {

// Throws base::UserError "<file>:<line>: <what>" ("<file>: <what>" for line 0).
[[noreturn]] void FailAt(std::string_view fileName, std::size_t line, std::string_view what);
std::string AtLine(std::string_view fileName, std::size_t line, std::string_view what);

using base::SplitBlanks;
using base::TrimBlanks;
// Every line of a text, as base::ForEachTextLine gives them.
inline void ForEachLine(std::string_view text,
                        const std::function<void(std::size_t, std::string_view)>& onLine) {
  base::ForEachTextLine(text, onLine);
}

// A path as UTF-8 text for messages, whatever the platform's narrow encoding.
std::string DisplayPath(const std::filesystem::path& path);
// A path from command-line text, in the platform's narrow encoding as the arguments arrive.
std::filesystem::path PathFromText(std::string_view text);

}  // namespace vostrell::feed
