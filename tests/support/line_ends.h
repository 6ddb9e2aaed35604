// The line end a text file started from nothing gets: the platform's own ("\r\n" on Windows, "\n"
// elsewhere). A file that already has lines keeps the line end of its first line.
#pragma once

#include <string>
#include <string_view>

namespace vostrell::testing {

#ifdef _WIN32
inline constexpr std::string_view kNewFileLineEnd = "\r\n";
#else
inline constexpr std::string_view kNewFileLineEnd = "\n";
#endif

// `text` (written with "\n") as a file started from nothing holds it.
inline std::string NewFileText(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n')
      out += kNewFileLineEnd;
    else
      out += c;
  }
  return out;
}

}  // namespace vostrell::testing
