/*
 * Finds the program's own file and climbs from several start folders to the default input files.
 * The folder of the path from ExecutablePath goes with the working directory into SearchStarts,
 * and the resulting list goes to the two default lookups, which build a relative path and leave
 * the climb to FindUpwards. A file that is not found comes back as an empty path.
 */
#include "feed/repo_files.h"

#include <string>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace vostrell::feed {

std::filesystem::path ExecutablePath(const char* argv0) {
  std::error_code ec;
#ifdef _WIN32
  std::wstring buffer(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // A result equal to the buffer size means the path was cut short, so it is not used and argv0
  // decides.
  if (n > 0 && n < buffer.size()) return std::filesystem::path(buffer.substr(0, n));
#elif defined(__linux__)
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && !self.empty()) return self;
#endif
  if (argv0 == nullptr) return {};
  const std::filesystem::path given(argv0);
  // A bare name was found through PATH; the working directory says nothing about where it is.
  if (!given.has_parent_path()) return {};
  auto absolute = std::filesystem::absolute(given, ec);
  return ec ? std::filesystem::path{} : absolute;
}

std::vector<std::filesystem::path> SearchStarts(const std::filesystem::path& executableDir,
                                                const std::filesystem::path& workingDir) {
  std::vector<std::filesystem::path> starts;
  for (const auto& p : {executableDir, workingDir, std::filesystem::path(VOSTRELL_FEED_SOURCE_ROOT)})
    if (!p.empty()) starts.push_back(p);
  return starts;
}

std::filesystem::path FindUpwards(const std::vector<std::filesystem::path>& starts,
                                  const std::filesystem::path& relative) {
  for (const auto& start : starts) {
    std::error_code ec;
    // A relative start such as "tools" would run out of parents before the real root.
    std::filesystem::path dir = std::filesystem::absolute(start, ec);
    if (ec) continue;
    for (;;) {
      const auto candidate = dir / relative;
      // A folder that cannot be examined counts as no match, and the climb goes on.
      if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
      // The parent of a root is the root itself, so without this test the climb would never end.
      if (!dir.has_parent_path() || dir.parent_path() == dir) break;
      dir = dir.parent_path();
    }
  }
  return {};
}

std::filesystem::path DefaultTypesFile(const std::vector<std::filesystem::path>& starts) {
  return FindUpwards(starts, std::filesystem::path("terrain") / "unit_types.txt");
}

std::filesystem::path DefaultAirfieldsFile(Terrain terrain, const std::vector<std::filesystem::path>& starts,
                                           const std::filesystem::path& workingDir) {
  const std::filesystem::path folder(std::string(TerrainFolder(terrain)));
  auto found = FindUpwards(starts, std::filesystem::path("terrain") / folder / "AFB.ini");
  if (found.empty() && !workingDir.empty()) found = FindUpwards({workingDir}, folder / "AFB.ini");
  return found;
}

}  // namespace vostrell::feed
