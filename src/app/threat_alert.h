// The threat warning's window side: the small dialog that asks which coalition the own aircraft
// flies with, and the tone that sounds once when a frame brings the aircraft inside a hostile ring.
#pragma once

#include <QObject>

#include "session/map_session.h"

class QSoundEffect;
class QWidget;

namespace vostrell::app {

// Object names of the dialog's two answers.
inline constexpr const char* kSideRedButton = "SideRedButton";
inline constexpr const char* kSideBlueButton = "SideBlueButton";

// Asks RED or BLUE in a message box; Unset when it is closed without an answer.
session::OwnSide AskOwnSide(QWidget* parent, base::Language language);

// Plays the tone on the frame that brings the own aircraft inside a ring while ThreatSound is on.
// The audio output opens at the first tone; without a sound device the tone is simply not heard.
class ThreatSound : public QObject, public session::SessionObserver {
 public:
  explicit ThreatSound(QObject* parent);
  void FrameCompleted(const session::MapSession& session, const session::CompletedFrame& frame) override;
  // How many times the tone was started.
  int Plays() const { return plays_; }

 private:
  QSoundEffect* effect_ = nullptr;
  int plays_ = 0;
};

}  // namespace vostrell::app
