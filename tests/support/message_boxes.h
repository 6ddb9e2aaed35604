// Message boxes in a test process never wait for a click: the test main answers each one as soon
// as it shows. A box the running test does not expect fails that test with the box's text; a test
// that expects boxes registers a sink for their texts while it runs.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace vostrell::testing {

using MessageBoxSink = std::function<void(const QString& text)>;

// The sink of the boxes the running test expects; null: every box is a failure.
inline MessageBoxSink*& ExpectedMessageBoxes() {
  static MessageBoxSink* sink = nullptr;
  return sink;
}

// Watches every widget of the application for a modal dialog coming up. The answer is queued:
// a dialog closed inside its own show() would leave its exec() waiting for ever.
class MessageBoxAnswerer : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (!dialog) return false;
    auto* box = qobject_cast<QMessageBox*>(dialog);
    const QString text = box ? box->text() : dialog->windowTitle();
    if (MessageBoxSink* sink = ExpectedMessageBoxes()) {
      (*sink)(text);
    } else {
      ADD_FAILURE() << "a message box came up where none was expected: \"" << text.toStdString() << '"';
    }
    QPointer<QDialog> guard(dialog);
    QMetaObject::invokeMethod(
        dialog,
        [guard, isBox = box != nullptr] {
          if (!guard) return;
          if (isBox) {
            guard->accept();
          } else {
            guard->reject();
          }
        },
        Qt::QueuedConnection);
    return false;
  }
};

}  // namespace vostrell::testing
