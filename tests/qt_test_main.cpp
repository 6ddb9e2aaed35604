// Test main for tests that need a QApplication: offscreen when no display is set, so the same
// tests run with and without one (tests that need pixels skip themselves without a display).
// No message box waits for a click: each is answered as it shows, and one the running test does
// not expect fails it with the box's text (support/message_boxes.h).
#include <gtest/gtest.h>
#include <QApplication>
#include <cstdlib>

#include "support/message_boxes.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  vostrell::testing::MessageBoxAnswerer answerer;
  app.installEventFilter(&answerer);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
