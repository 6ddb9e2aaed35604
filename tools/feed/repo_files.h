// Where the sender finds its default inputs: the repository's terrain folder, looked for upwards
// from the executable, from the working directory and from the source tree it was built from.
#pragma once

#include <filesystem>
#include <vector>

#include "feed/terrain_layout.h"

namespace vostrell::feed {

// The running program's file (the system's record of it where there is one, else argv[0]
// made absolute); empty when neither is known.
std::filesystem::path ExecutablePath(const char* argv0);

// The folders to search from, in order: the executable's, the working directory, the source
// tree this program was built from. Empty entries are left out.
std::vector<std::filesystem::path> SearchStarts(const std::filesystem::path& executableDir,
                                                const std::filesystem::path& workingDir);

// The first regular file <start>/<relative>, <start>/../<relative>, ... up to the root, trying
// each start in turn; empty when there is none.
std::filesystem::path FindUpwards(const std::vector<std::filesystem::path>& starts,
                                  const std::filesystem::path& relative);

// The default unit type table: terrain/unit_types.txt of the repository.
std::filesystem::path DefaultTypesFile(const std::vector<std::filesystem::path>& starts);
// The default airfields of a terrain: terrain/<folder>/AFB.ini of the repository, else
// <folder>/AFB.ini from the working directory up (the viewer's run folder holds the terrains).
std::filesystem::path DefaultAirfieldsFile(Terrain terrain, const std::vector<std::filesystem::path>& starts,
                                           const std::filesystem::path& workingDir);

}  // namespace vostrell::feed
