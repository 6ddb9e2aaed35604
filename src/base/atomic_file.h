// Whole-file reads and crash-safe writes: a write goes to a temporary file beside the target,
// which then replaces it, so a process that dies mid-write never leaves a half-written file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vostrell::base {

// Throws std::system_error (with the system's error code) when the file cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

// Throws std::system_error when the file cannot be written or replaced; the target is then
// left as it was.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vostrell::base
