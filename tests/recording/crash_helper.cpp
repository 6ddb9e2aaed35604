// A recorder in a process of its own, for the crash tests: records a scripted stream in real
// time into the folder named on its command line until it is killed. Prints "recording <file>"
// once the recording has started; event i of the script is ScriptedText(i) in
// crash_script.h, appended at the milliseconds since the start. With a second argument MS it
// falls silent after MS milliseconds (a sender that stopped), still recording.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "crash_script.h"
#include "recording/recorder.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: recording_crash_helper FOLDER [SILENT_AFTER_MS]\n");
    return 2;
  }
  const long silentAfter = argc == 3 ? std::atol(argv[2]) : -1;
  vostrell::recording::RecorderOptions options;
  options.minFreeBytes = 0;
  vostrell::recording::Recorder recorder(argv[1], options);
  const auto start = std::chrono::steady_clock::now();
  if (!recorder.Recording()) {
    std::fprintf(stderr, "%s\n", recorder.TakeStopMessage().value_or("not recording").c_str());
    return 1;
  }
  std::printf("recording %s\n", recorder.File().string().c_str());
  std::fflush(stdout);
  for (std::uint64_t i = 0;;) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (silentAfter >= 0 && ms.count() > silentAfter) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    recorder.Append(static_cast<std::uint64_t>(ms.count()), vostrell::testing::ScriptedText(i));
    ++i;
    // A frame of records in one go, then a pause, as a sender does.
    if (i % vostrell::testing::kScriptFrame == 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
}
