/*
 * Runs the UDP listener over real loopback sockets, then tests the sender filter and the
 * dropped-sender notice without any network. In the fixture the listener's callback only counts
 * and signals, while the test thread collects the pending datagrams in batches. A test sets the
 * filter, if it needs one, activates the listener and only then sends, because the port is not
 * known earlier. Waits are bounded by deadlines, so lost datagrams end in a failed check and not
 * in a hang.
 */
#include "telemetry/udp_listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <string>
#include <thread>
#include <vector>

#include "telemetry/datagram.h"

namespace vostrell::telemetry {
namespace {

using namespace std::chrono_literals;

// A listener on a system-chosen loopback port, drained the way the window drains it: wait for the
// wake-up, take everything pending, handle it in order.
class ListenerTest : public ::testing::Test {
 protected:
  ListenerTest()
      : listener([this] {
          // The counter changes under the same mutex the waiting test thread uses.
          std::lock_guard lock(mutex);
          ++wakeUps;
          cv.notify_all();
        }) {}

  // Sends each string as one datagram. The listener must be active, or there is no bound port to
  // connect to. A failing ASSERT leaves only this function, not the calling test.
  void Send(const std::vector<std::string>& texts) {
    UdpSocket sender;
    ASSERT_TRUE(sender.Connect(kLoopbackAddress, listener.BoundPort()));
    for (const auto& t : texts) ASSERT_TRUE(sender.Send(t.data(), t.size()));
  }

  // Collects texts until `count` have arrived or two seconds pass.
  std::vector<std::string> Receive(std::size_t count) {
    // May return fewer texts than asked for when time runs out, so callers have to check the
    // result.
    std::vector<std::string> texts;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    DatagramBatch batch;
    while (texts.size() < count && std::chrono::steady_clock::now() < deadline) {
      {
        // The wait has no predicate, and a signal sent before it begins is lost. The 20 ms limit
        // makes up for that: the queue is looked at after every round, signalled or not. The inner
        // scope releases the mutex before the batch is taken, so the callback is not held up.
        std::unique_lock lock(mutex);
        cv.wait_for(lock, 20ms);
      }
      listener.TakePending(batch);
      // Each text is copied into a string of its own, as the same batch object is filled again in
      // the next round.
      for (std::size_t i = 0; i < batch.Count(); ++i) texts.emplace_back(batch.At(i));
    }
    return texts;
  }

  // The listener is declared last on purpose: members are destroyed in reverse order, so it goes
  // first, while the mutex, condition variable and counter used by its callback still exist.
  std::mutex mutex;
  std::condition_variable cv;
  int wakeUps = 0;
  UdpListener listener;
};

TEST_F(ListenerTest, KeepsArrivalOrderAndAssemblesFrames) {
  listener.Activate(0);
  ASSERT_NE(listener.BoundPort(), 0);
  EXPECT_GT(listener.GrantedReceiveBuffer(), 0);
  std::vector<std::string> sent;
  // Each record carries its frame number in the second field and its unit number in the third, so
  // order can be checked after parsing. Twenty frames of 50 records plus an end marker make 1020
  // datagrams.
  for (int frame = 0; frame < 20; ++frame) {
    for (int unit = 0; unit < 50; ++unit)
      sent.push_back("1;" + std::to_string(frame) + ";" + std::to_string(unit) + ";0;1;1;1;");
    sent.push_back("*");
  }
  Send(sent);
  const auto got = Receive(sent.size());
  ASSERT_EQ(got, sent);

  FrameAssembly assembly;
  int frames = 0;
  for (const auto& t : got) {
    // At an end marker the assembly holds exactly the records since the previous one: the last
    // heading is 49 and sceneY is the frame number. Without Clear the second frame would count
    // 100.
    if (ClassifyDatagram(t) == DatagramKind::EndOfFrame) {
      EXPECT_EQ(assembly.frameUnitCount, 50);
      EXPECT_DOUBLE_EQ(assembly.frameUnits.back().heading, 49);
      EXPECT_DOUBLE_EQ(assembly.frameUnits.back().sceneY, frames);
      assembly.Clear();
      ++frames;
    } else {
      ASSERT_TRUE(assembly.AddUnitDatagram(t, {}));
    }
  }
  EXPECT_EQ(frames, 20);
  // Batching: far fewer wake-ups than datagrams are enough.
  EXPECT_GE(wakeUps, 1);
}

TEST_F(ListenerTest, ReadsBytesAsSevenBitTextAndCutsLongDatagrams) {
  listener.Activate(0);
  const std::string longText(UdpListener::kDatagramCapacity + 100, 'x');
  // The two bytes of the UTF-8 letter are both above 0x7F, and each turns into one question mark.
  // The explicit length keeps the leading NUL, which would otherwise end the string. The 100
  // excess bytes of the long text are discarded and do not show up as a datagram of their own.
  Send({std::string("a\xC3\xA9z"), longText, std::string("\0;", 2)});
  const auto got = Receive(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "a??z");
  EXPECT_EQ(got[1].size(), UdpListener::kDatagramCapacity);
  EXPECT_EQ(got[2], std::string("\0;", 2));
}

TEST_F(ListenerTest, DropsSendersOutsideTheAllowedNetworksAndSaysSoOnce) {
  // Without the defaults even loopback is refused, which lets the test play the unwanted sender
  // itself.
  SenderFilter onlyElsewhere = SenderFilter::WithoutDefaults();
  ASSERT_EQ(onlyElsewhere.SetAllowed("192.0.2.0/24"), 1);
  ASSERT_FALSE(onlyElsewhere.Accepts(kLoopbackAddress));
  listener.SetSenderFilter(onlyElsewhere);
  listener.Activate(0);
  ::testing::internal::CaptureStdout();
  Send({"1;1;1;1;1;1;1;", "*", "1;2;2;2;1;1;1;"});
  // None of these texts will be delivered, so the test polls the drop counter instead of waiting
  // for them.
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (listener.DroppedSenders() < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  // The receive thread prints before it counts the drop, so the line is out once the count is.
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // Three datagrams are counted but a single line is printed: the counter goes by datagram, the
  // notice by address.
  EXPECT_EQ(listener.DroppedSenders(), 3u);
  // Nothing should arrive, so this call uses up its full two seconds.
  EXPECT_TRUE(Receive(1).empty());
  EXPECT_EQ(printed, DroppedSenderNotice::Text(kLoopbackAddress) + "\n");
}

// A Senders list adds to the default networks: a simulator on this machine keeps getting through.
TEST_F(ListenerTest, LoopbackStaysAcceptedWhenTheListNamesOtherSenders) {
  SenderFilter filter;
  ASSERT_EQ(filter.SetAllowed("192.0.2.10"), 1);
  listener.SetSenderFilter(filter);
  listener.Activate(0);
  const std::vector<std::string> sent{"1;1;1;1;1;1;1;", "*"};
  Send(sent);
  EXPECT_EQ(Receive(sent.size()), sent);
  EXPECT_EQ(listener.DroppedSenders(), 0u);
}

TEST_F(ListenerTest, PortInUseGivesTheBindTextAndDeactivateStopsHandling) {
  listener.Activate(0);
  UdpListener second([] {});
  try {
    second.Activate(listener.BoundPort());
    ADD_FAILURE() << "bound a port in use";
  } catch (const BindError& e) {
    EXPECT_STREQ(e.what(), "Could not bind socket. Address and port are already in use.");
  }
  // A failed Activate leaves the object inactive but usable: the same listener binds successfully
  // further down.
  EXPECT_FALSE(second.Active());
  // Read while the socket is still bound, for use after Deactivate.
  const auto port = listener.BoundPort();
  listener.Deactivate();
  EXPECT_FALSE(listener.Active());
  // The port is free again once the listener is off.
  second.Activate(port);
  EXPECT_TRUE(second.Active());
}

TEST(SenderFilter, DefaultsAcceptLocalNetworksOnly) {
  const SenderFilter filter;
  struct Case {
    std::uint32_t address;
    bool accepted;
  } cases[] = {
      {0x7F000001, true},  {0x7F123456, true}, {0x0A000001, true}, {0xAC100001, true},  {0xAC1FFFFF, true},
      {0xAC200001, false}, {0xC0A80101, true}, {0xA9FE0101, true}, {0x08080808, false}, {0xC0000201, false},
  };
  for (const auto& c : cases) EXPECT_EQ(filter.Accepts(c.address), c.accepted) << std::hex << c.address;
}

TEST(SenderFilter, AListAddsToTheDefaultsAndBadEntriesAreIgnored) {
  SenderFilter extras;
  // The result counts the valid entries: two single addresses and one network. Commas, semicolons,
  // spaces and tabs all separate. "junk", an octet of 300 and a prefix of 33 are skipped without
  // spooling the rest.
  EXPECT_EQ(extras.SetAllowed("203.0.113.7, 198.51.100.0/24; junk 300.1.1.1 1.2.3.4/33 \t192.0.2.10"), 3);
  SenderFilter nothingValid;
  // Each entry fails in its own way: no number, three octets, an octet above 255, a prefix above
  // 32. The defaults remain in force.
  EXPECT_EQ(nothingValid.SetAllowed("nonsense, 1.2.3, 256.0.0.1, 10.0.0.0/40"), 0);
  SenderFilter replaced;  // a later list replaces the earlier one; the defaults stay
  EXPECT_EQ(replaced.SetAllowed("203.0.113.7"), 1);
  EXPECT_EQ(replaced.SetAllowed("198.51.100.0/24"), 1);
  SenderFilter onlyListed = SenderFilter::WithoutDefaults();
  EXPECT_EQ(onlyListed.SetAllowed("198.51.100.0/24"), 1);
  SenderFilter all;
  // A prefix of 0 matches every address. It is an edge case for the mask, since shifting a 32-bit
  // value by 32 is undefined in C++.
  EXPECT_EQ(all.SetAllowed("0.0.0.0/0"), 1);
  struct Case {
    std::uint32_t address;
    bool extras, nothingValid, replaced, onlyListed, all;
  } cases[] = {
      {0x7F000001, true, true, true, false, true},     // 127.0.0.1
      {0x0A010203, true, true, true, false, true},     // 10.1.2.3
      {0xAC100001, true, true, true, false, true},     // 172.16.0.1
      {0xC0A80101, true, true, true, false, true},     // 192.168.1.1
      {0xA9FE0101, true, true, true, false, true},     // 169.254.1.1
      {0xCB007107, true, false, false, false, true},   // 203.0.113.7, listed alone
      {0xCB007108, false, false, false, false, true},  // 203.0.113.8
      {0xC6336400, true, false, true, true, true},     // 198.51.100.0, in the listed network
      {0xC63364FE, true, false, true, true, true},     // 198.51.100.254
      {0xC6336500, false, false, false, false, true},  // 198.51.101.0
      {0xC000020A, true, false, false, false, true},   // 192.0.2.10
      {0x01020304, false, false, false, false, true},  // 1.2.3.4: "1.2.3.4/33" is no entry
      {0x08080808, false, false, false, false, true},  // 8.8.8.8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extras.Accepts(c.address), c.extras) << FormatIpv4(c.address);
    EXPECT_EQ(nothingValid.Accepts(c.address), c.nothingValid) << FormatIpv4(c.address);
    EXPECT_EQ(replaced.Accepts(c.address), c.replaced) << FormatIpv4(c.address);
    EXPECT_EQ(onlyListed.Accepts(c.address), c.onlyListed) << FormatIpv4(c.address);
    EXPECT_EQ(all.Accepts(c.address), c.all) << FormatIpv4(c.address);
  }
}

TEST(SenderFilter, FormatsAddressesDotted) {
  // Octets are written from the top byte down: 0xC000020A is C0, 00, 02, 0A, thus 192.0.2.10.
  struct Case {
    std::uint32_t address;
    const char* text;
  } cases[] = {
      {0, "0.0.0.0"}, {0xFFFFFFFF, "255.255.255.255"}, {0xC000020A, "192.0.2.10"}, {0x7F000001, "127.0.0.1"}};
  for (const auto& c : cases) EXPECT_EQ(FormatIpv4(c.address), c.text);
}

// Each dropped address is reported once, the first time; the remembered addresses are capped.
TEST(DroppedSenderNotice, ReportsEachAddressOnceUpToTheCap) {
  DroppedSenderNotice notice;
  struct Step {
    std::uint32_t address;
    bool reported;
  } steps[] = {
      {0xC000020A, true},  {0xC000020A, false}, {0xC000020B, true}, {0xC000020A, false},
      {0xC000020B, false}, {0x00000000, true},  {0xFFFFFFFF, true}, {0x00000000, false},
  };
  for (const auto& s : steps) EXPECT_EQ(notice.ShouldReport(s.address), s.reported) << FormatIpv4(s.address);
  EXPECT_EQ(notice.Remembered(), 4u);

  // Fill up to the cap with new addresses: each is reported once.
  for (std::uint32_t a = 0x08000000; notice.Remembered() < DroppedSenderNotice::kMaxRemembered; ++a)
    ASSERT_TRUE(notice.ShouldReport(a)) << FormatIpv4(a);
  // Past the cap a new address is neither reported nor remembered; known ones stay quiet.
  for (const std::uint32_t a : {0x09000000u, 0x09000001u, 0x09000000u}) EXPECT_FALSE(notice.ShouldReport(a));
  // One address from the steps, the first of the fill and its 252nd, which together with the four
  // from the steps would be the 256th.
  for (const std::uint32_t a : {0xC000020Au, 0x08000000u, 0x08000000u + 251u})
    EXPECT_FALSE(notice.ShouldReport(a));
  EXPECT_EQ(notice.Remembered(), DroppedSenderNotice::kMaxRemembered);
}

// The listener test builds its expected line from Text itself, so only this test notices a change
// of wording. The address appears twice, the second time in the form the settings line takes.
TEST(DroppedSenderNotice, SaysWhichAddressAndHowToAcceptIt) {
  EXPECT_EQ(
      DroppedSenderNotice::Text(0xC000020A),
      "Vostrell: dropped telemetry from 192.0.2.10; to accept it, add it to the Senders line of the settings "
      "file (Senders=192.0.2.10)");
}

}  // namespace
}  // namespace vostrell::telemetry
