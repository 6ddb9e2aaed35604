// Line-based text input shared by the readers and tools: lines without their endings, blanks
// trimmed, fields split at runs of blanks.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace vostrell::base {

// Space and tab removed from both ends.
std::string_view TrimBlanks(std::string_view text);

// Fields between runs of blanks (space or tab).
std::vector<std::string_view> SplitBlanks(std::string_view text);

// Calls `onLine` with the 1-based number and the text of every line, without its line ending
// ("\n" or "\r\n"); a UTF-8 byte-order mark at the start is dropped.
void ForEachTextLine(std::string_view text, const std::function<void(std::size_t, std::string_view)>& onLine);

}  // namespace vostrell::base
