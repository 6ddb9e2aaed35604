#include "base/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#define VOSTRELL_GETPID _getpid
#else
#include <unistd.h>
#define VOSTRELL_GETPID getpid
#endif

namespace vostrell::base {
namespace {

std::FILE* Open(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  std::wstring wmode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wmode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

[[noreturn]] void ThrowErrno(int err, const std::filesystem::path& path) {
  throw std::system_error(err, std::generic_category(), path.string());
}

}  // namespace

std::string ReadWholeFile(const std::filesystem::path& path) {
  errno = 0;
  std::FILE* f = Open(path, "rb");
  if (!f) ThrowErrno(errno ? errno : EIO, path);
  std::string bytes;
  char buf[65536];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f);
    bytes.append(buf, n);
    if (n < sizeof buf) break;
  }
  const bool failed = std::ferror(f) != 0;
  const int err = errno;
  std::fclose(f);
  if (failed) ThrowErrno(err ? err : EIO, path);
  return bytes;
}

void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temp = path;
  temp += ".tmp" + std::to_string(VOSTRELL_GETPID()) + "-" + std::to_string(counter++);
  errno = 0;
  std::FILE* f = Open(temp, "wb");
  if (!f) ThrowErrno(errno ? errno : EIO, path);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fflush(f) == 0 && ok;
#ifndef _WIN32
  // The data must be on disk before the rename makes it the file's content.
  ok = ::fsync(fileno(f)) == 0 && ok;
#endif
  int err = errno;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    err = err ? err : EIO;
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    ThrowErrno(err, path);
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    throw std::system_error(ec, path.string());
  }
}

}  // namespace vostrell::base
