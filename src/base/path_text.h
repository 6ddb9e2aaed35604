// Paths as UTF-8 text and back, whatever the process locale: a path is shown in messages and
// built from program arguments through these two, never through the narrow-string conversions of
// std::filesystem, which go through the locale (and abort on characters it cannot represent).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vostrell::base {

// The path as UTF-8 text (on Windows converted from its UTF-16 form).
std::string PathText(const std::filesystem::path& path);

// The path that UTF-8 text names.
std::filesystem::path PathFromUtf8(std::string_view text);

}  // namespace vostrell::base
