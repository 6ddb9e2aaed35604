// File permission tests need a user whom permissions bind: the superuser writes through any mode.
// RunAsWriter runs a piece of a test in a forked child process as "nobody" when the tests run as the
// superuser (as the current user otherwise) and reports back how it ended. POSIX only.
#pragma once

#ifndef _WIN32

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "base/user_error.h"

namespace vostrell::testing {

// The user the writes run as.
struct WriterIdentity {
  uid_t uid = 0;
  gid_t gid = 0;
  bool isOtherUser = false;  // the tests run as the superuser, the writes as "nobody"
};

inline WriterIdentity Writer() {
  if (::geteuid() != 0) return {::getuid(), ::getgid(), false};
  WriterIdentity nobody{65534, 65534, true};
  if (const passwd* entry = ::getpwnam("nobody")) {
    nobody.uid = entry->pw_uid;
    nobody.gid = entry->pw_gid;
  }
  return nobody;
}

// Gives a file or folder to the writer (nothing to do when the writer is the current user).
inline void GiveToWriter(const std::filesystem::path& path) {
  const WriterIdentity writer = Writer();
  if (writer.isOtherUser && ::lchown(path.c_str(), writer.uid, writer.gid) != 0)
    throw std::system_error(errno, std::generic_category(), "lchown");
}

struct WriterRun {
  enum class End { kNotRun, kReturned, kUserError, kSystemError, kOtherException };
  End end = End::kNotRun;
  std::string message;  // the exception's text, or why the child did not run
  bool Returned() const { return end == End::kReturned; }
};

// Runs `work` in a child process as the writer, with umask 022, and returns how it ended. The child
// only makes system calls and runs `work`, then ends with _exit (no exit handlers of the test
// process run twice).
inline WriterRun RunAsWriter(const std::function<void()>& work) {
  const WriterIdentity writer = Writer();
  WriterRun run;
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) {
    run.message = "pipe failed";
    return run;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    run.message = "fork failed";
    return run;
  }
  if (child == 0) {
    ::close(pipeEnds[0]);
    char end = 'N';
    std::string message;
    if (writer.isOtherUser &&
        (::setgroups(0, nullptr) != 0 || ::setgid(writer.gid) != 0 || ::setuid(writer.uid) != 0)) {
      message = "could not become the writer";
    } else {
      ::umask(022);
      try {
        work();
        end = 'R';
      } catch (const base::UserError& e) {
        end = 'U';
        message = e.what();
      } catch (const std::system_error& e) {
        end = 'S';
        message = e.what();
      } catch (const std::exception& e) {
        end = 'O';
        message = e.what();
      } catch (...) {
        end = 'O';
      }
    }
    const std::string report = end + message;
    std::size_t sent = 0;
    while (sent < report.size()) {
      const ssize_t n = ::write(pipeEnds[1], report.data() + sent, report.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  std::string report;
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    report.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty()) {
    run.message = "the child process did not end normally";
    return run;
  }
  run.message = report.substr(1);
  switch (report[0]) {
    case 'R': run.end = WriterRun::End::kReturned; break;
    case 'U': run.end = WriterRun::End::kUserError; break;
    case 'S': run.end = WriterRun::End::kSystemError; break;
    case 'O': run.end = WriterRun::End::kOtherException; break;
    default: run.end = WriterRun::End::kNotRun; break;
  }
  return run;
}

// Gives the current user back the right to change every folder under `root` (tests leave some
// read-only), so that the tree can be removed.
inline void MakeFoldersWritable(const std::filesystem::path& root) {
  std::error_code ec;
  const auto addOwnerRights = std::filesystem::perm_options::add;
  std::filesystem::permissions(root, std::filesystem::perms::owner_all, addOwnerRights, ec);
  for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entryError;
    if (!it->is_symlink(entryError) && it->is_directory(entryError))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, addOwnerRights, entryError);
  }
}

// The id of a process that has ended (a child that ends at once), for files named after a process
// that no longer runs.
inline pid_t IdOfAnEndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return child;
}

}  // namespace vostrell::testing

#endif  // _WIN32
