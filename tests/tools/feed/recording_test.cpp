// The recording format: written, read back, checked, and its faults named by file and line.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/user_error.h"
#include "feed/feed_test_support.h"
#include "feed/recording.h"

namespace vostrell::feed {
namespace {

namespace fs = std::filesystem;

// Drives the recording writer, the reader and the checker through real files in a temporary
// folder. Text goes in through RecordingWriter, reaches its final name only with Commit, and comes
// back through ReadAll or is summed up by CheckRecording. The remaining tests feed the reader
// hand-written text, some of it odd but accepted, the rest refused with a message that is compared
// whole.
TEST(Recording, WriteAndReadBack) {
  TempFolder folder;
  const fs::path file = folder.Path() / "rec.txt";
  // The values sit at the edges of the format: equal times, a tab inside the text (only the first
  // tab of a line separates), bytes that are not plain ASCII, the largest time of 15 digits and
  // the longest datagram.
  const std::vector<std::pair<std::uint64_t, std::string>> lines = {
      {0, "1;-300.000;90.0;700.000;9;1;1;"},
      {0, "*"},
      {17, "quit"},
      {17, "tab\tinside"},
      {250, "\xC3\xA4\x01\x7F bytes"},
      {999999999999999, std::string(kMaxDatagramBytes, 'x')}};
  {
    RecordingWriter writer(file);
    for (const auto& [ms, text] : lines) writer.Write(ms, text);
    EXPECT_FALSE(fs::exists(file));  // only the partial file so far
    writer.Commit();
  }
  EXPECT_FALSE(fs::exists(folder.Path() / "rec.txt.part"));
  EXPECT_EQ(folder.ReadFile("rec.txt").substr(0, 34), "0\t1;-300.000;90.0;700.000;9;1;1;\n0");
  const auto back = ReadAll(file);
  ASSERT_EQ(back.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(back[i].milliseconds, lines[i].first);
    EXPECT_EQ(back[i].text, lines[i].second);
  }
  const RecordingSummary summary = CheckRecording(file);
  EXPECT_EQ(summary.datagrams, lines.size());
  EXPECT_EQ(summary.frames, 1u);
  // There is a single frame end here, so no gap between frames to measure, and the pause is 100
  // ms.
  EXPECT_EQ(summary.loopPauseMs, 100u);
}

TEST(Recording, RefusesLineBreaksAndKeepsAnOlderFile) {
  TempFolder folder;
  const fs::path file = folder.Path() / "rec.txt";
  folder.WriteFile("rec.txt", "0\told\n");
  for (const std::string& bad : {std::string("a\nb"), std::string("a\rb"), std::string("end\r"),
                                 std::string(), std::string(kMaxDatagramBytes + 1, 'x')}) {
    // Each round opens a new writer and drops it without a commit after the refused write, so even
    // the good first line must not reach rec.txt.
    RecordingWriter writer(file);
    writer.Write(0, "fine");
    EXPECT_THROW(writer.Write(1, bad), base::UserError);
  }
  {
    RecordingWriter writer(file);  // never committed: a run that failed
    writer.Write(5, "new");
  }
  EXPECT_EQ(folder.ReadFile("rec.txt"), "0\told\n");
  EXPECT_FALSE(fs::exists(folder.Path() / "rec.txt.part"));
  EXPECT_THROW(RecordingWriter(folder.Path() / "no such folder" / "rec.txt"), base::UserError);
}

TEST(Recording, ToleratesEditorHabits) {
  TempFolder folder;
  const fs::path file = folder.Path() / "rec.txt";
  // A byte order mark, CRLF line ends and a last line without a line end are all accepted, and
  // none of them may show up in the datagram text.
  folder.WriteFile("rec.txt",
                   "\xEF\xBB\xBF"
                   "0\t1;2;3;4;5;6;7;\r\n0\t*\r\n100\t2;2;3;4;5;6;7;\r\n100\t*");
  const auto all = ReadAll(file);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].text, "1;2;3;4;5;6;7;");
  EXPECT_EQ(all[3].text, "*");
  EXPECT_EQ(all[3].milliseconds, 100u);
  EXPECT_EQ(CheckRecording(file).loopPauseMs, 100u);
}

TEST(Recording, BadFilesNameFileAndLine) {
  struct Case {
    std::string text;
    std::string expected;  // after "<file>:"
  };
  const std::string tooLong(70000, 'y');
  // Times may repeat but not go back, and a carriage return is refused inside a datagram although
  // one at the line end is dropped. The line limit of 65524 equals 15 digits, a tab, 65507 bytes
  // and one carriage return; it holds with or without a line end after the long line. An empty
  // file has no line to name, so its message follows the colon with a space.
  const Case cases[] = {
      {"0\t*\nno tab here\n", "2: expected '<milliseconds><TAB><datagram>', found no tab"},
      {"x1\t*\n", "1: time 'x1' is not a whole number of milliseconds (at most 15 digits)"},
      {"-5\t*\n", "1: time '-5' is not a whole number of milliseconds (at most 15 digits)"},
      {" 5\t*\n", "1: time ' 5' is not a whole number of milliseconds (at most 15 digits)"},
      {"1.5\t*\n", "1: time '1.5' is not a whole number of milliseconds (at most 15 digits)"},
      {"\t*\n", "1: time '' is not a whole number of milliseconds (at most 15 digits)"},
      {"1234567890123456\t*\n",
       "1: time '1234567890123456' is not a whole number of milliseconds (at most 15 digits)"},
      {"10\t*\n20\t*\n15\t*\n", "3: time 15 ms is earlier than the line before (20 ms)"},
      {"0\t*\n\n1\t*\n", "2: empty line"},
      {"0\t*\n1\t\n", "2: empty datagram"},
      {"0\ta\rb\n", "1: datagram holds a carriage return (CR)"},
      {"0\t" + std::string(kMaxDatagramBytes + 1, 'x') + "\n",
       "1: datagram of 65508 bytes is longer than a UDP datagram (65507)"},
      {"0\t*\n0\t" + tooLong, "2: line longer than 65524 bytes"},
      {"0\t*\n0\t" + tooLong + "\n0\t*\n", "2: line longer than 65524 bytes"},
      {"", " the recording holds no datagrams"},
  };
  TempFolder folder;
  const fs::path file = folder.Path() / "bad.txt";
  for (const Case& c : cases) {
    folder.WriteFile("bad.txt", c.text);
    try {
      CheckRecording(file);
      ADD_FAILURE() << "no error for " << c.text.substr(0, 40);
    } catch (const base::UserError& e) {
      EXPECT_EQ(std::string(e.what()), file.string() + ":" + c.expected);
    }
  }
  // A missing file and a folder in place of a file must give the same kind of error as bad
  // contents.
  EXPECT_THROW(CheckRecording(folder.Path() / "missing.txt"), base::UserError);
  EXPECT_THROW(CheckRecording(folder.Path()), base::UserError);
}

}  // namespace
}  // namespace vostrell::feed
