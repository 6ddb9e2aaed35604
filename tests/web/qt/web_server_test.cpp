// The web view's server on a real port with real sockets: the key, the paths, the request limits,
// the Origin of WebSocket clients, malformed frames, idle connections and a client that never
// reads. Each bad client is refused or dropped, and a good client is served all the same.
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "app/app_test_support.h"
#include "session/life_cycle.h"
#include "session/map_session.h"
#include "support/terrain_fixture.h"
#include "telemetry/unit_type_names.h"
#include "telemetry/unit_type_table.h"
#include "view/unit_picture.h"
#include "web/frame_message.h"
#include "web/web_view.h"
#include "web_test_support.h"

namespace vostrell::web {
namespace {

using vostrell::testing::HttpExchange;
using vostrell::testing::kWebKey;
using vostrell::testing::ProcessEventsUntil;
using vostrell::testing::StatusOf;

// Gives each test its own web view, already started, and helpers that speak raw HTTP to it or push
// frames into it. Server and test share one event loop, so the server gets on only while a helper
// or a wait runs that loop; a plain blocking wait would stall both.
class WebServerTest : public ::testing::Test {
 protected:
  WebServerTest() {
    WebSettings settings;
    settings.enabled = true;
    // Port 0 has the system pick a free port, so tests never clash over one. The real number is
    // known only after Start, which is why the helpers ask Port() each time.
    settings.port = 0;
    settings.key = kWebKey;
    view = std::make_unique<WebView>(settings);
    QString error;
    // A constructor cannot use ASSERT_TRUE, so the outcome is kept here and each test checks it
    // first.
    started = view->Start(error);
  }
  std::uint16_t Port() const { return view->Port(); }
  // Each line in `fields` must bring its own CRLF; the blank line that ends the head is added
  // here.
  QByteArray Get(const QByteArray& target, const QByteArray& fields = {}) {
    return HttpExchange(Port(), "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + fields + "\r\n");
  }
  // Builds the opening request by hand, so that a test can send any Origin and read the bare
  // status line, which QWebSocket would hide.
  QByteArray Handshake(const QByteArray& target, const QByteArray& origin) {
    QByteArray head =
        "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(Port()) +
        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
        "Sec-WebSocket-Version: 13\r\n";
    // An empty origin leaves the field out altogether, which is not the same as sending it empty.
    // The malformed frame and slow reader tests count on such a handshake being accepted when the
    // key is right.
    if (!origin.isEmpty()) head += "Origin: " + origin + "\r\n";
    return head + "\r\n";
  }
  QString SocketUrl() const {
    return QStringLiteral("ws://127.0.0.1:%1/socket?key=%2").arg(Port()).arg(kWebKey);
  }
  // A frame of `count` units published as the session would.
  void Publish(int count) {
    // The count must not be negative: the cast would turn -1 into an enormous size.
    std::vector<session::ShownUnit> units(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      units[static_cast<std::size_t>(i)].xKm = i;
      units[static_cast<std::size_t>(i)].coalitionColour = 0x0000FF;
      units[static_cast<std::size_t>(i)].material = 3;
    }
    // Calls the observer method directly, so no datagram or terrain is needed. The session is
    // passed only as an argument and no units are ever loaded into it.
    view->FrameCompleted(session, {units, units.size(), {}});
  }

  // Declared before the view so that it is destroyed after it.
  session::MapSession session;
  std::unique_ptr<WebView> view;
  bool started = false;
};

TEST_F(WebServerTest, EverythingWithoutTheKeyIsForbidden) {
  ASSERT_TRUE(started);
  // The list mixes paths that exist with "/nothing". All must give 403, so the key has to be
  // checked before the path is looked up; a 404 would tell a caller without the key what exists.
  const QByteArray targets[] = {
      "/", "/index.html", "/icons.png", "/tile.png?g=0&s=0&l=0&px=0&py=0&i=0&j=0", "/nothing", "/socket"};
  for (const QByteArray& target : targets) {
    for (const QByteArray& key :
         {QByteArray(), QByteArray("key=0123"), QByteArray("key=") + QByteArray(kWebKey).toUpper()}) {
      // Appends the key with the right separator: "/" becomes "/?key=0123", while the tile
      // address, which already has a query, gets "&key=0123". The upper-case key shows that letter
      // case counts, so kWebKey must contain a lower-case letter.
      const QByteArray withKey = key.isEmpty() ? target : target + (target.contains('?') ? "&" : "?") + key;
      const QByteArray answer = Get(withKey);
      EXPECT_EQ(StatusOf(answer), 403) << withKey.toStdString();
      EXPECT_TRUE(answer.endsWith("\r\n\r\nForbidden\n")) << answer.toStdString();
    }
  }
  // The socket too.
  EXPECT_EQ(StatusOf(HttpExchange(Port(), Handshake("/socket", ""))), 403);
  EXPECT_EQ(StatusOf(HttpExchange(Port(), Handshake("/socket?key=1", ""))), 403);
  // With the key the page comes.
  const QByteArray page = Get(QByteArray("/?key=") + kWebKey);
  EXPECT_EQ(StatusOf(page), 200);
  EXPECT_TRUE(page.contains("<canvas id=\"map\">"));
  // Relative addresses only: no scheme or host of its own, nothing from outside.
  EXPECT_FALSE(page.contains("src=\"http")) << "absolute address in the page";
  // A leading slash would tie the address to the root of the host instead of to the page's own
  // place.
  EXPECT_FALSE(page.contains("src=\"/"));
  EXPECT_FALSE(page.contains("href=\"http"));
}

TEST_F(WebServerTest, BadPathsAndOversizedHeadsAreRefusedAndNothingElseServed) {
  ASSERT_TRUE(started);
  // The requests for a path all carry the right key, so the status they get comes from the request
  // itself and not from a 403.
  const QByteArray key = QByteArray("?key=") + kWebKey;
  struct Case {
    QByteArray request;
    int status;
  };
  // Climbing out of the root is tried plainly, with encoded dots and with encoded slashes. One big
  // head is complete; the other, of 10000 bytes, never sends its blank line, so the limit has to
  // act while the head is still coming in.
  const Case cases[] = {
      {"GET /../../etc/passwd" + key + " HTTP/1.1\r\n\r\n", 400},
      {"GET /%2e%2e/index.html" + key + " HTTP/1.1\r\n\r\n", 400},
      {"GET /a/..%2f..%2fetc" + key + " HTTP/1.1\r\n\r\n", 400},
      {"GET /" + key + " HTTP/1.1\r\nX-Big: " + QByteArray(20000, 'a') + "\r\n\r\n", 431},
      {"GET /" + key + " HTTP/1.1\r\n" + QByteArray(10000, 'b'), 431},
      {"POST /" + key + " HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", 400},
      {"DELETE /" + key + " HTTP/1.1\r\n\r\n", 405},
      {"\x16\x03\x01\x02\x05\x01\x07\x01\xfc\x03\x03\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    const QByteArray answer = HttpExchange(Port(), c.request);
    // Only the first 60 bytes go into the message, as one request is over 20000 bytes long.
    EXPECT_EQ(StatusOf(answer), c.status) << c.request.left(60).toStdString();
    EXPECT_FALSE(answer.contains("<canvas")) << "served after a bad request";
    EXPECT_TRUE(answer.contains("Connection: close"));
  }
  // A bad request ends its connection: a good one pipelined after it is not answered.
  const QByteArray two = HttpExchange(
      Port(), "GET /.." + key + " HTTP/1.1\r\n\r\nGET /" + key + " HTTP/1.1\r\n\r\n", 5000, true);
  // Counts status lines: a second one would mean that the request behind the bad one was answered
  // too.
  EXPECT_EQ(two.count("HTTP/1.1 "), 1);
  EXPECT_EQ(StatusOf(Get("/" + key)), 200);
}

TEST_F(WebServerTest, WebSocketsNeedTheServersOwnOrigin) {
  ASSERT_TRUE(started);
  const QByteArray target = QByteArray("/socket?key=") + kWebKey;
  // An origin is scheme, host and port together, so the same host with port 1 is foreign as well.
  // Browsers send "null" for pages that have no origin of their own.
  const QByteArray own = "http://127.0.0.1:" + QByteArray::number(Port());
  EXPECT_EQ(StatusOf(HttpExchange(Port(), Handshake(target, "http://evil.example"))), 403);
  EXPECT_EQ(StatusOf(HttpExchange(Port(), Handshake(target, "http://127.0.0.1:1"))), 403);
  EXPECT_EQ(StatusOf(HttpExchange(Port(), Handshake(target, "null"))), 403);
  EXPECT_EQ(view->Server().ClientCount(), 0);
  QTcpSocket raw;
  raw.connectToHost(QHostAddress::LocalHost, Port());
  ASSERT_TRUE(ProcessEventsUntil([&] { return raw.state() == QAbstractSocket::ConnectedState; }));
  raw.write(Handshake(target, own));
  QByteArray answer;
  // The answer may arrive in pieces, so they are gathered until the blank line that ends the head.
  ASSERT_TRUE(ProcessEventsUntil([&] {
    answer += raw.readAll();
    return answer.contains("\r\n\r\n");
  }));
  EXPECT_TRUE(answer.startsWith("HTTP/1.1 101")) << answer.toStdString();
  EXPECT_TRUE(ProcessEventsUntil([&] { return view->Server().ClientCount() == 1; }));
}

TEST_F(WebServerTest, MalformedFramesDropTheirClientAndOthersGoOn) {
  ASSERT_TRUE(started);
  QWebSocket good;
  int goodFrames = 0;
  QObject::connect(&good, &QWebSocket::binaryMessageReceived, [&](const QByteArray&) { ++goodFrames; });
  good.open(QUrl(SocketUrl()));
  // The good client must be counted before the loop starts, because the waits below look for
  // exactly 2 clients and then exactly 1.
  ASSERT_TRUE(ProcessEventsUntil([&] { return view->Server().ClientCount() == 1; }));
  const QByteArray target = QByteArray("/socket?key=") + kWebKey;
  // The lengths are given because the last frame holds a zero byte, where a plain literal would be
  // cut off. The last two announce far more bytes than are sent, so the server must act on the
  // announced length without waiting for the rest.
  const QByteArray frames[] = {
      QByteArray("\x83\x80\x01\x02\x03\x04", 6),                                   // a reserved opcode
      QByteArray("\xF1\x80\x01\x02\x03\x04", 6),                                   // reserved bits set
      QByteArray("\x81\xFF\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01\x02\x03\x04", 14),  // 2^63 bytes long
      QByteArray("\x89\xFE\x01\x00\x01\x02\x03\x04", 8),  // a ping longer than 125 bytes
  };
  for (const QByteArray& bad : frames) {
    SCOPED_TRACE(bad.toHex().toStdString());
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, Port());
    ASSERT_TRUE(ProcessEventsUntil([&] { return raw.state() == QAbstractSocket::ConnectedState; }));
    raw.write(Handshake(target, ""));
    ASSERT_TRUE(ProcessEventsUntil([&] { return view->Server().ClientCount() == 2; }));
    raw.readAll();
    raw.write(bad);
    // Both ends have to agree: the server no longer counts the client, and the client's socket has
    // left the connected state.
    EXPECT_TRUE(ProcessEventsUntil([&] {
      raw.readAll();
      return view->Server().ClientCount() == 1 && raw.state() != QAbstractSocket::ConnectedState;
    }));
  }
  // Frames that came earlier must not count, so the good client has to receive one beyond this
  // number.
  const int before = goodFrames;
  Publish(3);
  EXPECT_TRUE(ProcessEventsUntil([&] { return goodFrames > before; }));
}

TEST_F(WebServerTest, IdleConnectionsDoNotLockOutOthers) {
  ASSERT_TRUE(started);
#ifndef _WIN32
  // 500 connections take 1000 descriptors in this process (both ends).
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < 2048) {
    // A process may raise its soft limit up to the hard one without special rights. With a soft
    // limit of 1024 and a hard one of 1048576 this asks for 4096; with a hard one of 1024 it stays
    // at 1024 and the test is skipped below.
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  // Read again because setrlimit can fail, and what counts is the limit now in force.
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < 1200) GTEST_SKIP() << "too few file descriptors for 500 connections";
#endif
  std::vector<std::unique_ptr<QTcpSocket>> idle;
  for (int i = 0; i < 500; ++i) {
    idle.push_back(std::make_unique<QTcpSocket>());
    idle.back()->connectToHost(QHostAddress::LocalHost, Port());
  }
  // Waits only until no socket is still connecting. One that was refused or already closed is fine
  // too, since the server may shed connections.
  ASSERT_TRUE(ProcessEventsUntil([&] {
    for (const auto& s : idle)
      if (s->state() == QAbstractSocket::ConnectingState) return false;
    return true;
  }));
  // Half of them send half a request head and stop.
  for (std::size_t i = 0; i < idle.size(); i += 2) idle[i]->write("GET / HTTP/1.1\r\nHost: 127.");
  // The condition is never true, so this simply runs the loop for 300 ms, letting the server
  // accept the connections and read the half heads. The result is false by design and is not
  // checked.
  ProcessEventsUntil([] { return false; }, 300);
  EXPECT_LE(view->Server().WaitingConnectionCount(), WebServer::kMaxWaitingConnections);
  EXPECT_EQ(StatusOf(Get(QByteArray("/?key=") + kWebKey)), 200);
  QWebSocket client;
  client.open(QUrl(SocketUrl()));
  EXPECT_TRUE(ProcessEventsUntil([&] { return view->Server().ClientCount() == 1; }));
}

TEST_F(WebServerTest, AClientThatNeverReadsHasOneFrameWaitingAndIsDropped) {
  ASSERT_TRUE(started);
  QWebSocket good;
  FrameMessage last;
  QObject::connect(&good, &QWebSocket::binaryMessageReceived, [&](const QByteArray& m) {
    DecodeFrame({reinterpret_cast<const std::uint8_t*>(m.constData()), static_cast<std::size_t>(m.size())},
                last);
  });
  good.open(QUrl(SocketUrl()));
  QTcpSocket never;
  // With one unread byte Qt stops taking data from the system. Otherwise it would keep reading
  // into its own memory, although the test never reads, and the server would see a client that
  // keeps up.
  never.setReadBufferSize(1);
  never.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
  never.connectToHost(QHostAddress::LocalHost, Port());
  ASSERT_TRUE(ProcessEventsUntil([&] { return never.state() == QAbstractSocket::ConnectedState; }));
  never.write(Handshake(QByteArray("/socket?key=") + kWebKey, ""));
  ASSERT_TRUE(ProcessEventsUntil([&] { return view->Server().ClientCount() == 2; }));
  // Frames of 1000 units (12 kB) as fast as they can be made: once the system's buffers toward the
  // reader that never reads are full, its newest frame waits and each newer one replaces it, until
  // it is dropped for having taken nothing for a while. The good client keeps up all along.
  QElapsedTimer clock;
  clock.start();
  // The time limit makes a server that never drops the client fail the count below instead of
  // looping forever.
  while (view->Server().ClientCount() == 2 && clock.elapsed() < WebServer::kStalledClientMs + 15000) {
    Publish(1000);
    QApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  EXPECT_EQ(view->Server().ClientCount(), 1);
  EXPECT_GT(view->Server().FramesReplaced(), 100u);
  // The sequence of the last frame the good client decoded, so that the wait below cannot be met
  // by an older one.
  const std::uint32_t newest = view->Server().FramesSent() > 0 ? last.sequence : 0;
  EXPECT_TRUE(
      ProcessEventsUntil([&] { return last.units.size() == 1000u && last.sequence >= newest; }, 5000));
  // A different size tells this frame from the earlier ones of 1000 units and shows that frames
  // still flow after the drop.
  Publish(2);
  EXPECT_TRUE(ProcessEventsUntil([&] { return last.units.size() == 2; }));
}

TEST(WebClients, LocalNetworksOnlyUnlessListed) {
  telemetry::SenderFilter extra;
  extra.SetAllowed("203.0.113.0/24");
  struct Case {
    const char* address;
    bool byDefault, withList;
  };
  const Case cases[] = {
      {"127.0.0.1", true, true},        {"10.1.2.3", true, true},
      {"192.168.1.20", true, true},     {"172.16.0.1", true, true},
      {"169.254.1.1", true, true},      {"8.8.8.8", false, false},
      {"203.0.113.5", false, true},     {"::1", true, true},
      {"fe80::1", true, true},          {"fd12::1", true, true},
      {"2001:db8::1", false, false},    {"::ffff:8.8.8.8", false, false},
      {"::ffff:127.0.0.1", true, true}, {"::ffff:203.0.113.9", false, true},
  };
  for (const Case& c : cases) {
    const QHostAddress address(QString::fromLatin1(c.address));
    EXPECT_EQ(ClientAllowed(address, telemetry::SenderFilter()), c.byDefault) << c.address;
    EXPECT_EQ(ClientAllowed(address, extra), c.withList) << c.address;
  }
}

}  // namespace
}  // namespace vostrell::web

namespace vostrell::web {
namespace {

// [Web] Show: the page's own choice of coalitions, whatever the window's filter hides.
TEST(WebFilter, ShowsTheUnitsOfItsOwnChoiceAsTheWindowWouldPlaceThem) {
  // First takes the frame through a session without a filter to learn where each unit belongs,
  // then for each choice through a session whose own filter hides most units, and compares what
  // the web client receives with the first result.
  vostrell::testing::ScratchFolder folder("web-filter");
  folder.WriteFile("QEL_NTTR/techniks.dat", "");
  vostrell::testing::WriteTerrains(folder);
  const std::vector<std::string> frame = {"0;-165;30;555;1;1;1;", "1;-165;90;565;9;4;2;",
                                          "2;-185;0;545;7;7;7;", "*"};
  // What the window places with the filter that shows every unit.
  session::MapSession all;
  // View size, unit types and terrain must be the same as for the window below, because the units
  // are compared as a whole at the end.
  all.SetViewSize(813, 590);
  std::ostringstream diagnostics;
  session::LoadUnitTypes(all, telemetry::UnitTypeFilePath(), telemetry::UnitTypeNames::FilePath(),
                         diagnostics);
  all.LoadTerrain(maps::Terrain::Caucasus, session::ReadTerrainFiles(maps::Terrain::Caucasus), diagnostics);
  vostrell::testing::FrameRecorder published;
  all.AddObserver(&published);
  for (const std::string& d : frame) all.OnDatagram(d);
  // The recorder is destroyed before the session, so it must not stay registered.
  all.RemoveObserver(&published);
  const std::vector<session::ShownUnit> expected = published.units;
  ASSERT_EQ(expected.size(), 3u);

  struct Case {
    int show;
    std::size_t units;
  };
  // The counts fit two bits that each hide one unit: 1 and 2 leave two of the three, and 3, with
  // both bits set, leaves one.
  for (const Case c : {Case{0, 3}, Case{1, 2}, Case{2, 2}, Case{3, 1}}) {
    SCOPED_TRACE(c.show);
    // The window shows its own aircraft only.
    session::MapSession window;
    window.SetViewSize(813, 590);
    session::LoadUnitTypes(window, telemetry::UnitTypeFilePath(), telemetry::UnitTypeNames::FilePath(),
                           diagnostics);
    // Leaves the window a single unit. A web view that followed this filter would send 1 unit
    // where choices 0, 1 and 2 expect 3, 2 and 2.
    window.Run(session::MenuCommand::ShowOwnOnly);
    WebSettings settings;
    settings.port = 0;
    settings.key = kWebKey;
    settings.show = c.show;
    WebView web(settings);
    QString error;
    ASSERT_TRUE(web.Start(error)) << error.toStdString();
    window.AddObserver(&web);
    window.LoadTerrain(maps::Terrain::Caucasus, session::ReadTerrainFiles(maps::Terrain::Caucasus),
                       diagnostics);
    QWebSocket client;
    FrameMessage last;
    QObject::connect(&client, &QWebSocket::binaryMessageReceived, [&](const QByteArray& m) {
      DecodeFrame({reinterpret_cast<const std::uint8_t*>(m.constData()), static_cast<std::size_t>(m.size())},
                  last);
    });
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/socket?key=%2").arg(web.Port()).arg(kWebKey)));
    ASSERT_TRUE(ProcessEventsUntil([&] { return web.Server().ClientCount() == 1; }));
    // The session tells the web view of every datagram it takes in.
    for (const std::string& d : frame) window.OnDatagram(d);
    // The web view goes away before the window at the end of each round, so it is taken off the
    // observers first.
    window.RemoveObserver(&web);
    ASSERT_EQ(window.UnitList().size(), 1u);
    // More than one frame may have been sent along the way; only the one with the view's latest
    // sequence is compared.
    ASSERT_TRUE(ProcessEventsUntil([&] { return last.sequence == web.FrameSequence(); }));
    ASSERT_EQ(last.units.size(), c.units);
    for (const WireUnit& unit : last.units) {
      // Units are paired by coalition, which works only while each unit in the frame has a
      // different one: with two alike, the first would be found for both.
      const auto match = std::find_if(expected.begin(), expected.end(), [&](const session::ShownUnit& e) {
        return CoalitionOf(e.coalitionColour) == unit.coalition;
      });
      ASSERT_NE(match, expected.end());
      EXPECT_TRUE(view::ShownByFilter(static_cast<std::uint8_t>(c.show), match->coalitionColour));
      EXPECT_EQ(unit, ToWire(*match));
    }
  }
}

}  // namespace
}  // namespace vostrell::web
