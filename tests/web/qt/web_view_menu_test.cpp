// WEB VIEW in the TOOLS menu of the real window: turning it on makes and keeps a key in a file only
// its owner reads, serves on the configured port and shows the panel with the addresses, their QR
// code and a copy button; turning it off stops serving and keeps the key; the next start serves
// again when it was left on. The key never goes to the program's output.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "app/main_window.h"
#include "app/web_view_control.h"
#include "base/atomic_file.h"
#include "web/web_settings.h"
#include "web/web_view.h"
#include "web_test_support.h"

namespace vostrell::app {
namespace {

using vostrell::testing::HttpExchange;
using vostrell::testing::MessageBoxWatcher;
using vostrell::testing::ScratchFolder;
using vostrell::testing::StatusOf;

TEST(WebViewMenu, OnWithAKeyAndPanelOffAndOnAgainAtTheNextStart) {
  ScratchFolder folder("web-menu");
  folder.WriteFile("QEL_NTTR/techniks.dat", "");
  // Port 0: any free port (the default, 6080, is not for tests).
  folder.WriteFile("vostrell.ini", "[Program setup]\nPort=0\nLang=0\nMap=2\n[Web]\nPort=0\n");
  const auto file = folder.Path() / "vostrell.ini";
  MessageBoxWatcher boxes;
  std::string key;
  {
    MainWindow form({file});
    QAction* item = form.Item("WebViewItem");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), QStringLiteral("WEB VIEW"));
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(form.Item("ToolsMenu")->menu()->actions().back(), item);
    ::testing::internal::CaptureStdout();
    item->trigger();
    const std::string output = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(form.WebView()->On());
    EXPECT_TRUE(item->isChecked());
    const web::WebSettings stored = web::ReadWebSettings(file);
    key = stored.key;
    EXPECT_TRUE(stored.enabled);
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(stored.port, 0);
    EXPECT_EQ(output.find(key), std::string::npos) << output;
    EXPECT_NE(output.find("web view on TCP port"), std::string::npos) << output;
#ifndef _WIN32
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
    const std::uint16_t port = form.WebView()->View()->Port();
    ASSERT_NE(port, 0);
    EXPECT_EQ(
        StatusOf(HttpExchange(port, "GET /?key=" + QByteArray::fromStdString(key) + " HTTP/1.1\r\n\r\n")),
        200);

    // The panel: every address with the key, the first as a QR code, and a copy button.
    QWidget* panel = form.WebView()->Panel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    auto* addresses = panel->findChild<QListWidget*>(QStringLiteral("WebViewAddresses"));
    ASSERT_TRUE(addresses);
    ASSERT_GE(addresses->count(), 1);
    const QString local =
        QStringLiteral("http://127.0.0.1:%1/?key=%2").arg(port).arg(QString::fromStdString(key));
    EXPECT_EQ(addresses->item(addresses->count() - 1)->text(), local);
    const QString tail = QStringLiteral(":%1/?key=%2").arg(port).arg(QString::fromStdString(key));
    for (int i = 0; i < addresses->count(); ++i) EXPECT_TRUE(addresses->item(i)->text().endsWith(tail));
    const QPixmap qr = panel->findChild<QLabel*>(QStringLiteral("WebViewQrCode"))->pixmap();
    EXPECT_FALSE(qr.isNull());
    EXPECT_GT(qr.width(), 100);
    addresses->setCurrentRow(addresses->count() - 1);
    panel->findChild<QPushButton*>(QStringLiteral("WebViewCopy"))->click();
    EXPECT_EQ(QApplication::clipboard()->text(), local);

    // Off: nothing is served any more; the key stays for the next time.
    item->trigger();
    EXPECT_FALSE(form.WebView()->On());
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(StatusOf(HttpExchange(port, "GET / HTTP/1.1\r\n\r\n", 1000)), 0);
    EXPECT_FALSE(web::ReadWebSettings(file).enabled);
    EXPECT_EQ(web::ReadWebSettings(file).key, key);
    item->trigger();
    EXPECT_EQ(web::ReadWebSettings(file).key, key);
    EXPECT_TRUE(form.WebView()->On());
    form.close();
  }
  // The window's own write at close kept the section; the next start serves at once.
  EXPECT_TRUE(web::ReadWebSettings(file).enabled);
  MainWindow again({file});
  EXPECT_TRUE(again.WebView()->On());
  EXPECT_TRUE(again.Item("WebViewItem")->isChecked());
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

TEST(WebViewMenu, AUserWhoNeverTurnsItOnKeepsTheSevenKeys) {
  ScratchFolder folder("web-untouched");
  folder.WriteFile("QEL_NTTR/techniks.dat", "");
  const auto file = folder.Path() / "vostrell.ini";
  MessageBoxWatcher boxes;
  {
    MainWindow form({file});
    EXPECT_FALSE(form.WebView()->On());
    form.close();
  }
  const std::string text = base::ReadWholeFile(file);
  EXPECT_EQ(text.find("[Web]"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '='), 7) << text;
}

}  // namespace
}  // namespace vostrell::app
