/*
 * Turns a clicked button into a coalition value, and turns the session's threat state, read as a
 * frame completes, into a tone from one reused effect object.
 */
#include "app/threat_alert.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSoundEffect>
#include <QUrl>

namespace vostrell::app {
namespace {

// The length is passed along, so the view needs no terminating null.
QString Text(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

session::OwnSide AskOwnSide(QWidget* parent, base::Language language) {
  QMessageBox box(QMessageBox::Question, QString::fromUtf8(session::MapSession::kCaption),
                  Text(base::texts::kOwnSideQuestion.Pick(language)), QMessageBox::NoButton, parent);
  QPushButton* red = box.addButton(Text(base::texts::kRedCoalition.Pick(language)), QMessageBox::AcceptRole);
  red->setObjectName(kSideRedButton);
  QPushButton* blue =
      box.addButton(Text(base::texts::kBlueCoalition.Pick(language)), QMessageBox::AcceptRole);
  blue->setObjectName(kSideBlueButton);
  // Blocks in a nested event loop; both buttons share one role, so the pointer comparison below
  // tells the answers apart.
  box.exec();
  if (box.clickedButton() == red) return session::OwnSide::Red;
  if (box.clickedButton() == blue) return session::OwnSide::Blue;
  return session::OwnSide::Unset;
}

ThreatSound::ThreatSound(QObject* parent) : QObject(parent) {}

void ThreatSound::FrameCompleted(const session::MapSession& session, const session::CompletedFrame&) {
  if (!session.Threat().entered || !session.CurrentSettings().tools.threatSound) return;
  // Created once and owned through the parent, so no destructor has to delete it.
  if (!effect_) {
    effect_ = new QSoundEffect(this);
    effect_->setSource(QUrl(QStringLiteral("qrc:/sounds/threat_tone.wav")));
  }
  effect_->play();
  // Counts requests to play, heard or not.
  ++plays_;
}

}  // namespace vostrell::app
