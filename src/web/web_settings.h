// The web view's settings, kept in section "Web" of the settings file: whether it serves, its TCP
// port, the access key every request must carry, the extra client networks it lets in and which
// units it shows. The section exists only once the web view has been turned on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vostrell::web {

inline constexpr const char* kWebSection = "Web";
inline constexpr std::uint16_t kDefaultPort = 6080;

struct WebSettings {
  bool enabled = false;
  std::uint16_t port = kDefaultPort;
  std::string key;                     // empty until the web view is first turned on
  std::optional<std::string> clients;  // more client networks, read like the telemetry senders
  std::optional<int> show;             // the view filter's value (0..3); none: the window's filter
  bool sectionPresent = false;         // the file has the section
};

// Reads the section; missing or unreadable values are the defaults. Never fails.
WebSettings ReadWebSettings(const std::filesystem::path& file);

// Writes the section into the file, keeping everything else in it, in one step, and makes the file
// readable by its owner only, since it holds the key. Throws base::UserError
// "Unable to write to <path>".
void WriteWebSettings(const std::filesystem::path& file, const WebSettings& settings);

// A new access key: 128 random bits from the system's source, as 32 lower-case hex digits.
std::string MakeAccessKey();

// Whether `given` is `key`, in time that depends on the lengths only (not on where they differ).
// An empty key matches nothing.
bool KeyMatches(std::string_view key, std::string_view given);

}  // namespace vostrell::web
