/*
 * Couples a web view to the map session and to the settings file. StartView creates the view,
 * starts it and registers it as a session observer; StopView undoes this in reverse order. Toggle
 * rereads the file, switches the view and writes the settings back, while the start-up path only
 * reads them. The panel is built once, when first shown, and refilled from the running view at
 * each showing.
 */
#include "app/web_view_control.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

#include "base/user_error.h"
#include "session/map_session.h"
#include "session/roles.h"
#include "web/qr_code.h"
#include "web/web_view.h"

namespace vostrell::app {

WebViewControl::WebViewControl(QWidget* window, session::MapSession& session,
                               std::filesystem::path settingsFile)
    : window_(window), session_(session), settingsFile_(std::move(settingsFile)) {}

// StopView calls into the session, so the session must still be alive here.
WebViewControl::~WebViewControl() { StopView(); }

bool WebViewControl::On() const { return view_ && view_->Running(); }

void WebViewControl::StartFromSettings() {
  settings_ = web::ReadWebSettings(settingsFile_);
  // Settings that are enabled but hold no key start nothing; only Toggle makes a key.
  if (!settings_.enabled || settings_.key.empty()) return;
  QString error;
  if (!StartView(error)) {
    std::fprintf(stderr, "Vostrell: the web view cannot listen on TCP port %u: %s\n",
                 static_cast<unsigned>(settings_.port), qPrintable(error));
    std::fflush(stderr);
  }
}

bool WebViewControl::StartView(QString& error) {
  view_ = std::make_unique<web::WebView>(settings_);
  if (!view_->Start(error)) {
    // A view that failed to start is dropped before it becomes an observer, so StopView later
    // finds nothing to undo.
    view_.reset();
    return false;
  }
  session_.AddObserver(view_.get());
  // Turned on with a map shown: the web view gets the map as a load would give it.
  // (A load makes the icon pool and sets the map index to its terrain.)
  const auto terrain = session::TerrainOf(session_.CurrentSettings().mapIndex);
  if (session_.UnitIcons().Exists() && terrain) {
    view_->MapLoaded(session_, *terrain, session::ReadTerrainFiles(*terrain));
    view_->ViewChanged(session_, session_.Placement());
  }
  // The address itself carries the key, which stays out of every output: only the port is told.
  std::printf("Vostrell: web view on TCP port %u\n", static_cast<unsigned>(view_->Port()));
  std::fflush(stdout);
  return true;
}

void WebViewControl::StopView() {
  if (!view_) return;
  // The session holds a plain pointer to the view, so it must let go of it before the view is
  // destroyed.
  session_.RemoveObserver(view_.get());
  view_->Stop();
  view_.reset();
}

void WebViewControl::Toggle() {
  // Read afresh, so a port changed in the file since start-up is the one used now.
  settings_ = web::ReadWebSettings(settingsFile_);
  if (On()) {
    StopView();
    if (panel_) panel_->hide();
    settings_.enabled = false;
    Save();
    return;
  }
  // Switching off leaves the key in the settings, so switching on again keeps the same one.
  if (settings_.key.empty()) settings_.key = web::MakeAccessKey();
  settings_.enabled = true;
  QString error;
  if (!StartView(error)) {
    std::fprintf(stderr, "Vostrell: the web view cannot listen on TCP port %u: %s\n",
                 static_cast<unsigned>(settings_.port), qPrintable(error));
    std::fflush(stderr);
  }
  // Saved even when the start failed: the setting stays on and the next start-up tries the port
  // again.
  Save();
  if (On()) ShowPanel();
}

void WebViewControl::Save() {
  try {
    web::WriteWebSettings(settingsFile_, settings_);
  } catch (const base::UserError& e) {
    std::fprintf(stderr, "Vostrell: %s\n", e.what());
  }
}

// Needs a view, since the addresses are read from it; Toggle calls this only when On() holds.
void WebViewControl::ShowPanel() {
  if (!panel_) {
    panel_ = new QWidget(window_, Qt::Tool);
    panel_->setObjectName(QStringLiteral("WebViewPanel"));
    panel_->setWindowTitle(QStringLiteral("Vostrell"));
    auto* layout = new QVBoxLayout(panel_);
    addresses_ = new QListWidget(panel_);
    addresses_->setObjectName(QStringLiteral("WebViewAddresses"));
    qr_ = new QLabel(panel_);
    qr_->setObjectName(QStringLiteral("WebViewQrCode"));
    qr_->setAlignment(Qt::AlignCenter);
    auto* copy = new QPushButton(QStringLiteral("COPY"), panel_);
    copy->setObjectName(QStringLiteral("WebViewCopy"));
    layout->addWidget(addresses_);
    layout->addWidget(qr_);
    layout->addWidget(copy);
    connect(copy, &QPushButton::clicked, this, [this] {
      if (QListWidgetItem* item = addresses_->currentItem()) QApplication::clipboard()->setText(item->text());
    });
    // Connected before the list is filled, so selecting the first row below also draws its QR
    // code.
    connect(addresses_, &QListWidget::currentTextChanged, this, [this](const QString& address) {
      qr_->setPixmap(QPixmap::fromImage(web::QrCodeImage(address, 4)));
    });
  }
  addresses_->clear();
  addresses_->addItems(view_->Addresses());
  addresses_->setCurrentRow(0);
  panel_->adjustSize();
  panel_->show();
}

}  // namespace vostrell::app
