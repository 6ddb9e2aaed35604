// Whole-file reads and crash-safe writes: a write goes to a temporary file beside the target,
// which then replaces it, so a process that dies mid-write never leaves a half-written file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vostrell::base {

// Throws std::system_error (with the system's error code) when the file cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

// Writes `bytes` as the whole content of the file `path`.
// - A symbolic link is followed (through a chain of links too): the file it names gets the new
//   content and the link stays as it is.
// - An existing file that the user may not write (read-only mode or attribute, read-only file
//   system) is a failure: the write throws and the file stays untouched.
// - The new content goes to a temporary file `<name>.tmp<process id>-<number>` beside the file,
//   which then takes the file's place in one step. It gets the old file's permission bits; a new
//   file gets the default permissions.
// - Where that cannot be done for an existing file the user may write (no temporary file can be
//   made in its folder, or the replacement could not keep the file's owner and group), the file is
//   written in place instead: the old semantics of a user-writable file win over crash safety.
// Throws std::system_error when the file cannot be written; no temporary file is left behind. After a
// failure of the step-by-step replacement the file is as it was; only a failing in-place write can
// leave it partly written.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Removes temporary files that WriteFileAtomically(file, ...) left behind when its process was killed
// between making the temporary file and the replacement: regular files beside the file (and beside
// the file a link names) whose names are exactly `<file name>.tmp<digits>-<digits>`, where the first
// number is the id of a process that no longer runs (a running process may be writing the file right
// now). Nothing else is touched; errors are ignored. Returns how many files were removed.
int RemoveStrayTemporaryFiles(const std::filesystem::path& file);

}  // namespace vostrell::base
