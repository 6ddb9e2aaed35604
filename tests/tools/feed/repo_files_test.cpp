// Where the sender finds its default inputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "feed/feed_test_support.h"
#include "feed/repo_files.h"

namespace vostrell::feed {
namespace {

namespace fs = std::filesystem;

// Builds a small repository and a separate run folder, then looks up the default files from a
// start folder two levels below the repository root. The search climbs from build/deep through
// build to repo, where the terrain folder lies.
TEST(RepoFiles, DefaultsFoundUpwards) {
  TempFolder folder;
  const fs::path root = folder.Path() / "repo";
  fs::create_directories(root / "terrain" / "QEL_NTTR");
  fs::create_directories(root / "build" / "deep");
  // The Caucasus folder exists only here, without a terrain folder above it. The repository does
  // have a terrain folder, so the search must test the whole path to the file before it falls
  // back.
  fs::create_directories(folder.Path() / "run" / "QEL_CAUCASUS");
  folder.WriteFile(fs::path("repo") / "terrain" / "unit_types.txt", "1 1 1 aviaA air\n");
  folder.WriteFile(fs::path("repo") / "terrain" / "QEL_NTTR" / "AFB.ini", "[SETUP]\nN=0\n");
  folder.WriteFile(fs::path("run") / "QEL_CAUCASUS" / "AFB.ini", "[SETUP]\nN=0\n");
  const std::vector<fs::path> starts{root / "build" / "deep"};
  EXPECT_EQ(DefaultTypesFile(starts), root / "terrain" / "unit_types.txt");
  EXPECT_EQ(DefaultAirfieldsFile(Terrain::Nttr, starts, folder.Path() / "run"),
            root / "terrain" / "QEL_NTTR" / "AFB.ini");
  // Not in the repository: the viewer's run folder holds the terrain folders.
  EXPECT_EQ(DefaultAirfieldsFile(Terrain::Caucasus, starts, folder.Path() / "run"),
            folder.Path() / "run" / "QEL_CAUCASUS" / "AFB.ini");
  EXPECT_TRUE(FindUpwards({folder.Path() / "run"}, fs::path("terrain") / "nothing.txt").empty());
}

}  // namespace
}  // namespace vostrell::feed
