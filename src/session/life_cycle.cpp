#include "session/life_cycle.h"

#include "base/user_error.h"

namespace vostrell::session {

StartupResult RunStartup(MapSession& session, const StartupSteps& steps) {
  StartupResult result;
  try {
    steps.loadUnitTypes();
    session.settings = steps.readSettings();
    result.settingsRead = true;
    session.SyncToolMarks();
    // A language value other than 0 and 1 leaves the menu's first captions standing.
    if (const auto language = CaptionLanguageOf(session.settings.uiLanguage))
      session.ApplyCaptionSet(*language);
    if (const auto command = session.StartupViewFilterCommand()) session.Run(*command);
    steps.openListener(session.settings.udpPort);
    result.listening = true;
    if (TrackingOf(session.settings.trackOwn) == Tracking::On) session.ShowTrackingMark();
  } catch (const base::UserError& e) {
    result.error = e.what();
  }
  return result;
}

CloseResult RunClose(bool settingsRead, bool bySignal, const CloseSteps& steps) {
  const bool wasListening = steps.stopListener();
  if (!settingsRead) return {};
  try {
    steps.writeSettings();
    return {};
  } catch (const base::UserError& e) {
    if (bySignal) return {CloseOutcome::EndWithError, e.what()};
    if (wasListening) steps.restartListener();
    return {CloseOutcome::StayOpen, e.what()};
  }
}

bool CloseGate::Request(bool bySignal) {
  bySignal_ = bySignal_ || bySignal;
  pending_ = true;
  return !Busy();
}

}  // namespace vostrell::session
