/*
 * Runs the start-up steps in order and decides how a close ends. The first base::UserError ends
 * the start-up, and the result tells how far it came. A close stops the listener before it writes,
 * and it writes only where the settings were read, since otherwise values that never came from the
 * file would replace it.
 */
#include "session/life_cycle.h"

#include "base/user_error.h"

namespace vostrell::session {

StartupResult RunStartup(MapSession& session, const StartupSteps& steps) {
  StartupResult result;
  try {
    steps.loadUnitTypes();
    result.effects = session.ApplySettings(steps.readSettings());
    // Set before the listener opens, so a failure there returns an error together with
    // settingsRead true.
    result.settingsRead = true;
    // A language value other than 0 and 1 leaves the menu's first captions standing.
    if (const auto language = CaptionLanguageOf(session.CurrentSettings().uiLanguage))
      session.ApplyCaptionSet(*language);
    if (const auto command = session.StartupViewFilterCommand()) session.Run(*command);
    steps.openListener(session.CurrentSettings().udpPort);
    result.listening = true;
    if (TrackingOf(session.CurrentSettings().trackOwn) == Tracking::On) session.ShowTrackingMark();
  } catch (const base::UserError& e) {
    result.error = e.what();
  }
  return result;
}

void LoadUnitTypes(MapSession& session, const std::filesystem::path& typeFile,
                   const std::filesystem::path& namesFile, std::ostream& messages) {
  telemetry::UnitTypeTable types;
  try {
    telemetry::LoadUnitTypeTable(types, typeFile);
  } catch (...) {
    // The partly filled table is handed over before the rethrow, with no names.
    session.SetUnitTypes(std::move(types), {});
    throw;
  }
  std::string message;
  telemetry::UnitTypeNames names = telemetry::UnitTypeNames::Load(namesFile, message);
  if (!message.empty()) messages << message << std::endl;
  session.SetUnitTypes(std::move(types), std::move(names));
}

SettingsFile ReadSettingsFile(const std::filesystem::path& file, std::ostream& messages) {
  RemoveStraySettingsTemporaries(file);
  std::optional<std::string> senders;
  SettingsFile read{ReadSettings(file, &senders, &messages), std::nullopt};
  if (senders) {
    read.senders.emplace();
    read.senders->SetAllowed(*senders);
  }
  return read;
}

CloseResult RunClose(bool settingsRead, bool bySignal, const CloseSteps& steps) {
  const bool wasListening = steps.stopListener();
  if (!settingsRead) return {};
  try {
    steps.writeSettings();
    return {};
  } catch (const base::UserError& e) {
    if (bySignal) return {CloseOutcome::EndWithError, e.what()};
    // Restarted only if it ran before; a close must not open a listener that start-up never got.
    if (wasListening) steps.restartListener();
    return {CloseOutcome::StayOpen, e.what()};
  }
}

bool CloseGate::Request(bool bySignal) {
  // Sticky: a later request without a signal does not take the signal back.
  bySignal_ = bySignal_ || bySignal;
  pending_ = true;
  return !Busy();
}

}  // namespace vostrell::session
