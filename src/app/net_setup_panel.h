// The network set-up panel over the top-left corner of the map: the port field and the RESET
// button, hidden until the NET SETUP command shows it.
#pragma once

#include <QFrame>
#include <functional>

class QPushButton;
class QSpinBox;

namespace vostrell::app {

class NetSetupPanel : public QFrame {
 public:
  NetSetupPanel(QWidget* parent, std::function<void()> onReset);
  QSpinBox* PortField() const { return portField_; }

 private:
  QSpinBox* portField_ = nullptr;
  QPushButton* resetButton_ = nullptr;
};

}  // namespace vostrell::app
