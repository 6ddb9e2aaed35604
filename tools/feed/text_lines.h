// Small helpers for the line-based text inputs of the sender, with errors that name the file
// and the line so a bad row can be found at once.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vostrell::feed {

// Throws base::UserError "<file>:<line>: <what>" ("<file>: <what>" for line 0).
[[noreturn]] void FailAt(std::string_view fileName, std::size_t line, std::string_view what);
std::string AtLine(std::string_view fileName, std::size_t line, std::string_view what);

// Calls `onLine` with the 1-based number and the text of every line, without its line ending
// ("\n" or "\r\n"); a UTF-8 byte-order mark at the start is dropped.
void ForEachLine(std::string_view text, const std::function<void(std::size_t, std::string_view)>& onLine);

std::string_view TrimBlanks(std::string_view text);
// Fields between runs of blanks (space or tab).
std::vector<std::string_view> SplitBlanks(std::string_view text);

// A path as UTF-8 text for messages, whatever the platform's narrow encoding.
std::string DisplayPath(const std::filesystem::path& path);
// A path from command-line text, in the platform's narrow encoding as the arguments arrive.
std::filesystem::path PathFromText(std::string_view text);

}  // namespace vostrell::feed
