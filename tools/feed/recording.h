// The recording file of sent datagrams, written and read: text, one line per datagram,
// "<milliseconds since start><TAB><datagram>", ending in LF (CRLF is read too).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace vostrell::feed {

// The largest payload of a UDP datagram over IPv4.
inline constexpr std::size_t kMaxDatagramBytes = 65507;
// Times have at most this many digits (over 30,000 years of milliseconds).
inline constexpr std::size_t kMaxTimeDigits = 15;

// Why a datagram cannot go into a recording, or an empty text when it can. A datagram holding CR
// or LF cannot be kept on one line and is refused, not escaped: a recording is then byte for
// byte what went out, and the sender never makes such datagrams. Empty datagrams and ones
// longer than UDP carries are refused too.
std::string UnrecordableReason(std::string_view datagram);

// Writes a recording to "<file>.part" and puts it in place of the file on Commit, so a run that
// is killed or fails never leaves a half-written file under the name (nor removes an older one).
class RecordingWriter {
 public:
  // Throws base::UserError when the file cannot be created.
  explicit RecordingWriter(std::filesystem::path file);
  ~RecordingWriter();  // without Commit the partial file is removed
  RecordingWriter(const RecordingWriter&) = delete;
  RecordingWriter& operator=(const RecordingWriter&) = delete;

  // Throws base::UserError for a datagram UnrecordableReason refuses, or when writing fails.
  void Write(std::uint64_t milliseconds, std::string_view datagram);
  // Throws base::UserError when the file cannot be completed or put in place.
  void Commit();
  std::uint64_t Lines() const { return lines_; }

 private:
  void Flush();
  std::filesystem::path file_;
  std::filesystem::path part_;
  std::ofstream out_;
  std::string buffer_;
  std::uint64_t lines_ = 0;
  bool open_ = false;
};

struct RecordedDatagram {
  std::uint64_t milliseconds = 0;
  std::string text;
};

// Reads a recording line by line and checks every line; an error throws base::UserError
// "<file>:<line>: <reason>": a line without a tab, a time that is no whole number of
// milliseconds or runs backwards, an empty datagram, one with a CR, one longer than a UDP
// datagram, an empty line. Memory stays bounded whatever the file holds.
class RecordingReader {
 public:
  // Throws base::UserError when the file cannot be opened.
  explicit RecordingReader(const std::filesystem::path& file);
  // The next datagram; false at the end of the file.
  bool Next(RecordedDatagram& datagram);
  std::size_t LineNumber() const { return line_; }

 private:
  bool NextLine(std::string_view& line);
  std::string name_;
  std::ifstream in_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  bool eof_ = false;
  std::size_t line_ = 0;
  std::uint64_t previous_ = 0;
};

struct RecordingSummary {
  std::uint64_t datagrams = 0;
  std::uint64_t frames = 0;  // "*" datagrams
  std::uint64_t firstMs = 0, lastMs = 0;
  // The pause after the last datagram before a repeat starts: the mean frame interval, or
  // 100 ms for a recording with fewer than two frames.
  std::uint64_t loopPauseMs = 100;
};

// Reads the whole file once. Throws base::UserError at the first bad line, or for a file
// without any datagram.
RecordingSummary CheckRecording(const std::filesystem::path& file);

}  // namespace vostrell::feed
