// The start-up and close sequences of the program: their order and what each failure ends. The
// steps that touch files, the socket or the screen are handed in by the shell, so the decisions
// are tested without a window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "session/map_session.h"
#include "telemetry/sender_filter.h"

namespace vostrell::session {

struct StartupSteps {
  std::function<void()> loadUnitTypes;                   // throws base::UserError
  std::function<Settings()> readSettings;                // never fails
  std::function<void(std::uint16_t port)> openListener;  // throws base::UserError
};

struct StartupResult {
  bool settingsRead = false;
  bool listening = false;
  std::optional<std::string> error;  // the failing step's text; the steps after it did not run
  Effects effects;                   // what the settings read start (the data watch, the unit list)
};

// Unit types, settings (with the TOOLS menu's marks), the caption set and view filter they name, the listener
// on their port, and TRACK's mark. A failing step ends the sequence there; the window is usable all the same.
StartupResult RunStartup(MapSession& session, const StartupSteps& steps);

// The unit-type step: the type table (throws base::UserError when it is missing or bad; what was
// read before the fault stays) and the type names with their weapon ranges, which are optional:
// without them there are no threat rings, and what is wrong with the list goes to `messages`.
void LoadUnitTypes(MapSession& session, const std::filesystem::path& typeFile,
                   const std::filesystem::path& namesFile, std::ostream& messages);

// The settings step: the settings file (after removing the stray temporaries of an interrupted
// write) and the sender filter it names, if it names one. Never fails; its notes go to `messages`.
struct SettingsFile {
  Settings settings;
  std::optional<telemetry::SenderFilter> senders;
};
SettingsFile ReadSettingsFile(const std::filesystem::path& file, std::ostream& messages);

struct CloseSteps {
  std::function<bool()> stopListener;     // returns whether it was listening
  std::function<void()> writeSettings;    // throws base::UserError
  std::function<void()> restartListener;  // on the port it had
};

enum class CloseOutcome {
  Close,         // the window closes and the program ends normally
  StayOpen,      // show `error`; the window stays open and listens again
  EndWithError,  // print `error` on standard error and end with exit code 1
};

struct CloseResult {
  CloseOutcome outcome = CloseOutcome::Close;
  std::string error;
};

// Stops the listener and writes the settings when start-up read them. A failed write keeps the
// window open and listening, unless a termination signal asked for the close: nobody may be at the
// screen then (a logout, a terminal's Ctrl+C), so the program ends with the error.
CloseResult RunClose(bool settingsRead, bool bySignal, const CloseSteps& steps);

// When a close may run. A close that arrives while a map loads or a message box is up waits and
// runs as soon as neither is in the way; a termination signal also closes the message box.
class CloseGate {
 public:
  // A close request; true when the close sequence may run now.
  bool Request(bool bySignal);
  // The close sequence has started (or ended without closing): nothing is pending any more.
  void Started() { pending_ = false; }
  void SetLoading(bool loading) { loading_ = loading; }
  void SetStartupEnded() { startupEnded_ = true; }
  void BoxOpened() { ++boxes_; }
  void BoxClosed() { --boxes_; }
  bool Pending() const { return pending_; }
  bool BySignal() const { return bySignal_; }
  bool Loading() const { return loading_; }
  bool Busy() const { return loading_ || boxes_ > 0 || !startupEnded_; }
  // A pending close that may run now.
  bool Due() const { return pending_ && !Busy(); }

 private:
  bool pending_ = false;
  bool bySignal_ = false;
  bool loading_ = false;
  bool startupEnded_ = false;
  int boxes_ = 0;
};

}  // namespace vostrell::session
