// The compiler's command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "base/atomic_file.h"
#include "mapc/mapc_test_support.h"

namespace vostrell::mapc {
namespace {

namespace fs = std::filesystem;

// A path in double quotes, for the shell. (Built by appending: g++ 12 at -O3 warns about a copy
// overlap that cannot happen in "\"" + text + "\"".)
std::string Quoted(const fs::path& path) {
  std::string text = "\"";
  text += path.string();
  text += '"';
  return text;
}

// The command line: exit code 0 with a summary, 1 with the file and line of bad input.
TEST(MapcCommand, ExitCodeAndMessages) {
  TempFolder folder;
  auto files = MiniTerrain();
  WriteAll(folder, files);
  const fs::path log = folder.Path() / "log.txt";
  auto run = [&](const std::string& args) {
    const std::string command =
        std::string("\"") + VOSTRELL_MAPC_EXE + "\" " + args + " > \"" + log.string() + "\" 2>&1";
    int status = std::system(command.c_str());
#ifndef _WIN32
    status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return status;
  };
  const std::string recipe = Quoted(folder.Path() / "mini.recipe");
  const std::string out = Quoted(folder.Path() / "out");
  EXPECT_EQ(run(recipe + " " + out), 0);
  EXPECT_NE(base::ReadWholeFile(log).find("quads:"), std::string::npos);
  EXPECT_TRUE(fs::exists(folder.Path() / "out" / "allpolygons.dat"));

  folder.WriteFile("places.tsv", "1\tA\tA\tnorth\t41.6\tPPL\tGE\t100\n");
  EXPECT_EQ(run(recipe + " " + out), 1);
  EXPECT_NE(base::ReadWholeFile(log).find("places.tsv:1: latitude 'north' is not a number"),
            std::string::npos)
      << base::ReadWholeFile(log);

  folder.WriteFile("types.txt", "1 1 x aviaA air  Fighter\n");
  EXPECT_EQ(run("--types \"" + (folder.Path() / "types.txt").string() + "\" \"" +
                (folder.Path() / "t.dat").string() + "\""),
            1);
  EXPECT_NE(base::ReadWholeFile(log).find("types.txt:1: l4 'x' is not in 1..300"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder.Path() / "t.dat"));
  EXPECT_FALSE(fs::exists(folder.Path() / "unit_types.txt"));

  // A good table: the type file and the table copied beside it.
  fs::create_directories(folder.Path() / "terrain");
  folder.WriteFile("types.txt", "9 4 2 samA sam 40km Launcher\n");
  EXPECT_EQ(run("--types \"" + (folder.Path() / "types.txt").string() + "\" \"" +
                (folder.Path() / "terrain" / "t.dat").string() + "\""),
            0);
  EXPECT_EQ(base::ReadWholeFile(folder.Path() / "terrain" / "t.dat").size(), 8u);
  EXPECT_EQ(base::ReadWholeFile(folder.Path() / "terrain" / "unit_types.txt"),
            "9 4 2 samA sam 40km Launcher\n");

  EXPECT_EQ(run("only-one-argument"), 2);
}

}  // namespace
}  // namespace vostrell::mapc
