/*
 * Writes recordings of datagrams through a temporary file and reads them back under the same
 * datagram size limit. The writer gathers lines in memory, flushes them in large chunks and
 * renames the temporary file only on Commit. The reader keeps unread bytes in a buffer of fixed
 * size: NextLine cuts lines out of it, and Next checks each one and splits it into time and
 * datagram. CheckRecording runs that reader over a whole file to sum it up.
 */
#include "feed/recording.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "base/user_error.h"
#include "feed/text_lines.h"

namespace vostrell::feed {
namespace {

// 15 + 1 + 65507 + 1 = 65524 bytes, not counting the LF.
constexpr std::size_t kMaxLineBytes = kMaxTimeDigits + 1 + kMaxDatagramBytes + 1;  // with a CR
constexpr std::size_t kReadChunk = 1 << 16;
constexpr std::size_t kWriteChunk = 1 << 18;

std::string Excerpt(std::string_view text) {
  return text.size() <= 24 ? std::string(text) : std::string(text.substr(0, 24)) + "...";
}

}  // namespace

std::string UnrecordableReason(std::string_view datagram) {
  if (datagram.empty()) return "an empty datagram cannot be recorded";
  if (datagram.find_first_of("\r\n") != std::string_view::npos)
    return "a datagram holding a line break (CR or LF) cannot be recorded";
  if (datagram.size() > kMaxDatagramBytes) return "a datagram longer than 65507 bytes cannot be recorded";
  return {};
}

RecordingWriter::RecordingWriter(std::filesystem::path file) : file_(std::move(file)) {
  part_ = file_;
  part_ += ".part";
  out_.open(part_, std::ios::binary | std::ios::trunc);
  if (!out_) throw base::UserError("cannot create the recording " + DisplayPath(part_));
  open_ = true;
  // Write flushes once the buffer holds kWriteChunk bytes, so it is shorter than that before an
  // append; the extra room takes one longest line without growing.
  buffer_.reserve(kWriteChunk + kMaxLineBytes);
}

RecordingWriter::~RecordingWriter() {
  if (!open_) return;
  // Closed first because Windows refuses to delete a file that is still open here; the error code
  // overload below keeps the destructor from throwing.
  out_.close();
  std::error_code ec;
  std::filesystem::remove(part_, ec);
}

void RecordingWriter::Write(std::uint64_t milliseconds, std::string_view datagram) {
  if (!open_) throw base::UserError("the recording " + DisplayPath(file_) + " is closed");
  const std::string reason = UnrecordableReason(datagram);
  if (!reason.empty()) throw base::UserError(DisplayPath(file_) + ": " + reason);
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, milliseconds);
  buffer_.append(digits, ec == std::errc() ? static_cast<std::size_t>(end - digits) : 0);
  buffer_ += '\t';
  buffer_ += datagram;
  buffer_ += '\n';
  ++lines_;
  if (buffer_.size() >= kWriteChunk) Flush();
}

void RecordingWriter::Flush() {
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
  if (!out_) throw base::UserError("cannot write the recording " + DisplayPath(part_));
}

void RecordingWriter::Commit() {
  if (!open_) return;
  Flush();
  // Closing pushes out what the stream itself still holds, so a full disk may show only here;
  // hence another check before the rename.
  out_.close();
  if (!out_) throw base::UserError("cannot write the recording " + DisplayPath(part_));
  std::error_code ec;
  std::filesystem::rename(part_, file_, ec);
  if (ec) {
    throw base::UserError("cannot put the recording in place as " + DisplayPath(file_) + " (" + ec.message() +
                          "); it stays in " + DisplayPath(part_));
  }
  open_ = false;
}

RecordingReader::RecordingReader(const std::filesystem::path& file)
    : name_(DisplayPath(file)), in_(file, std::ios::binary), buffer_(kMaxLineBytes + kReadChunk) {
  std::error_code ec;
  // On Linux a directory can open as a stream and fail only on reading, so it is refused here.
  if (!in_ || std::filesystem::is_directory(file, ec))
    throw base::UserError("cannot open the recording " + name_);
}

// The view points into buffer_ and holds only until the next call, which may move the bytes.
// Unread bytes lie in [begin_, end_).
bool RecordingReader::NextLine(std::string_view& line) {
  for (;;) {
    const auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(begin_);
    const auto last = buffer_.begin() + static_cast<std::ptrdiff_t>(end_);
    const auto newline = std::find(first, last, '\n');
    // A last line without LF still counts, while a file that ends in LF gives no extra empty line,
    // because nothing is left unread.
    if (newline != last || (eof_ && begin_ < end_)) {
      const auto length = static_cast<std::size_t>(newline - first);
      ++line_;
      if (length > kMaxLineBytes)
        FailAt(name_, line_, "line longer than " + std::to_string(kMaxLineBytes) + " bytes");
      line = std::string_view(buffer_.data() + begin_, length);
      begin_ += newline != last ? length + 1 : length;
      return true;
    }
    if (eof_) return false;
    // Past this length no LF can make the line valid. The check also leaves at least kReadChunk
    // bytes free after the move, so the read below never asks for zero bytes.
    if (end_ - begin_ > kMaxLineBytes)
      FailAt(name_, line_ + 1, "line longer than " + std::to_string(kMaxLineBytes) + " bytes");
    // Keep the unfinished line and fill up behind it.
    std::copy(first, last, buffer_.begin());
    end_ -= begin_;
    begin_ = 0;
    in_.read(buffer_.data() + end_, static_cast<std::streamsize>(buffer_.size() - end_));
    const auto got = static_cast<std::size_t>(in_.gcount());
    end_ += got;
    // A short last read sets failbit as well as eofbit, yet its bytes count; the loop goes round
    // once more to hand them out.
    if (!in_) {
      if (!in_.eof()) FailAt(name_, line_ + 1, "read error");
      eof_ = true;
    }
  }
}

bool RecordingReader::Next(RecordedDatagram& datagram) {
  std::string_view line;
  if (!NextLine(line)) return false;
  if (line_ == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty()) FailAt(name_, line_, "empty line");
  const auto tab = line.find('\t');
  if (tab == std::string_view::npos)
    FailAt(name_, line_, "expected '<milliseconds><TAB><datagram>', found no tab");
  const std::string_view time = line.substr(0, tab);
  std::uint64_t ms = 0;
  // from_chars alone would take "12x" as 12, so every character is checked first; 15 digits fit
  // easily in 64 bits.
  const bool digits = !time.empty() && time.size() <= kMaxTimeDigits &&
                      time.find_first_not_of("0123456789") == std::string_view::npos;
  if (!digits || std::from_chars(time.data(), time.data() + time.size(), ms).ec != std::errc()) {
    FailAt(name_, line_,
           "time '" + Excerpt(time) + "' is not a whole number of milliseconds (at most " +
               std::to_string(kMaxTimeDigits) + " digits)");
  }
  if (ms < previous_) {
    FailAt(name_, line_,
           "time " + std::to_string(ms) + " ms is earlier than the line before (" +
               std::to_string(previous_) + " ms)");
  }
  const std::string_view text = line.substr(tab + 1);
  if (text.empty()) FailAt(name_, line_, "empty datagram");
  if (text.find('\r') != std::string_view::npos)
    FailAt(name_, line_, "datagram holds a carriage return (CR)");
  if (text.size() > kMaxDatagramBytes) {
    FailAt(name_, line_,
           "datagram of " + std::to_string(text.size()) + " bytes is longer than a UDP datagram (" +
               std::to_string(kMaxDatagramBytes) + ")");
  }
  // Only a line that passed every check changes previous_ and the caller's datagram.
  previous_ = ms;
  datagram.milliseconds = ms;
  datagram.text.assign(text);
  return true;
}

RecordingSummary CheckRecording(const std::filesystem::path& file) {
  RecordingReader reader(file);
  RecordingSummary summary;
  RecordedDatagram d;
  std::uint64_t firstFrame = 0, lastFrame = 0;
  while (reader.Next(d)) {
    if (summary.datagrams == 0) summary.firstMs = d.milliseconds;
    summary.lastMs = d.milliseconds;
    ++summary.datagrams;
    if (!d.text.empty() && d.text.front() == '*') {
      if (summary.frames == 0) firstFrame = d.milliseconds;
      lastFrame = d.milliseconds;
      ++summary.frames;
    }
  }
  if (summary.datagrams == 0) FailAt(DisplayPath(file), 0, "the recording holds no datagrams");
  // Frames at 0, 100 and 200 ms span two intervals, so the pause is 200 / 2 = 100 ms; the minimum
  // of 1 ms covers frames that share one time.
  if (summary.frames >= 2)
    summary.loopPauseMs = std::max<std::uint64_t>(1, (lastFrame - firstFrame) / (summary.frames - 1));
  return summary;
}

}  // namespace vostrell::feed
