// vostrell-feed: the telemetry sender's command line. Ctrl+C and SIGTERM end the run after the
// frame under way, with the summary printed.
#include <atomic>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "feed/feed_options.h"
#include "feed/feed_runner.h"
#include "feed/repo_files.h"

namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler may only touch a lock-free flag");

}  // namespace

extern "C" {
static void RequestStop(int) { stopRequested.store(true); }
}

int main(int argc, char** argv) {
  using namespace vostrell::feed;
  Options options;
  try {
    options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const OptionError& e) {
    std::cerr << "vostrell-feed: " << e.what() << "\n(vostrell-feed --help lists the options)\n";
    return 2;
  }
  if (options.help) {
    std::cout << UsageText();
    return 0;
  }
  // A shell starts background jobs with Ctrl+C ignored, leaving their end to the script; keep it so.
  if (std::signal(SIGINT, RequestStop) == SIG_IGN) std::signal(SIGINT, SIG_IGN);
  std::signal(SIGTERM, RequestStop);

  Environment env;
  env.executableDir = ExecutablePath(argc > 0 ? argv[0] : nullptr).parent_path();
  std::error_code ec;
  env.workingDir = std::filesystem::current_path(ec);
  env.out = &std::cout;
  env.err = &std::cerr;
  env.stop = &stopRequested;
  return RunFeed(options, env);
}
