// Files that hold a secret: readable and writable by their owner only.
#pragma once

#include <filesystem>

namespace vostrell::base {

// Makes `file` readable and writable by its owner only (mode 0600 on POSIX), creating it empty
// with that mode when it does not exist; a symbolic link's target is changed. On Windows, where a
// user's files are private by their folder's access list, nothing is done. Throws
// std::system_error when the mode cannot be set.
void RestrictToOwner(const std::filesystem::path& file);

}  // namespace vostrell::base
