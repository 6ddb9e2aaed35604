// The window's part of the web view: starts it at start-up when the settings say so, turns it on
// and off from the TOOLS menu (making and keeping the access key the first time), and shows the
// panel with the addresses it can be opened at, their QR code and a button that copies one.
#pragma once

#include <QObject>

#include <filesystem>
#include <memory>

#include "web/web_settings.h"

class QLabel;
class QListWidget;
class QWidget;

namespace vostrell::session {
class MapSession;
}

namespace vostrell::web {
class WebView;
}

namespace vostrell::app {

class WebViewControl : public QObject {
  Q_OBJECT
 public:
  // `window` holds the panel; the window owns this control (not as a Qt child: it must go before
  // the session does).
  WebViewControl(QWidget* window, session::MapSession& session, std::filesystem::path settingsFile);
  ~WebViewControl() override;

  // Starts the web view when the settings file has it on (start-up). A port that cannot be bound
  // leaves it off with a line on standard error.
  void StartFromSettings();
  // The menu command: on (with its panel) or off; the choice and the key are kept in the file.
  void Toggle();
  bool On() const;

  web::WebView* View() const { return view_.get(); }
  // A window of its own beside the map (not a dialog: nothing waits for it).
  QWidget* Panel() const { return panel_; }

 private:
  bool StartView(QString& error);
  void StopView();
  void ShowPanel();
  void Save();

  QWidget* window_;
  session::MapSession& session_;
  std::filesystem::path settingsFile_;
  web::WebSettings settings_;
  std::unique_ptr<web::WebView> view_;
  QWidget* panel_ = nullptr;
  QListWidget* addresses_ = nullptr;
  QLabel* qr_ = nullptr;
};

}  // namespace vostrell::app
