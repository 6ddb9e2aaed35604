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
          std::lock_guard lock(mutex);
          ++wakeUps;
          cv.notify_all();
        }) {}

  void Send(const std::vector<std::string>& texts) {
    UdpSocket sender;
    ASSERT_TRUE(sender.Connect(kLoopbackAddress, listener.BoundPort()));
    for (const auto& t : texts) ASSERT_TRUE(sender.Send(t.data(), t.size()));
  }

  // Collects texts until `count` have arrived or two seconds pass.
  std::vector<std::string> Receive(std::size_t count) {
    std::vector<std::string> texts;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    DatagramBatch batch;
    while (texts.size() < count && std::chrono::steady_clock::now() < deadline) {
      {
        std::unique_lock lock(mutex);
        cv.wait_for(lock, 20ms);
      }
      listener.TakePending(batch);
      for (std::size_t i = 0; i < batch.Count(); ++i) texts.emplace_back(batch.At(i));
    }
    return texts;
  }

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
    if (ClassifyDatagram(t) == DatagramKind::EndOfFrame) {
      EXPECT_EQ(assembly.FrameUnitCount, 50);
      EXPECT_DOUBLE_EQ(assembly.FrameUnits.back().KURS, 49);
      EXPECT_DOUBLE_EQ(assembly.FrameUnits.back().ys, frames);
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
  Send({std::string("a\xC3\xA9z"), longText, std::string("\0;", 2)});
  const auto got = Receive(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "a??z");
  EXPECT_EQ(got[1].size(), UdpListener::kDatagramCapacity);
  EXPECT_EQ(got[2], std::string("\0;", 2));
}

TEST_F(ListenerTest, DropsSendersOutsideTheAllowedNetworks) {
  SenderFilter onlyElsewhere;
  ASSERT_EQ(onlyElsewhere.SetAllowed("192.0.2.0/24"), 1);
  listener.SetSenderFilter(onlyElsewhere);
  listener.Activate(0);
  Send({"1;1;1;1;1;1;1;", "*"});
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (listener.DroppedSenders() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(listener.DroppedSenders(), 2u);
  EXPECT_TRUE(Receive(1).empty());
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
  EXPECT_FALSE(second.Active());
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
      {0x7F000001, true},  {0x7F123456, true},  {0x0A000001, true},  {0xAC100001, true}, {0xAC1FFFFF, true},
      {0xAC200001, false}, {0xC0A80101, true},  {0xA9FE0101, true},  {0x08080808, false}, {0xC0000201, false},
  };
  for (const auto& c : cases) EXPECT_EQ(filter.Accepts(c.address), c.accepted) << std::hex << c.address;
}

TEST(SenderFilter, AListReplacesTheDefaultsAndBadEntriesAreIgnored) {
  SenderFilter filter;
  EXPECT_EQ(filter.SetAllowed("203.0.113.7, 198.51.100.0/24; junk 300.1.1.1 1.2.3.4/33"), 2);
  EXPECT_TRUE(filter.Accepts(0xCB007107));
  EXPECT_FALSE(filter.Accepts(0xCB007108));
  EXPECT_TRUE(filter.Accepts(0xC63364FE));
  EXPECT_FALSE(filter.Accepts(0x7F000001));
  SenderFilter untouched;
  EXPECT_EQ(untouched.SetAllowed("nonsense"), 0);
  EXPECT_TRUE(untouched.Accepts(0x7F000001));
  SenderFilter all;
  all.SetAllowed("0.0.0.0/0");
  EXPECT_TRUE(all.Accepts(0x08080808));
}

}  // namespace
}  // namespace vostrell::telemetry
