/*
 * Runs real copies of the program to check that one executable path has at most one running
 * instance, while a copy at another path runs beside it. Both tests build a fresh folder with
 * CopyProgram, start processes on it and judge them by exit code, standard output and the settings
 * file. The first test starts them in sequence, the second all at once.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <csignal>
#include <vector>

#include "e2e_support.h"

namespace vostrell::testing {
namespace {

using SingleInstance = ProgramFolderTest;

TEST_F(SingleInstance, ASecondStartOfTheSamePathEndsAtOnceAndACopyElsewhereRuns) {
  const ProgramCopy first = CopyProgram(root / "app");
  // Replaces the settings CopyProgram wrote; the temporary stream closes at the end of the
  // statement, so the file is complete before the start.
  std::ofstream(first.SettingsFile()) << "[Program setup]\nPort=0\nMap=2\nIcons_width0=16\n";
  QProcess a;
  Start(a, first.executable, first.workDir);
  // The first instance must be up before the others start, or the loop below would be a race.
  ASSERT_GT(WaitForListening(a), 0);
  const std::string settingsBefore = ReadText(first.SettingsFile());

  // The same path, and the same path in other letter case (through a link), end with code 0
  // without reading or writing anything.
  std::filesystem::create_directory_symlink(root / "app", root / "APP");
  for (const auto& exe : {first.executable, root / "APP" / "vostrell"}) {
    QProcess b;
    Start(b, exe, first.workDir);
    ASSERT_TRUE(b.waitForFinished(10000)) << exe;
    EXPECT_EQ(b.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    EXPECT_FALSE(b.readAllStandardOutput().contains("UDP port")) << "the second start opened a port";
    EXPECT_EQ(ReadText(first.SettingsFile()), settingsBefore);
  }
  EXPECT_EQ(a.state(), QProcess::Running);

  // Its settings from CopyProgram also have Port=0, so both instances can listen at once.
  const ProgramCopy other = CopyProgram(root / "other");
  QProcess c;
  Start(c, other.executable, other.workDir);
  EXPECT_GT(WaitForListening(c), 0);

  // SIGTERM closes through the close sequence: both write their settings.
  for (QProcess* p : {&a, &c}) {
    ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
    ASSERT_TRUE(p->waitForFinished(10000));
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
  }
  const std::string settingsAfter = ReadText(first.SettingsFile());
  EXPECT_NE(settingsAfter.find("Icons_width0=16\n"), std::string::npos) << settingsAfter;
  EXPECT_NE(settingsAfter.find("Icons_scale=0\n"), std::string::npos) << settingsAfter;
  EXPECT_NE(ReadText(other.SettingsFile()).find("[Program setup]\n"), std::string::npos);
}

TEST_F(SingleInstance, SimultaneousStartsDoNotBothBecomeTheFirst) {
  const ProgramCopy copy = CopyProgram(root / "race");
  // QProcess can be neither copied nor moved, so the vector holds pointers.
  std::vector<std::unique_ptr<QProcess>> starts;
  for (int i = 0; i < 4; ++i) {
    starts.push_back(std::make_unique<QProcess>());
    Start(*starts.back(), copy.executable, copy.workDir);
  }
  QElapsedTimer t;
  t.start();
  // QProcess notices an exit only while it is waited on, so each is polled in turn.
  auto running = [&] {
    int n = 0;
    // waitForFinished also returns false for a process that has already ended, so the state check
    // keeps it out of the count: three ended and one alive give 1.
    for (auto& p : starts) n += !p->waitForFinished(10) && p->state() != QProcess::NotRunning;
    return n;
  };
  // The body is empty because running() itself waits, up to 10 ms for each live process.
  while (running() > 1 && t.elapsed() < 15000) {
  }
  // Zero fails too: one start must survive.
  ASSERT_EQ(running(), 1);
  for (auto& p : starts) {
    if (p->state() == QProcess::NotRunning) {
      EXPECT_EQ(p->exitCode(), 0);
    } else {
      ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
      EXPECT_TRUE(p->waitForFinished(10000));
    }
  }
}

}  // namespace
}  // namespace vostrell::testing
