/*
 * Exercises an atomic file write and the clean-up of its leftover temporary files on a real POSIX
 * file system. A fixture makes a scratch folder named by process id and proves that the writer,
 * possibly another user, can reach it. The first test walks a table: each case builds a layout of
 * files, links and modes, runs the write in the writer's process, then compares content, mode,
 * owner, inode and links with the state before. The second plants files with look-alike names and
 * checks which ones go. Modes are set after a layout is built and made writable again before
 * removal. On Windows both tests are skipped.
 */
#include "base/atomic_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "base/path_text.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/writer_process.h"
#endif

namespace vostrell::base {
namespace {
namespace fs = std::filesystem;

#ifndef _WIN32

using testing::RunAsWriter;
using testing::Writer;
using testing::WriterRun;

// A file that cannot be opened reads as an empty string, so callers check separately that it
// exists.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Follows links, so it describes the file a link names. On failure it records a test failure but
// still returns a zeroed struct, and the caller runs on.
struct stat StatOf(const fs::path& file) {
  struct stat info {};
  EXPECT_EQ(::stat(file.c_str(), &info), 0) << PathText(file);
  return info;
}

// Names in a folder that look like a temporary file of a write.
std::vector<std::string> TemporaryNamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = PathText(entry.path().filename());
    // Matches ".tmp" anywhere in the name, looser than the pattern the clean-up accepts, so a
    // leftover with an unexpected suffix is still noticed. Subfolders are not searched.
    if (name.find(".tmp") != std::string::npos) names.push_back(name);
  }
  return names;
}

// A scratch folder of this test process that the writer can reach; removed afterwards.
class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vostrell-atomic-file-" + std::to_string(::getpid()));
    // Process ids are reused, so a folder left by an earlier run under the same id is cleared
    // first.
    fs::remove_all(root_);
    fs::create_directories(root_);
    // Set explicitly because the umask may have narrowed the mode at creation, and a writer that
    // is another user needs search permission here.
    fs::permissions(root_, fs::perms(0755));
    const fs::path root = root_;
    // Tried once up front: if a parent folder shut the writer out, the cases that expect a failure
    // would pass for the wrong reason.
    const WriterRun reach = RunAsWriter([&root] {
      if (::access(root.c_str(), X_OK) != 0)
        throw std::system_error(errno, std::generic_category(), "access");
    });
    ASSERT_TRUE(reach.Returned()) << "the writer cannot reach " << PathText(root_) << ": " << reach.message;
  }
  void TearDown() override {
    // Cases leave folders at 0555, and entries of such a folder cannot be deleted by an ordinary
    // user until it is writable again.
    testing::MakeFoldersWritable(root_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
};

enum class Layout {
  kNoFile,        // vostrell.ini does not exist yet
  kFile,          // vostrell.ini is the file
  kLink,          // vostrell.ini is a link to maps/real.ini
  kLinkChain,     // vostrell.ini -> chain.ini -> /absolute/path/maps/real.ini
  kDanglingLink,  // vostrell.ini is a link to maps/real.ini, which does not exist yet
};

enum class Outcome {
  kCreated,         // a new file with the new content
  kReplaced,        // the new content in a new file (another inode) in the old file's place
  kWrittenInPlace,  // the new content in the old file (same inode)
  kFails,           // std::system_error; the old file (or its absence) stays as it was
};

TEST_F(AtomicFileTest, WritesKeepTheFilesPermissionsLinksAndOwnerOrFail) {
  struct Case {
    const char* name;
    Layout layout = Layout::kFile;
    unsigned fileMode = 0644;    // of the existing file (the one a link names)
    unsigned folderMode = 0755;  // of the folder that holds that file
    bool ownedByAnotherUser = false;
    rlim_t fileSizeLimit = 0;  // RLIMIT_FSIZE of the writer, 0 for none
    Outcome expected = Outcome::kReplaced;
    unsigned expectedMode = 0644;
  } cases[] = {
      {"new file gets the default permissions", Layout::kNoFile, 0, 0755, false, 0, Outcome::kCreated, 0644},
      {"0644 file", Layout::kFile, 0644, 0755, false, 0, Outcome::kReplaced, 0644},
      {"0600 file stays 0600", Layout::kFile, 0600, 0755, false, 0, Outcome::kReplaced, 0600},
      {"0640 file stays 0640", Layout::kFile, 0640, 0755, false, 0, Outcome::kReplaced, 0640},
      {"0666 file stays 0666, beyond umask", Layout::kFile, 0666, 0755, false, 0, Outcome::kReplaced, 0666},
      {"read-only file", Layout::kFile, 0444, 0755, false, 0, Outcome::kFails, 0444},
      {"read-only file in a read-only folder", Layout::kFile, 0444, 0555, false, 0, Outcome::kFails, 0444},
      {"writable file in a read-only folder", Layout::kFile, 0644, 0555, false, 0, Outcome::kWrittenInPlace,
       0644},
      {"0600 file in read-only folder", Layout::kFile, 0600, 0555, false, 0, Outcome::kWrittenInPlace, 0600},
      {"no file in a read-only folder", Layout::kNoFile, 0, 0555, false, 0, Outcome::kFails, 0},
      {"link: the file it names", Layout::kLink, 0600, 0755, false, 0, Outcome::kReplaced, 0600},
      {"chain of links", Layout::kLinkChain, 0640, 0755, false, 0, Outcome::kReplaced, 0640},
      {"dangling link: the file it names is created", Layout::kDanglingLink, 0, 0755, false, 0,
       Outcome::kCreated, 0644},
      {"link to a read-only file", Layout::kLink, 0444, 0755, false, 0, Outcome::kFails, 0444},
      {"link to a writable file in a read-only folder", Layout::kLink, 0644, 0555, false, 0,
       Outcome::kWrittenInPlace, 0644},
      {"another user's file the writer may write keeps its owner", Layout::kFile, 0666, 0755, true, 0,
       Outcome::kWrittenInPlace, 0666},
      {"write cut short by the file size limit", Layout::kFile, 0640, 0755, false, 16, Outcome::kFails, 0640},
      {"write of a new file cut short", Layout::kNoFile, 0, 0755, false, 16, Outcome::kFails, 0},
  };
  const testing::WriterIdentity writer = Writer();
  // Longer than the new content, so that a write in place must also cut the file short.
  const std::string oldContent = std::string(300, 'o') + "\n";
  // Longer than the 16-byte limit used below: the first line with its newline already takes 16
  // bytes, so a limited write is sure to stop partway.
  const std::string newContent = "[Program setup]\nPort=6025\n; карта é\n[Other]\nA=1\n";
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.ownedByAnotherUser && !writer.isOtherUser) {
      std::printf("[   NOTE   ] skipped \"%s\": files of another user need the superuser\n", c.name);
      continue;
    }
    // Each case gets a folder of its own, so modes and leftovers cannot carry over to the next.
    // The non-ASCII folder name takes the path conversion through every case.
    const fs::path linkFolder = root_ / ("case" + std::to_string(index++)) / PathFromUtf8("карта é");
    const bool isLink = c.layout != Layout::kNoFile && c.layout != Layout::kFile;
    const fs::path fileFolder = isLink ? linkFolder / "maps" : linkFolder;
    const fs::path shown = linkFolder / "vostrell.ini";
    const fs::path target = isLink ? fileFolder / "real.ini" : shown;
    fs::create_directories(fileFolder);
    const bool existed = c.layout != Layout::kNoFile && c.layout != Layout::kDanglingLink;
    if (existed) {
      std::ofstream(target, std::ios::binary) << oldContent;
      // Left out for the other user's case: the file then still belongs to the test process, and
      // the writer gets at it through mode 0666 alone.
      if (!c.ownedByAnotherUser) testing::GiveToWriter(target);
      // Comes after the content is written, since a 0444 file would refuse to be opened for
      // writing, and overrides what the umask left.
      fs::permissions(target, fs::perms(c.fileMode));
    }
    if (c.layout == Layout::kLink || c.layout == Layout::kDanglingLink) {
      // A relative link resolves against the folder that holds it, not the current directory; the
      // chain below mixes a relative and an absolute step.
      fs::create_symlink("maps/real.ini", shown);
    } else if (c.layout == Layout::kLinkChain) {
      fs::create_symlink(target, linkFolder / "chain.ini");
      fs::create_symlink("chain.ini", shown);
    }
    testing::GiveToWriter(linkFolder);
    testing::GiveToWriter(fileFolder);
    // Must come last, as a 0555 folder takes no new files or links. For a link only maps gets this
    // mode; the folder with the link stays writable, so a write that replaced the link itself
    // would succeed and be caught below.
    fs::permissions(fileFolder, fs::perms(c.folderMode));
    const ino_t inodeBefore = existed ? StatOf(target).st_ino : 0;

    const rlim_t limit = c.fileSizeLimit;
    const WriterRun run = RunAsWriter([&] {
      if (limit != 0) {
        // Past the limit a write fails with EFBIG instead of ending the process.
        ::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both set in the writer's process, so the test process keeps its
        // own limits.
        const rlimit fileSize{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) throw std::runtime_error("setrlimit failed");
      }
      // Gets the link's path, not the target's, so following the links is left to the function
      // under test.
      WriteFileAtomically(shown, newContent);
    });

    if (c.expected == Outcome::kFails) {
      // Renaming over a file needs write permission on the folder alone, so the 0444 file in a
      // 0755 folder fails only if the write respects the file's own mode.
      EXPECT_EQ(run.end, WriterRun::End::kSystemError) << run.message;
      // The message has to name the path the caller passed, even where the trouble lies with the
      // file behind a link.
      EXPECT_NE(run.message.find(PathText(shown)), std::string::npos) << run.message;
    } else {
      EXPECT_TRUE(run.Returned()) << run.message;
    }
    const bool exists = fs::exists(target);
    if (c.expected == Outcome::kFails && !existed) {
      EXPECT_FALSE(exists);
    } else {
      ASSERT_TRUE(exists);
      EXPECT_EQ(ReadBytes(target), c.expected == Outcome::kFails ? oldContent : newContent);
      const struct stat after = StatOf(target);
      // The mask drops the file type bits and keeps the permission, set-id and sticky bits. With a
      // umask of 022, a new file asked for with 0666 would end up 0644, so this catches a mode
      // that was not set again after creation.
      EXPECT_EQ(after.st_mode & 07777, c.expectedMode) << std::oct << (after.st_mode & 07777);
      EXPECT_EQ(after.st_uid, c.ownedByAnotherUser ? ::getuid() : writer.uid);
      if (c.expected == Outcome::kReplaced) {
        // The old file still exists while its replacement is written, so the two cannot share an
        // inode number.
        EXPECT_NE(after.st_ino, inodeBefore);
      } else if (c.expected == Outcome::kWrittenInPlace || c.expected == Outcome::kFails) {
        EXPECT_EQ(after.st_ino, inodeBefore);
      }
    }
    if (c.layout == Layout::kLink || c.layout == Layout::kDanglingLink) {
      ASSERT_TRUE(fs::is_symlink(shown));
      EXPECT_EQ(fs::read_symlink(shown), fs::path("maps/real.ini"));
    } else if (c.layout == Layout::kLinkChain) {
      ASSERT_TRUE(fs::is_symlink(shown));
      EXPECT_EQ(fs::read_symlink(shown), fs::path("chain.ini"));
      EXPECT_EQ(fs::read_symlink(linkFolder / "chain.ini"), target);
    } else {
      EXPECT_FALSE(fs::is_symlink(shown));
    }
    // Holds after failures too: the write stopped at 16 bytes must take its partial file away.
    // With a link both folders are checked, since a temporary file could land beside either.
    EXPECT_EQ(TemporaryNamesIn(linkFolder), std::vector<std::string>{});
    if (isLink) {
      EXPECT_EQ(TemporaryNamesIn(fileFolder), std::vector<std::string>{});
    }
  }
}

TEST_F(AtomicFileTest, StrayTemporaryFilesOfEndedProcessesAreRemovedAndNothingElse) {
  const fs::path folder = root_ / PathFromUtf8("карта é");
  const fs::path maps = folder / "maps";
  fs::create_directories(maps);
  const fs::path file = folder / "vostrell.ini";
  std::ofstream(maps / "real.ini") << "[Program setup]\n";
  fs::create_symlink("maps/real.ini", file);
  const std::string ended = std::to_string(testing::IdOfAnEndedProcess());
  // The test process itself stands for the running one.
  const std::string running = std::to_string(::getpid());
  struct Case {
    std::string name;  // relative to the folder
    bool removed;
  } cases[] = {
      {"vostrell.ini.tmp" + ended + "-0", true},
      {"vostrell.ini.tmp" + ended + "-123", true},
      {"vostrell.ini.tmp99999999999999999999999-1", true},  // no process has such an id
      {"maps/real.ini.tmp" + ended + "-4", true},           // beside the file the link names
      {"vostrell.ini.tmp" + running + "-0", false},         // a running process may be writing it
      {"vostrell.ini.tmpX", false},
      {"vostrell.ini.tmp" + ended, false},
      {"vostrell.ini.tmp" + ended + "-", false},
      {"vostrell.ini.tmp-1", false},
      {"vostrell.ini.tmp" + ended + "-1x", false},
      {"vostrell.ini.tmp" + ended + "-1-2", false},
      {"vostrell.ini.tmp" + ended + "-2.bak", false},
      {"vostrell.ini.TMP" + ended + "-2", false},
      {"xvostrell.ini.tmp" + ended + "-2", false},
      {"other.ini.tmp1-2", false},
      {"maps/vostrell.ini.tmp" + ended + "-5", false},  // another folder than the file's
  };
  for (const auto& c : cases) std::ofstream(folder / c.name) << "stray";
  // A folder of such a name is none of our temporary files.
  const fs::path folderWithTheName = folder / ("vostrell.ini.tmp" + ended + "-7");
  fs::create_directory(folderWithTheName);

  // The four are two beside the link, the one with the oversized id, and one in maps beside the
  // real file. That id of 23 digits exceeds a 64-bit integer, so it must count as no running
  // process rather than wrap to some valid id.
  EXPECT_EQ(RemoveStrayTemporaryFiles(file), 4);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(folder / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(folderWithTheName));
  EXPECT_TRUE(fs::is_symlink(file));
  // Reads through the link, so it also shows that the real file in maps survived.
  EXPECT_EQ(ReadBytes(file), "[Program setup]\n");
  // A missing file or folder is no error.
  EXPECT_EQ(RemoveStrayTemporaryFiles(root_ / "missing" / "vostrell.ini"), 0);
}

#else

// Keeps the test's name in the results on Windows, as a skip with its reason.
TEST(AtomicFileTest, WritesKeepTheFilesPermissionsLinksAndOwnerOrFail) {
  GTEST_SKIP() << "the cases run as another user through fork and setuid, which need POSIX";
}

TEST(AtomicFileTest, StrayTemporaryFilesOfEndedProcessesAreRemovedAndNothingElse) {
  GTEST_SKIP() << "the cases name an ended process through fork, which needs POSIX";
}

#endif

}  // namespace
}  // namespace vostrell::base
