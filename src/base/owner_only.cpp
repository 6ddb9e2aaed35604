#include "base/owner_only.h"

#include <fstream>
#include <system_error>

namespace vostrell::base {

void RestrictToOwner(const std::filesystem::path& file) {
#ifdef _WIN32
  (void)file;
#else
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::exists(file, error)) {
    // Made before anything is written into it, so the secret is never readable by others.
    std::ofstream create(file, std::ios::app);
    if (!create) throw std::system_error(std::make_error_code(std::errc::permission_denied));
  }
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, error);
  if (error) throw std::system_error(error);
#endif
}

}  // namespace vostrell::base
