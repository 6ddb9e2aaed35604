#include "base/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <system_error>

#include "base/path_text.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace vostrell::base {
namespace fs = std::filesystem;
namespace {

// --- Platform layer: plain file descriptors (the C runtime's on Windows); failures leave errno. ---

// The existing regular file opened for writing, neither created nor truncated: proof that the user
// may write it. -1 with errno ENOENT when there is no file, EISDIR for a folder, EINVAL for other
// kinds of files, EACCES/EROFS/... when it may not be written.
int OpenExistingForWriting(const fs::path& path) {
#ifdef _WIN32
  // Fails with EACCES for a file with the read-only attribute and for a folder.
  return _wopen(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
#else
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return -1;
  if (!S_ISREG(info.st_mode)) {
    // Opening a pipe or device for writing could block or have side effects.
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  return ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
#endif
}

// A new file that did not exist before (never a file or link already there), default permissions.
int CreateNewFile(const fs::path& path) {
#ifdef _WIN32
  return _wopen(path.c_str(), _O_WRONLY | _O_BINARY | _O_CREAT | _O_EXCL | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
#else
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
#endif
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t chunk = bytes.size() < (std::size_t{1} << 30) ? bytes.size() : (std::size_t{1} << 30);
#ifdef _WIN32
    const int written = _write(fd, bytes.data(), static_cast<unsigned>(chunk));
#else
    const ssize_t written = ::write(fd, bytes.data(), chunk);
    if (written < 0 && errno == EINTR) continue;
#endif
    if (written < 0) return false;
    if (written == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool TruncateTo(int fd, std::size_t size) {
#ifdef _WIN32
  const errno_t err = _chsize_s(fd, static_cast<__int64>(size));
  if (err != 0) errno = err;
  return err == 0;
#else
  return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
#endif
}

// The data must be on disk before a rename makes it the file's content.
bool SyncToDisk(int fd) {
#ifdef _WIN32
  return _commit(fd) == 0;
#else
  return ::fsync(fd) == 0;
#endif
}

bool CloseFile(int fd) {
#ifdef _WIN32
  return _close(fd) == 0;
#else
  return ::close(fd) == 0;
#endif
}

// Makes a rename in the folder durable; where that is not possible it is simply not done.
void SyncFolder(const fs::path& folder) {
#ifndef _WIN32
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
#else
  (void)folder;
#endif
}

std::uint64_t CurrentProcessId() {
#ifdef _WIN32
  return static_cast<std::uint64_t>(_getpid());
#else
  return static_cast<std::uint64_t>(::getpid());
#endif
}

bool ProcessIsRunning(std::uint64_t pid) {
#ifdef _WIN32
  if (pid == 0 || pid > std::numeric_limits<DWORD>::max()) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD exitCode = 0;
  const bool running = GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
  CloseHandle(process);
  return running;
#else
  // Process id 0 would address our own process group.
  if (pid == 0 || pid > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

// Owner, group and permission bits of a file (nothing to carry over on Windows, where the only
// permission is the read-only attribute and a file written here never has it).
struct FileOwnership {
#ifndef _WIN32
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
#endif
};

bool ReadOwnership(int fd, FileOwnership& ownership) {
#ifdef _WIN32
  (void)fd;
  (void)ownership;
  return true;
#else
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  ownership.owner = info.st_uid;
  ownership.group = info.st_gid;
  ownership.mode = info.st_mode & 07777;
  return true;
#endif
}

enum class OwnershipCopy { kCopied, kOwnerNotKept, kFailed };

// Gives the temporary file the old file's owner, group and permission bits.
OwnershipCopy GiveOwnership(int fd, const FileOwnership& ownership) {
#ifdef _WIN32
  (void)fd;
  (void)ownership;
  return OwnershipCopy::kCopied;
#else
  struct stat info {};
  if (::fstat(fd, &info) != 0) return OwnershipCopy::kFailed;
  const bool ownerDiffers = info.st_uid != ownership.owner || info.st_gid != ownership.group;
  // Only the superuser may give a file away, and a group only to its members; a replacement that
  // would change who owns the file must not happen.
  if (ownerDiffers && ::fchown(fd, ownership.owner, ownership.group) != 0) {
    return OwnershipCopy::kOwnerNotKept;
  }
  if (ownerDiffers || (info.st_mode & 07777) != ownership.mode) {
    if (::fchmod(fd, ownership.mode) != 0) return OwnershipCopy::kFailed;
  }
  return OwnershipCopy::kCopied;
#endif
}

// --- Portable part ---

[[noreturn]] void ThrowErrno(int err, const fs::path& path) {
  throw std::system_error(err, std::generic_category(), PathText(path));
}

int LastError() { return errno != 0 ? errno : EIO; }

std::FILE* OpenStream(const fs::path& path, const char* mode) {
#ifdef _WIN32
  std::wstring wmode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wmode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

// Follows the file's chain of symbolic links to the file they name (which need not exist). A link
// target that is a relative path counts from the link's folder.
fs::path ResolveLinks(const fs::path& path, std::error_code& ec) {
  constexpr int kMaxLinks = 40;
  fs::path target = path;
  for (int links = 0;; ++links) {
    const fs::file_status status = fs::symlink_status(target, ec);
    if (ec) {
      // A missing or unreachable file is no link; opening it reports the real error.
      ec.clear();
      return target;
    }
    if (!fs::is_symlink(status)) return target;
    if (links == kMaxLinks) {
      ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
      return {};
    }
    const fs::path link = fs::read_symlink(target, ec);
    if (ec) return {};
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
}

void RemoveQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// The new content written over the existing file, for a file whose folder allows no replacement.
void WriteInPlace(const fs::path& target, std::string_view bytes, const fs::path& shownPath) {
  errno = 0;
  const int fd = OpenExistingForWriting(target);
  if (fd < 0) ThrowErrno(LastError(), shownPath);
  // Writing before cutting the file to size keeps it whole when the new content is no longer.
  int err = 0;
  if (!WriteAll(fd, bytes) || !TruncateTo(fd, bytes.size()) || !SyncToDisk(fd)) err = LastError();
  if (!CloseFile(fd) && err == 0) err = LastError();
  if (err != 0) ThrowErrno(err, shownPath);
}

// Creates `<target>.tmp<process id>-<number>`; a name that exists already (left by an earlier process
// with the same id) is skipped.
int CreateTemporaryBeside(const fs::path& target, fs::path& temp) {
  static std::atomic<unsigned> counter{0};
  const std::string prefix = ".tmp" + std::to_string(CurrentProcessId()) + "-";
  for (int attempt = 0;; ++attempt) {
    temp = target;
    temp += prefix + std::to_string(counter++);
    errno = 0;
    const int fd = CreateNewFile(temp);
    if (fd >= 0 || errno != EEXIST || attempt == 100) return fd;
  }
}

// Reads the number made of the digits [begin, end); false when there is no digit or another character.
// `tooLarge` tells a number beyond 64 bits (which no process id reaches).
template <typename Char>
bool ParseDigits(const Char* begin, const Char* end, std::uint64_t& value, bool& tooLarge) {
  if (begin == end) return false;
  value = 0;
  tooLarge = false;
  for (const Char* c = begin; c != end; ++c) {
    if (*c < Char('0') || *c > Char('9')) return false;
    const auto digit = static_cast<std::uint64_t>(*c - Char('0'));
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) tooLarge = true;
    if (!tooLarge) value = value * 10 + digit;
  }
  return true;
}

// Whether `name` is `<fileName>.tmp<pid>-<number>`, and the pid it names (`noProcess` when the
// number is too large to be one).
bool IsOurTemporaryName(const fs::path::string_type& name, const fs::path::string_type& fileName,
                        std::uint64_t& pid, bool& noProcess) {
  const fs::path::string_type prefix = fileName + fs::path(".tmp").native();
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  const auto dash = name.find(fs::path::value_type('-'), prefix.size());
  if (dash == fs::path::string_type::npos) return false;
  const fs::path::value_type* text = name.data();
  std::uint64_t number = 0;
  bool numberTooLarge = false;
  return ParseDigits(text + prefix.size(), text + dash, pid, noProcess) &&
         ParseDigits(text + dash + 1, text + name.size(), number, numberTooLarge);
}

int RemoveStraysBeside(const fs::path& file) {
  const fs::path::string_type fileName = file.filename().native();
  if (fileName.empty()) return 0;
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  int removed = 0;
  for (const fs::directory_iterator end; !ec && entries != end; entries.increment(ec)) {
    std::uint64_t pid = 0;
    bool noProcess = false;
    if (!IsOurTemporaryName(entries->path().filename().native(), fileName, pid, noProcess)) continue;
    std::error_code entryError;
    if (!fs::is_regular_file(entries->symlink_status(entryError)) || entryError) continue;
    if (!noProcess && ProcessIsRunning(pid)) continue;
    if (fs::remove(entries->path(), entryError) && !entryError) ++removed;
  }
  return removed;
}

}  // namespace

std::string ReadWholeFile(const fs::path& path) {
  errno = 0;
  std::FILE* f = OpenStream(path, "rb");
  if (!f) ThrowErrno(LastError(), path);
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

void WriteFileAtomically(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  const fs::path target = ResolveLinks(path, ec);
  if (ec) throw std::system_error(ec, PathText(path));

  errno = 0;
  const int existingFd = OpenExistingForWriting(target);
  if (existingFd < 0 && errno != ENOENT) ThrowErrno(LastError(), path);
  const bool exists = existingFd >= 0;
  FileOwnership ownership;
  if (exists) {
    errno = 0;
    const bool known = ReadOwnership(existingFd, ownership);
    const int err = LastError();
    CloseFile(existingFd);  // open files cannot be replaced on Windows
    if (!known) ThrowErrno(err, path);
  }

  fs::path temp;
  const int tempFd = CreateTemporaryBeside(target, temp);
  if (tempFd < 0) {
    const int err = LastError();
    // A folder the user may not write does not stop the write of a file the user may write.
    if (exists && (err == EACCES || err == EPERM)) return WriteInPlace(target, bytes, path);
    ThrowErrno(err, path);
  }

  // From here on every failure removes the temporary file.
  errno = 0;
  int err = 0;
  if (exists) {
    switch (GiveOwnership(tempFd, ownership)) {
      case OwnershipCopy::kCopied: break;
      case OwnershipCopy::kOwnerNotKept:
        CloseFile(tempFd);
        RemoveQuietly(temp);
        return WriteInPlace(target, bytes, path);
      case OwnershipCopy::kFailed: err = LastError(); break;
    }
  }
  if (err == 0 && (!WriteAll(tempFd, bytes) || !SyncToDisk(tempFd))) err = LastError();
  if (!CloseFile(tempFd) && err == 0) err = LastError();
  if (err != 0) {
    RemoveQuietly(temp);
    ThrowErrno(err, path);
  }
  fs::rename(temp, target, ec);
  if (ec) {
    RemoveQuietly(temp);
    throw std::system_error(ec, PathText(path));
  }
  SyncFolder(target.parent_path());
}

int RemoveStrayTemporaryFiles(const fs::path& file) {
  int removed = RemoveStraysBeside(file);
  std::error_code ec;
  const fs::path target = ResolveLinks(file, ec);
  if (!ec && target != file) removed += RemoveStraysBeside(target);
  return removed;
}

}  // namespace vostrell::base
