// Recording files in trouble: damaged or foreign files each give one clear message; a recorder
// killed at any moment leaves a file that opens with all but the last second; a full disk, a
// folder that cannot be written and the space cap stop recording with one message and leave no
// file that does not open.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "crash_script.h"
#include "recording/chunk_codec.h"
#include "recording/recording_edit.h"
#include "recording_test_support.h"
#include "support/temp_folder.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/writer_process.h"
#endif

namespace vostrell::testing {
namespace {

using recording::Event;
using recording::RecordingError;
using recording::RecordingReader;

// Each frame is 20 unit records and a "*" with one shared time, so 30 frames are 630 events at 0
// to 2900 ms. The same arguments give the same events, which lets the tests compare what a file
// holds with the start of this list.
std::vector<Event> SomeFrames(int frames, std::uint64_t periodMs = 100) {
  std::vector<Event> events;
  for (int k = 0; k < frames; ++k) {
    for (int u = 0; u < 20; ++u)
      events.push_back(Datagram(static_cast<std::uint64_t>(k) * periodMs, UnitText(1, u + k * 0.2, 45, u)));
    events.push_back(Datagram(static_cast<std::uint64_t>(k) * periodMs, "*"));
  }
  return events;
}

// Gives the text of the RecordingError, or an empty string when the file opens and its chunks
// decode. An exception of another type is not caught here and fails the calling test.
std::string OpenError(const std::filesystem::path& file) {
  try {
    RecordingReader reader(file);
    // A damaged chunk that passed opening would show when it is decoded.
    for (std::size_t i = 0; i < reader.Chunks().size(); ++i) reader.Chunk(i);
  } catch (const RecordingError& e) {
    return e.what();
  }
  return "";
}

// The file with its index block's first chunk entry pointing `offset` bytes into the file.
std::string WithIndexEntryAt(const std::string& good, std::uint64_t offset) {
  // The footer starts with the position of the index block, and the magic bytes follow it.
  const std::uint64_t indexOffset = recording::GetU64(good.data() + good.size() - recording::kFooterBytes);
  // The index block is the last one before the footer, so its payload runs from the end of its
  // block header to the start of the footer.
  const std::string_view payload(
      good.data() + indexOffset + recording::kBlockHeaderBytes,
      good.size() - recording::kFooterBytes - indexOffset - recording::kBlockHeaderBytes);
  recording::ByteReader in(payload);
  std::uint64_t count = 0, oldOffset = 0;
  // The payload begins with the chunk count and the first chunk's offset. Both have to be read to
  // find where the rest starts; the old offset is then dropped.
  in.Varint(count);
  in.Varint(oldOffset);
  std::string rewritten;
  recording::PutVarint(rewritten, count);
  recording::PutVarint(rewritten, offset);
  // The remaining entries are copied as raw bytes, so the first offset is the one value that
  // differs from the good index.
  rewritten.append(in.Rest());
  // The new offset may take more or fewer varint bytes than the old one, so the block is encoded
  // anew instead of patched in place. What precedes it is unchanged, so indexOffset still holds
  // for the new footer.
  std::string file = good.substr(0, indexOffset) + recording::EncodeBlock(recording::kIndexBlock, rewritten);
  recording::PutU64(file, indexOffset);
  file.append(recording::kFooterMagic.begin(), recording::kFooterMagic.end());
  return file;
}

TEST(RecordingFiles, BadFilesGiveOneClearMessage) {
  TempFolder folder;
  auto options = TestOptions();
  // 30 frames cover 2.9 s, so a span of 300 ms spreads them over several chunks.
  options.chunkSpanMs = 300;
  const auto goodFile = Record(folder.Path(), SomeFrames(30), options);
  const std::string good = FileBytes(goodFile);
  const std::uint64_t indexOffset = recording::GetU64(good.data() + good.size() - recording::kFooterBytes);
  std::string futureVersion = good;
  // Byte 8 of the header carries the format version, the 2 that the expected message quotes.
  futureVersion[8] = 2;
  std::string flipped = good;
  // The first chunk starts right after the header, so this flips one bit 40 bytes into that
  // chunk's payload and leaves its block header intact.
  flipped[recording::kHeaderBytes + recording::kBlockHeaderBytes + 40] ^= 0x10;
  // Cutting at the index offset removes index and footer but no chunk. The flipped bit must then
  // still be reported as damage, not dropped as the tail of an unclosed recording.
  std::string flippedUnclosed = flipped.substr(0, indexOffset);
  std::string flippedHeader = good;
  flippedHeader[14] ^= 1;
  std::string footerPastEnd = good;
  // Both bytes lie in the index offset at the head of the footer; at 0x7f they make it far larger
  // than the file.
  footerPastEnd[good.size() - 16] = '\x7f';
  footerPastEnd[good.size() - 13] = '\x7f';
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;  // a part of the one message
  };
  // The text recording is 21 bytes, shorter than the 32-byte header, and must still be recognised
  // as text and not called truncated. Of the last three cases, the first offset lies past the
  // file, the second starts 3 bytes before the index so that a block there would run into it, and
  // the third is one byte into the chunk at 32, where no block starts.
  const Case cases[] = {
      {"empty", "", "not a Vostrell recording"},
      {"truncated in the header", good.substr(0, 20), "truncated: it ends inside its header"},
      {"truncated in the mark", good.substr(0, 5), "truncated: it ends inside its header"},
      {"other kind", "\x89PNG\r\n\x1a\n0000000000000000000000000000", "not a Vostrell recording"},
      {"sender's text recording", "0\t1;2;3;4;5;6;7;\n0\t*\n", "vostrell-feed --convert"},
      {"future version", futureVersion, "format version 2 by a newer Vostrell"},
      {"flipped byte in a chunk", flipped, "chunk 1 (at byte 32) fails its checksum"},
      {"flipped byte in a chunk of an unclosed file", flippedUnclosed, "fails its checksum"},
      {"flipped byte in the header", flippedHeader, "header is damaged"},
      {"footer pointing past the end", footerPastEnd, "index points past the end of the file"},
      {"index entry past the end", WithIndexEntryAt(good, good.size() + 100),
       "index points past the end of the file"},
      {"index entry into the index", WithIndexEntryAt(good, indexOffset - 3), "index points past the end"},
      {"index entry off a block", WithIndexEntryAt(good, 33), "index is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = folder / "bad.vrec";
    WriteBytes(file, c.bytes);
    const std::string message = OpenError(file);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    // Whatever the damage, the message has to name the file and fit on one line.
    EXPECT_NE(message.find(recording::DisplayName(file)), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
  // The unedited file opens without a message, so the failures above come from the edits.
  EXPECT_EQ(OpenError(goodFile), "");
  EXPECT_NE(OpenError(folder / "missing.vrec").find("cannot open"), std::string::npos);
}

// A recording cut anywhere after its header opens with the chunks before the cut, and says what
// it dropped; bookmarking it repairs it.
TEST(RecordingFiles, CutRecordingOpensWithItsWholeChunks) {
  TempFolder folder;
  auto options = TestOptions();
  options.chunkSpanMs = 300;
  const std::vector<Event> events = SomeFrames(30);
  const auto goodFile = Record(folder.Path(), events, options);
  const std::string good = FileBytes(goodFile);
  RecordingReader whole(goodFile);
  // The cuts below need a second chunk with others after it.
  ASSERT_GE(whole.Chunks().size(), 5u);
  const auto& second = whole.Chunks()[1];
  // In order: nothing after the header, exactly one whole chunk, inside the second chunk's block
  // header, one byte short of that chunk's end, and two cuts near the end of the file that leave
  // the chunks whole but the closing part incomplete.
  const std::uint64_t cuts[] = {recording::kHeaderBytes, second.offset,
                                second.offset + 5,       second.offset + second.blockBytes - 1,
                                good.size() - 20,        good.size() - 1};
  for (const std::uint64_t cut : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const auto file = folder / "cut.vrec";
    WriteBytes(file, good.substr(0, cut));
    RecordingReader reader(file);
    EXPECT_NE(reader.Warning().find("was not closed"), std::string::npos) << reader.Warning();
    // The expected count comes from the uncut file: a chunk counts when its last byte lies before
    // the cut. The last two cuts keep them all.
    std::size_t wholeChunks = 0;
    for (const auto& c : whole.Chunks())
      if (c.offset + c.blockBytes <= cut) ++wholeChunks;
    EXPECT_EQ(reader.Chunks().size(), wholeChunks);
    // The first two cuts fall on a block boundary, so there is no piece to drop and the warning
    // must not speak of one.
    const bool partial = cut > recording::kHeaderBytes && cut != second.offset;
    EXPECT_EQ(reader.Warning().find("cut off") != std::string::npos, partial) << reader.Warning();
    const auto read = ReadAll(reader);
    // std::equal takes its length from the events read, so a longer list would run past the end of
    // the expected one; this check has to stop the test first.
    ASSERT_LE(read.size(), events.size());
    EXPECT_TRUE(std::equal(read.begin(), read.end(), events.begin()));
    // This must work even for the first cut, where the file holds a header and no chunk.
    // Afterwards the file opens without a warning, with the same events and the one bookmark.
    recording::AddBookmarkToFile(file, 10, "after the crash");
    RecordingReader repaired(file);
    EXPECT_EQ(repaired.Warning(), "");
    EXPECT_EQ(ReadAll(repaired), read);
    EXPECT_EQ(repaired.Bookmarks().size(), 1u);
  }
}

TEST(RecordingFiles, FullDiskStopsRecordingWithOneMessage) {
  TempFolder folder;
  auto options = TestOptions();
  options.minFreeBytes = ~std::uint64_t{0};  // no disk has that much free
  recording::Recorder recorder(folder.Path(), options);
  // The free space is checked in the constructor, so the recorder never starts and the calls
  // further down meet one that is already stopped.
  EXPECT_FALSE(recorder.Recording());
  const auto message = recorder.TakeStopMessage();
  ASSERT_TRUE(message);
  EXPECT_NE(message->find("Recording stopped: less than"), std::string::npos) << *message;
  EXPECT_NE(message->find("free on " + recording::DisplayName(folder.Path())), std::string::npos) << *message;
  EXPECT_FALSE(recorder.TakeStopMessage());  // once
  recorder.Append(0, "*");                   // and nothing else happens
  recorder.Flush();
  recorder.Close();
  // The refused recording leaves no empty or half-made file behind.
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

// The cap is met by the recording alone: it stops, and what it holds opens whole.
TEST(RecordingFiles, RecordingThatReachesTheCapStops) {
  TempFolder folder;
  auto options = TestOptions();
  // The 400 frames are 8400 events, far more than 6000 bytes are expected to hold, and the folder
  // has no older recording whose deletion could make room.
  options.keepBytes = 6000;
  options.chunkSpanMs = 100;
  recording::Recorder recorder(folder.Path(), options);
  const std::vector<Event> events = SomeFrames(400);
  std::size_t fed = 0;
  for (; fed < events.size() && recorder.Recording(); ++fed) {
    Feed(recorder, {events[fed]});
    // A flush after each frame lets the cap be met while the loop still runs, so that Recording()
    // can turn false before the events are used up.
    if (events[fed].text == "*") recorder.Flush();
  }
  EXPECT_LT(fed, events.size());
  const auto message = recorder.TakeStopMessage();
  ASSERT_TRUE(message);
  EXPECT_NE(message->find("reached the space cap of"), std::string::npos) << *message;
  recorder.Close();
  // Closing a recorder that has already stopped must not produce a second message.
  EXPECT_FALSE(recorder.TakeStopMessage());
  RecordingReader reader(recorder.File());
  const auto read = ReadAll(reader);
  // An empty list would pass the comparison below, so some events are required first.
  EXPECT_GT(read.size(), 0u);
  EXPECT_TRUE(std::equal(read.begin(), read.end(), events.begin()));
}

TEST(RecordingFiles, SpaceCapDeletesTheOldestRecordings) {
  TempFolder folder;
  const char* old[] = {"20200101-000000Z.vrec", "20210101-000000Z.vrec", "20220101-000000Z.vrec"};
  // The three old files take 12,000 bytes against a cap of 10,000. Deleting the oldest leaves
  // 8,000, with room for the short new recording, so the other two must stay.
  for (const char* name : old) folder.WriteFile(name, std::string(4000, 'r'));
  // Counted towards the cap, these 9,000 bytes would cost the remaining recordings too; a file
  // that is no recording is neither counted nor deleted.
  folder.WriteFile("notes.txt", std::string(9000, 'n'));
  auto options = TestOptions();
  options.keepBytes = 10'000;
  const auto file = Record(folder.Path(), SomeFrames(3), options);
  EXPECT_FALSE(std::filesystem::exists(folder / old[0]));
  EXPECT_TRUE(std::filesystem::exists(folder / old[1]));
  EXPECT_TRUE(std::filesystem::exists(folder / old[2]));
  EXPECT_TRUE(std::filesystem::exists(folder / "notes.txt"));
  EXPECT_TRUE(std::filesystem::exists(file));
}

#ifndef _WIN32

TEST(RecordingFiles, FolderThatCannotBeWrittenStopsRecording) {
  TempFolder folder;
  const auto readOnly = folder / "read-only";
  std::filesystem::create_directories(readOnly);
  GiveToWriter(readOnly);
  // Mode 0555 takes the write permission from everyone, but root is not bound by it, which is why
  // the recorder below runs as another user.
  ASSERT_EQ(::chmod(readOnly.c_str(), 0555), 0);
  GiveToWriter(folder.Path());
  struct Case {
    const char* name;
    std::filesystem::path folder;
    const char* message;
  };
  const Case cases[] = {
      {"read-only folder", readOnly, "Recording stopped: cannot create "},
      {"folder inside a read-only folder", readOnly / "recordings",
       "Recording stopped: cannot create the folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The body runs in a forked process, where a failed EXPECT would not reach this one. It throws
    // instead, and the text comes back in run.message.
    const WriterRun run = RunAsWriter([&] {
      recording::Recorder recorder(c.folder, TestOptions());
      recorder.Append(0, "1;2;3;4;5;6;7;");
      recorder.Close();
      const auto message = recorder.TakeStopMessage();
      if (recorder.Recording() || !message || message->find(c.message) == std::string::npos)
        throw base::UserError(message.value_or("no message"));
      // No file was created, so File() must not name one.
      if (!recorder.File().empty()) throw base::UserError("a file was named");
    });
    EXPECT_TRUE(run.Returned()) << run.message;
  }
  EXPECT_TRUE(std::filesystem::is_empty(readOnly));
}

// A write that fails half way (the file size limit of the process stands in for a full disk):
// recording stops with its message and the file is cut back to its last whole chunk, so it opens
// with everything written before.
TEST(RecordingFiles, FailingWriteLeavesAFileThatOpens) {
  TempFolder folder;
  const std::vector<Event> events = SomeFrames(600);
  // The file size limit holds for a whole process and a lowered hard limit cannot be raised again
  // without privileges, so a child takes it and the other tests keep theirs.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child reports through its exit code and leaves by _exit, so that it does not go on into
  // the parent's half of the test.
  if (child == 0) {
    // By default SIGXFSZ ends the process. Ignored, the write that passes the limit fails with
    // EFBIG instead, whose text is the "File too large" looked for below.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{20'000, 20'000};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    auto options = TestOptions();
    options.chunkSpanMs = 100;
    recording::Recorder recorder(folder.Path(), options);
    for (std::size_t i = 0; i < events.size() && recorder.Recording(); ++i) {
      Feed(recorder, {events[i]});
      if (events[i].text == "*") recorder.Flush();
    }
    const auto message = recorder.TakeStopMessage();
    recorder.Close();
    const bool stoppedWriting = message &&
                                message->find("Recording stopped: cannot write") != std::string::npos &&
                                message->find("File too large") != std::string::npos;
    ::_exit(stoppedWriting ? 0 : 4);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal has no exit code to read, so this comes before the code is checked.
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "3: no file size limit, 4: recording did not stop with its message";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_LE(std::filesystem::file_size(files[0]), 20'000u);
  RecordingReader reader(files[0]);
  // The file may lack its closing part, but half a chunk at its end would show here as "cut off".
  EXPECT_EQ(reader.Warning().find("cut off"), std::string::npos) << reader.Warning();
  const auto read = ReadAll(reader);
  // More than 100 events are at least five frames of 21, so several chunks were written before the
  // failure.
  EXPECT_GT(read.size(), 100u);
  EXPECT_LT(read.size(), events.size());
  EXPECT_TRUE(std::equal(read.begin(), read.end(), events.begin()));
}

// The caller owns both: it has to wait for the process and close the stream. A pid of -1 means
// that no process was started.
struct Helper {
  pid_t pid = -1;
  FILE* out = nullptr;
};

Helper StartHelper(const std::filesystem::path& folder, int silentAfterMs) {
  const std::string silent = std::to_string(silentAfterMs);
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {};
  const pid_t pid = ::fork();
  // The child's standard output becomes the write end of the pipe. With a negative silentAfterMs
  // the first null pointer already ends the argument list, so the helper sees the folder alone. If
  // the exec fails, the child exits without printing and the reader gets end of file instead of a
  // line.
  if (pid == 0) {
    ::dup2(pipeEnds[1], 1);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    ::execl(VOSTRELL_RECORDING_HELPER, VOSTRELL_RECORDING_HELPER, folder.c_str(),
            silentAfterMs < 0 ? static_cast<char*>(nullptr) : silent.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  // The parent has closed its write end by now; with it open, a helper that died early would leave
  // the reader waiting instead of at end of file.
  return {pid, ::fdopen(pipeEnds[0], "r")};
}

// Killed at any moment, the recorder leaves a file that opens and holds the scripted stream up
// to at most a second before the kill (with a margin for the machine's scheduling); a sender
// that fell silent more than a second before the kill is there whole.
TEST(RecordingFiles, KilledRecorderLeavesAFileWithAllButTheLastSecond) {
  constexpr std::uint64_t kMarginMs = 250;
  struct Moment {
    int killMs;
    int silentAfterMs;  // -1: sends until killed
  };
  // Up to 1250 ms the file may be empty and need only open. Killed at 2350 ms, it must reach at
  // least 1100 ms. In the last two cases the silence began more than 1250 ms before the kill, 300
  // + 1250 = 1550 < 1900 and 1200 + 1250 = 2450 < 2600, so everything sent has to be there.
  const Moment moments[] = {{20, -1},   {400, -1},   {1100, -1},  {2350, -1},
                            {3900, -1}, {1900, 300}, {2600, 1200}};
  for (const auto [moment, silentAfter] : moments) {
    SCOPED_TRACE("killed after " + std::to_string(moment) + " ms, silent after " +
                 std::to_string(silentAfter));
    TempFolder folder;
    Helper helper = StartHelper(folder.Path(), silentAfter);
    ASSERT_GT(helper.pid, 0);
    char line[4096] = {};
    // The helper prints this line once it records, so waiting for it keeps the start of the
    // process out of the measured time.
    ASSERT_TRUE(std::fgets(line, sizeof line, helper.out));
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(moment));
    // The sleep may overrun, so the time is measured. It began after the helper's own clock, so it
    // does not demand more than the helper had time to send.
    const auto killedAt =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_EQ(::kill(helper.pid, SIGKILL), 0);
    int status = 0;
    ::waitpid(helper.pid, &status, 0);
    std::fclose(helper.out);
    // A helper that had ended by itself, after an error for instance, would prove nothing about
    // being killed.
    ASSERT_TRUE(WIFSIGNALED(status));
    std::string file = line;
    ASSERT_EQ(file.rfind("recording ", 0), 0u) << file;
    // Drops the 10 characters of "recording " and the final newline: a line of 20 characters
    // leaves a path of 9.
    file = file.substr(10, file.size() - 11);
    RecordingReader reader(file);
    EXPECT_NE(reader.Warning().find("was not closed"), std::string::npos) << reader.Warning();
    const auto events = ReadAll(reader);
    std::uint64_t last = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
      // The script gives event i from its number alone, so a lost, doubled or reordered event
      // shows as a wrong text at its place.
      ASSERT_EQ(events[i].text, ScriptedText(i)) << "event " << i;
      ASSERT_GE(events[i].timeMs, last);
      last = events[i].timeMs;
    }
    auto due = static_cast<std::uint64_t>(killedAt.count());
    if (silentAfter >= 0 && static_cast<std::uint64_t>(silentAfter) + 1000 + kMarginMs < due) {
      // Everything the helper appended, up to its silence, is in the file.
      ASSERT_FALSE(events.empty());
      // The last append comes shortly before the silence begins, since the helper pauses 3 ms
      // after each frame; 20 ms allow for that.
      EXPECT_GE(events.back().timeMs + 20, static_cast<std::uint64_t>(silentAfter));
      // Nothing was sent after the silence, so the check below must not expect events up to the
      // kill. For a silence at 300 ms, due becomes 1300 and asks for an event at 50 ms or later.
      due = static_cast<std::uint64_t>(silentAfter) + 1000;
    }
    if (due > 1000 + kMarginMs) {
      ASSERT_FALSE(events.empty());
      EXPECT_GE(events.back().timeMs + 1000 + kMarginMs, due);
    }
  }
}

#else

// These carry the names of the POSIX tests, so they are listed as skipped with a reason instead of
// being absent.
TEST(RecordingFiles, FolderThatCannotBeWrittenStopsRecording) {
  GTEST_SKIP() << "the cases run as another user through fork and setuid, which need POSIX";
}
TEST(RecordingFiles, KilledRecorderLeavesAFileWithAllButTheLastSecond) {
  GTEST_SKIP() << "the recorder process is killed with SIGKILL, which needs POSIX";
}
TEST(RecordingFiles, FailingWriteLeavesAFileThatOpens) {
  GTEST_SKIP() << "the failing write comes from a file size limit set in a forked process, which needs POSIX";
}

#endif

}  // namespace
}  // namespace vostrell::testing
