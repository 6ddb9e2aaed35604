/*
 * Keeps an INI file as a list of lines, each with its own line ending, so that an edit touches
 * only the lines it concerns. Parse takes off the byte order mark and turns UTF-16 into 8-bit
 * text; Serialize puts both back. Reads and edits go through Find, which scans the lines anew at
 * each call, so there is no index to keep in step with changes.
 */
#include "base/ini_file.h"

#include "base/numbers.h"
#include "base/text_encoding.h"
#include "base/text_lines.h"

namespace vostrell::base {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The name of a section header line ("[name]"), or nothing for another line.
std::optional<std::string_view> SectionName(std::string_view line) {
  const std::string_view t = TrimBlanks(line);
  if (t.empty() || t.front() != '[') return std::nullopt;
  const auto close = t.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  // Text after the bracket is ignored: "[ Map ] x" gives "Map".
  return TrimBlanks(t.substr(1, close - 1));
}

// Key and value of a "key=value" line; comment lines (";") and lines without "=" have none.
bool SplitKey(std::string_view line, std::string_view& key, std::string_view& value) {
  const std::string_view t = TrimBlanks(line);
  if (t.empty() || t.front() == ';') return false;
  // The first "=" splits the line, so "a=b=c" has the key "a" and the value "b=c".
  const auto eq = t.find('=');
  if (eq == std::string_view::npos) return false;
  key = TrimBlanks(t.substr(0, eq));
  value = TrimBlanks(t.substr(eq + 1));
  return true;
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

IniFile IniFile::Parse(std::string_view bytes) {
  IniFile ini;
  std::string decoded;
  if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
    ini.encoding_ = FileEncoding::Utf8WithMark;
    bytes.remove_prefix(kUtf8Mark.size());
  } else if (bytes.substr(0, kUtf16LeMark.size()) == kUtf16LeMark ||
             bytes.substr(0, kUtf16BeMark.size()) == kUtf16BeMark) {
    const bool bigEndian = bytes.front() == kUtf16BeMark.front();
    ini.encoding_ = bigEndian ? FileEncoding::Utf16BeWithMark : FileEncoding::Utf16LeWithMark;
    decoded = Utf16BytesToWtf8(bytes.substr(kUtf16LeMark.size()), bigEndian, ini.oddByte_);
    // From here on bytes points into decoded, which therefore has to live until the loop below is
    // done.
    bytes = decoded;
  }
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = at;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    Line line{std::string(bytes.substr(at, end - at)), ""};
    if (end < bytes.size()) {
      // A CR LF pair is one ending, a lone CR or LF is one too: "a\r\nb" becomes "a" with "\r\n"
      // and "b" with an empty ending. An empty ending thus marks a last line that was not
      // terminated.
      const bool crlf = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
      line.eol = crlf ? "\r\n" : std::string(1, bytes[end]);
    }
    at = end + line.eol.size();
    ini.lines_.push_back(std::move(line));
  }
  return ini;
}

// Finds the first section of that name and the first matching key in it. Keys above the first
// header are not found. sectionEnd is one past the section's last line.
IniFile::Found IniFile::Find(std::string_view section, std::string_view key) const {
  Found found;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const auto name = SectionName(lines_[i].text);
    if (found.sectionLine != npos) {
      if (name) {
        // Any header ends the section, even one that repeats its name, so keys under the repeat
        // are not seen.
        found.sectionEnd = i;
        return found;
      }
      std::string_view k, v;
      // The first of several equal keys wins; the scan still goes on, because sectionEnd is needed
      // by Set.
      if (found.keyLine == npos && SplitKey(lines_[i].text, k, v) && EqualsNoCase(k, key)) found.keyLine = i;
    } else if (name && EqualsNoCase(*name, section)) {
      found.sectionLine = i;
    }
  }
  if (found.sectionLine != npos) found.sectionEnd = lines_.size();
  return found;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  const Found f = Find(section, key);
  if (f.keyLine == npos) return std::nullopt;
  std::string_view k, v;
  SplitKey(lines_[f.keyLine].text, k, v);
  // Takes off one matching pair of quotes; the size check keeps a value that is a single quote
  // character whole.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return std::string(v);
}

std::string IniFile::GetString(std::string_view section, std::string_view key,
                               std::string_view fallback) const {
  auto v = Get(section, key);
  return v ? *v : std::string(fallback);
}

std::int32_t IniFile::GetInt(std::string_view section, std::string_view key, std::int32_t fallback) const {
  const auto v = Get(section, key);
  if (!v) return fallback;
  // A value that does not parse as a number gives the fallback, just like a missing key.
  return ParseInt32(*v).value_or(fallback);
}

std::string IniFile::NewLineEnding() const {
  // New lines take the first ending found in the file; the platform's own serves only when no line
  // has one.
  for (const Line& l : lines_)
    if (!l.eol.empty()) return l.eol;
#ifdef _WIN32
  return "\r\n";
#else
  return "\n";
#endif
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  const Found f = Find(section, key);
  const std::string eol = NewLineEnding();
  if (f.keyLine != npos) {
    std::string_view k, v;
    SplitKey(lines_[f.keyLine].text, k, v);
    // The key keeps the file's spelling, but blanks around it go: "  Port = 80" set to 90 becomes
    // "Port=90". k points into the old text, which is replaced only after the new string is
    // complete.
    lines_[f.keyLine].text = std::string(k) + "=" + std::string(value);
    return;
  }
  Line newLine{std::string(key) + "=" + std::string(value), eol};
  if (f.sectionLine != npos) {
    // After the last non-blank line of the section, so blank separator lines stay below it.
    std::size_t insertAt = f.sectionLine + 1;
    // With the header at index 3, keys at 4 and 5 and a blank line at 6, insertAt ends as 6. A
    // section without such lines gets the key right below its header.
    for (std::size_t i = f.sectionLine + 1; i < f.sectionEnd; ++i)
      if (!TrimBlanks(lines_[i].text).empty()) insertAt = i + 1;
    // An unterminated last line needs an ending first, or the new key would run on in the same
    // line.
    if (lines_[insertAt - 1].eol.empty()) lines_[insertAt - 1].eol = eol;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(newLine));
    return;
  }
  if (!lines_.empty() && lines_.back().eol.empty()) lines_.back().eol = eol;
  lines_.push_back(Line{std::string("[").append(section).append("]"), eol});
  lines_.push_back(std::move(newLine));
}

// Removes the first match only, so a repeated key further down in the section becomes the one Get
// returns. The header stays even when its section is left empty.
void IniFile::Remove(std::string_view section, std::string_view key) {
  const Found f = Find(section, key);
  if (f.keyLine != npos) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(f.keyLine));
}

// The empty key may match a line such as "=x", which does no harm as only sectionLine is read.
bool IniFile::HasSection(std::string_view section) const { return Find(section, {}).sectionLine != npos; }

std::string IniFile::Serialize() const {
  std::string text;
  for (const Line& l : lines_) text += l.text + l.eol;
  switch (encoding_) {
    case FileEncoding::Plain: return text;
    case FileEncoding::Utf8WithMark: return std::string(kUtf8Mark) + text;
    case FileEncoding::Utf16LeWithMark:
      return std::string(kUtf16LeMark) + Wtf8ToUtf16Bytes(text, false) + oddByte_;
    case FileEncoding::Utf16BeWithMark:
      return std::string(kUtf16BeMark) + Wtf8ToUtf16Bytes(text, true) + oddByte_;
  }
  return text;
}

}  // namespace vostrell::base
