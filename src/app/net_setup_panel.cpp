#include "app/net_setup_panel.h"

#include <QFont>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <climits>

namespace vostrell::app {

NetSetupPanel::NetSetupPanel(QWidget* parent, std::function<void()> onReset) : QFrame(parent) {
  setObjectName(QStringLiteral("Panel1"));
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);
  setAutoFillBackground(true);
  // The panel lies over the map view: presses, drags and double-clicks on it stay with the panel.
  setAttribute(Qt::WA_NoMousePropagation, true);
  setGeometry(0, 0, 201, 89);
  QFont panelFont(QStringLiteral("Tahoma"));
  panelFont.setPixelSize(11);
  setFont(panelFont);
  portField_ = new QSpinBox(this);
  portField_->setObjectName(QStringLiteral("SpinEdit1"));
  // The field exists before start-up fixes the number format: give it the fixed one now, so it
  // never shows the user's own digits or minus sign.
  portField_->setLocale(QLocale::c());
  portField_->setGeometry(40, 16, 121, 22);
  portField_->setRange(INT_MIN, INT_MAX);  // the field itself has no limits
  portField_->setSingleStep(1);
  portField_->setValue(6025);
  resetButton_ = new QPushButton(QStringLiteral("RESET"), this);
  resetButton_->setObjectName(QStringLiteral("Button1"));
  resetButton_->setGeometry(40, 44, 121, 25);
  connect(resetButton_, &QPushButton::clicked, this, [onReset = std::move(onReset)] { onReset(); });
  hide();
}

}  // namespace vostrell::app
