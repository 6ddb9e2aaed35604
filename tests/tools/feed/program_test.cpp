// The program itself: exit codes and messages, and a termination signal in the middle of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// Runs the built sender as a separate process and judges it from outside, by exit code, printed
// text and the datagrams that reach a loopback socket. RunProgram goes through the shell and suits
// runs that end by themselves. The signal test uses posix_spawn instead, because it needs the
// process id to send SIGTERM while frames are still flowing. It receives three frames, signals,
// waits for the exit and only then drains the socket, so that its counts can be compared with the
// printed summary.
extern char** environ;
#endif

#include "base/atomic_file.h"
#include "feed/feed_test_support.h"
#include "telemetry/udp_socket.h"

namespace vostrell::feed {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int exitCode = -1;
  std::string output;  // stdout and stderr
};

// The shell sends both streams to the log and empties it at the start of each run, so one log file
// can serve many runs in turn.
ProgramRun RunProgram(const std::string& args, const fs::path& log) {
  const std::string command =
      std::string("\"") + VOSTRELL_FEED_EXE + "\" " + args + " > \"" + log.string() + "\" 2>&1";
  int status = std::system(command.c_str());
#ifndef _WIN32
  // On POSIX std::system returns a wait status, which must be unpacked to get the exit code; a run
  // ended by a signal becomes -1.
  status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  return {status, base::ReadWholeFile(log)};  // the shell has made the log
}

TEST(Program, ExitCodes) {
  TempFolder folder;
  const fs::path log = folder.Path() / "log.txt";
  const ProgramRun help = RunProgram("--help", log);
  EXPECT_EQ(help.exitCode, 0);
  for (const char* name : {"--host", "--port", "--terrain", "--settings", "--fps", "--units", "--duration",
                           "--record", "--replay", "--loop", "--types", "--airfields", "--quiet", "--help"})
    EXPECT_NE(help.output.find(name), std::string::npos) << name;

  for (const char* bad : {"--units 0", "--loop", "--frobnicate", "--fps fast", "--port 70000", "extra"}) {
    const ProgramRun run = RunProgram(bad, log);
    EXPECT_EQ(run.exitCode, 2) << bad;
    EXPECT_NE(run.output.find("vostrell-feed: "), std::string::npos) << run.output;
  }

  const fs::path recording = folder.Path() / "bad.txt";
  folder.WriteFile("bad.txt", "0\t*\n5\n");
  const ProgramRun bad = RunProgram("--replay \"" + recording.string() + "\"", log);
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.output.find(recording.string() + ":2: expected"), std::string::npos) << bad.output;

  // The recording is still the malformed one, which alone gives exit code 1. Code 2 shows that the
  // clash of paths is found before the contents are judged.
  const ProgramRun same =
      RunProgram("--replay \"" + recording.string() + "\" --record \"" + recording.string() + "\"", log);
  EXPECT_EQ(same.exitCode, 2);
  EXPECT_NE(same.output.find("the same file"), std::string::npos) << same.output;
}

#ifndef _WIN32
// SIGTERM ends the program after the frame under way, with exit code 0 and the summary, and
// every frame sent arrives whole.
TEST(Program, TerminateFinishesTheFrame) {
  TempFolder folder;
  telemetry::UdpSocket receiver;
  std::string error;
  ASSERT_EQ(receiver.Bind(0, error), telemetry::BindResult::Ok) << error;
  receiver.SetReceiveBuffer(4 << 20);
  const std::string port = std::to_string(receiver.LocalPort());
  const std::string out = (folder.Path() / "out.txt").string();
  std::vector<std::string> args = {VOSTRELL_FEED_EXE, "--port", port,    "--terrain", "nttr",
                                   "--units",         "40",     "--fps", "50"};
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay unchanged until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, VOSTRELL_FEED_EXE, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  auto received = ReceiveFrames(receiver, 3);
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Whatever is still queued.
  std::vector<char> buffer(70000);
  // The sender has exited, so nothing more can be queued; a negative result means the socket is
  // empty and ends the loop.
  std::uint32_t sender = 0;
  for (long n; (n = receiver.ReceiveFrom(buffer.data(), buffer.size(), sender)) >= 0;)
    received.emplace_back(buffer.data(), static_cast<std::size_t>(n));

  // 40 units and the end mark make 41 datagrams a frame, so three frames are at least 123. A
  // remainder would mean a frame cut short or a datagram lost.
  ASSERT_GE(received.size(), 3u * 41u);
  EXPECT_EQ(received.size() % 41, 0u);
  EXPECT_EQ(received.back(), "*");
  const auto frames = static_cast<std::size_t>(std::count(received.begin(), received.end(), "*"));
  const std::string printed = folder.ReadFile("out.txt");
  EXPECT_NE(printed.find("vostrell-feed: sent " + std::to_string(frames) + " frames, " +
                         std::to_string(received.size()) + " datagrams"),
            std::string::npos)
      << printed;
}
#endif

}  // namespace
}  // namespace vostrell::feed
