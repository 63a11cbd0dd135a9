// The service host on the booted machine: its names, the five requests'
// records and errors, the registry's ids and messages, and clean-up.
#include <cstring>

#include "drivers/video/pci/PCIVideoAdapter.h"
#include "drivers/video/pci/PCIVideoDevice.h"
#include "drivers/video/pci/ServiceHostDevice.h"
#include "drivers/video/pci/tests/VideoCardFixture.h"
#include "platform/wdm/io.h"

namespace {

constexpr int32_t kInvalidParameter = static_cast<int32_t>(0xC000000D);
constexpr int32_t kUnsuccessful = static_cast<int32_t>(0xC0000001);
constexpr uint32_t kCnfg = 0x636E6667;
const std::string kClass = "com_zarn_driver_PCIVideo_Device";

class ServiceHostTest : public VideoCardFixture {};

TEST_F(ServiceHostTest, HostHasItsNamesOnceACardIsPublished) {
  EXPECT_FALSE(pcivideo::ServiceHostDevice::Exists());
  ASSERT_NE(BootCard(), nullptr);
  EXPECT_TRUE(pcivideo::ServiceHostDevice::Exists());
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, u"\\Device\\ZARNPCIVideoServiceHost");
  PFILE_OBJECT file = nullptr;
  PDEVICE_OBJECT device = nullptr;
  ASSERT_EQ(IoGetDeviceObjectPointer(&name, 0, &file, &device), STATUS_SUCCESS);
  ObDereferenceObject(file);
  HostClient client;
  EXPECT_TRUE(client.Open()) << "the link \\DosDevices\\Global\\ZARNPCIVideoServiceHost";
}

TEST_F(ServiceHostTest, EachRequestTakesExactlyItsRecord) {
  ASSERT_NE(BootCard(), nullptr);
  HostClient client;
  ASSERT_TRUE(client.Open());
  uint8_t record[200] = {};
  struct Case {
    uint32_t code, size;
  };
  for (Case c : {Case{0x222007, 40}, Case{0x22200B, 144}, Case{0x22200F, 12}, Case{0x222013, 4}, Case{0x222017, 32}}) {
    for (uint32_t size : {c.size - 1, c.size + 1})
      EXPECT_EQ(client.Request(c.code, record, size), kInvalidParameter) << std::hex << c.code << " " << size;
  }
  EXPECT_EQ(client.Request(0x22201B, record, 32), kInvalidParameter);
  // The right sizes reach the request itself.
  uint32_t count = 0;
  EXPECT_EQ(client.Find(kClass, 0, nullptr, &count), 0);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(client.Register(), 0);
}

TEST_F(ServiceHostTest, FindCountsWritesTheFirstPublishedAndComparesOn128Characters) {
  auto a = Card(), b = Card(), c = Card();
  Boot({BridgeFor(*a), a, BridgeFor(*b), b, BridgeFor(*c), c});
  ASSERT_EQ(pcivideo::StartedCards().size(), 3u);
  HostClient client;
  ASSERT_TRUE(client.Open());
  std::vector<uint32_t> ids;
  uint32_t count = 99;
  ASSERT_EQ(client.Find(kClass, 0, &ids, &count), 0);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(ids[0], 0xEEEEEEEEu) << "capacity 0 writes no id";
  ASSERT_EQ(client.Find(kClass, 2, &ids, &count), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(ids[0], 2u);
  EXPECT_EQ(ids[1], 3u);
  EXPECT_EQ(ids[2], 0xEEEEEEEEu);
  // A name that differs only after the 128th character still matches; one
  // that differs inside does not.
  std::string longName = kClass + std::string(128 - kClass.size(), '\0');
  longName += "tail";
  std::string padded(128, 'x');
  std::memcpy(padded.data(), kClass.data(), kClass.size() + 1);
  ASSERT_EQ(client.Find(padded + "different", 0, nullptr, &count), 0);
  EXPECT_EQ(count, 3u);
  ASSERT_EQ(client.Find("com_zarn_driver_PCIVideo_Devicf", 0, nullptr, &count), 0);
  EXPECT_EQ(count, 0u);
}

TEST_F(ServiceHostTest, OpenCloseAndCallErrors) {
  ASSERT_NE(BootCard(), nullptr);
  HostClient client;
  ASSERT_TRUE(client.Open());
  uint32_t connection = 0;
  EXPECT_EQ(client.OpenConnection(2, 0x76616374, &connection), kUnsuccessful) << "'vact' is no connection type";
  EXPECT_EQ(client.OpenConnection(77, kCnfg, &connection), kInvalidParameter);
  EXPECT_EQ(connection, 0xEEEEEEEEu) << "an unpublished id writes nothing";
  ASSERT_EQ(client.OpenConnection(2, kCnfg, &connection), 0);
  EXPECT_EQ(connection, 1001u);
  uint32_t out[2] = {};
  const uint32_t key = 12;
  EXPECT_EQ(client.Call(connection, 14, &key, 4, out, 8), 0);
  EXPECT_EQ(out[1], 0x00040000u);
  EXPECT_EQ(client.CloseConnection(connection), 0);
  EXPECT_EQ(client.Call(connection, 14, &key, 4, out, 8), kInvalidParameter);
  EXPECT_EQ(client.CloseConnection(connection), kInvalidParameter);
}

TEST_F(ServiceHostTest, RingOffsetRunsRoundAndWrapsToZero) {
  ASSERT_NE(BootCard(), nullptr);
  HostClient client, other;
  ASSERT_TRUE(client.Open());
  ASSERT_TRUE(other.Open());
  ASSERT_EQ(client.Register(), 0);
  ASSERT_EQ(other.Register(), 0);
  uint32_t writer = 0, listener = 0;
  ASSERT_EQ(client.OpenConnection(2, kCnfg, &writer), 0);
  ASSERT_EQ(other.OpenConnection(2, kCnfg, &listener), 0);
  // What the card's worker still had to tell (its input since boot) is out
  // of the way first: a loaded machine can deliver it late, in the ring.
  Run(5);
  EXPECT_TRUE(platform::Clock::WaitForMachineThreadsAsleep()) << "the card's threads did not settle";
  other.Messages();
  client.Messages();
  // Each quadlet write is one device event to the other connection.
  std::vector<uint32_t> offsets;
  for (int i = 0; i < 65; ++i) {
    ASSERT_EQ(client.WriteKey(writer, 300, static_cast<uint32_t>(i)), 0);
    offsets.push_back(other.WriteOffsetWord());
  }
  const uint32_t start = offsets[0];
  for (size_t i = 0; i < offsets.size(); ++i) EXPECT_EQ(offsets[i], (start + 64 * i) % 4096) << i;
  // A round later the ring holds the last 64 events, in order.
  auto events = other.Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().code, 3u);
  EXPECT_EQ(events.back().a1, 300u);
  EXPECT_EQ(events.back().a2, 64u);
  EXPECT_TRUE(client.Events().empty()) << "never the writer";
}

// The program owns its write-offset word and may write anything there: the
// host keeps its own offset, writes the next message where that says and
// only copies it out.
TEST_F(ServiceHostTest, AProgramsWriteOffsetWordCannotSteerWhereTheHostWrites) {
  ASSERT_NE(BootCard(), nullptr);
  HostClient client, other;
  ASSERT_TRUE(client.Open());
  ASSERT_TRUE(other.Open());
  ASSERT_EQ(client.Register(), 0);
  ASSERT_EQ(other.Register(), 0);
  uint32_t writer = 0, listener = 0;
  ASSERT_EQ(client.OpenConnection(2, kCnfg, &writer), 0);
  ASSERT_EQ(other.OpenConnection(2, kCnfg, &listener), 0);
  Run(5);
  EXPECT_TRUE(platform::Clock::WaitForMachineThreadsAsleep()) << "the card's threads did not settle";
  other.Messages();
  constexpr uint32_t kRing = 64 * 64;
  struct Case {
    const char* what;
    uint32_t word;  // relative to the host's offset, or absolute when `absolute`
    bool absolute;
  } cases[] = {{"a slot further on", 128, false}, {"the slot before", kRing - 64, false},
               {"past the ring", 0x7FFFFFC0, true}, {"not a slot", 8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t at = other.WriteOffsetWord();
    ASSERT_LT(at, kRing);
    const uint32_t hostile = c.absolute ? c.word : (at + c.word) % kRing;
    // Every slot but the host's own holds a mark.
    for (uint32_t slot = 0; slot < kRing; slot += 64)
      if (slot != at) std::memset(other.Ring() + slot, 0xAB, 64);
    other.SetWriteOffsetWord(hostile);
    ASSERT_EQ(client.WriteKey(writer, 300, 0x1234), 0);
    EXPECT_EQ(other.WriteOffsetWord(), (at + 64) % kRing) << "the host's offset, a message on";
    uint32_t kind = 0;
    std::memcpy(&kind, other.Ring() + at, 4);
    EXPECT_EQ(kind, 2u) << "the message is in the host's slot";
    for (uint32_t slot = 0; slot < kRing; slot += 64) {
      if (slot == at) continue;
      for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(other.Ring()[slot + i], 0xAB) << "slot " << slot << " byte " << i;
    }
  }
}

TEST_F(ServiceHostTest, RegistrationRefusesRingsTheHostCannotFillSafely) {
  ASSERT_NE(BootCard(), nullptr);
  HostClient client;
  ASSERT_TRUE(client.Open());
  EXPECT_EQ(client.Register(64, 32), kInvalidParameter) << "messages are 64 bytes";
  EXPECT_EQ(client.Register(0, 64), kInvalidParameter);
  EXPECT_EQ(client.Register(0x04000001, 64), kInvalidParameter) << "64 x count would wrap 32 bits";
  uint8_t block[40] = {};
  // A handle that is no event.
  std::memset(block, 0, sizeof block);
  uint32_t* words = reinterpret_cast<uint32_t*>(block);
  words[2] = 1;
  words[3] = 64;
  words[4] = 64;
  EXPECT_EQ(client.Request(0x222007, block, 40), kUnsuccessful);
}

TEST_F(ServiceHostTest, CleanupClosesOnlyThatFilesConnections) {
  pcivideo::PCIVideoDevice* device = BootCard();
  ASSERT_NE(device, nullptr);
  HostClient a, b;
  ASSERT_TRUE(a.Open());
  ASSERT_TRUE(b.Open());
  ASSERT_EQ(b.Register(), 0);
  uint32_t ca = 0, cb = 0;
  ASSERT_EQ(a.OpenConnection(2, kCnfg, &ca), 0);
  ASSERT_EQ(b.OpenConnection(2, kCnfg, &cb), 0);
  a.Close();
  uint32_t out[2] = {};
  const uint32_t key = 13;
  EXPECT_EQ(b.Call(cb, 14, &key, 4, out, 8), 0);
  EXPECT_EQ(out[1], 533894u);
  // What the card's worker still had to tell is out of the way first.
  Run(5);
  EXPECT_TRUE(platform::Clock::WaitForMachineThreadsAsleep()) << "the card's threads did not settle";
  b.Messages();
  ASSERT_EQ(b.WriteKey(cb, 300, 1), 0);
  EXPECT_TRUE(b.Events().empty()) << "a's connection is gone: nobody else hears b's write";
}

TEST_F(ServiceHostTest, RemovingOneOfTwoCardsTellsEveryFileAndClosesOnlyItsConnections) {
  auto a = Card(), b = Card();
  Boot({BridgeFor(*a), a, BridgeFor(*b), b});
  ASSERT_EQ(pcivideo::StartedCards().size(), 2u);
  HostClient client;
  ASSERT_TRUE(client.Open());
  ASSERT_EQ(client.Register(), 0);
  uint32_t onA = 0, onB = 0;
  ASSERT_EQ(client.OpenConnection(2, kCnfg, &onA), 0);
  ASSERT_EQ(client.OpenConnection(3, kCnfg, &onB), 0);
  EXPECT_EQ(onA, 1001u);
  EXPECT_EQ(onB, 1002u);
  client.Messages();
  Pull(a);
  ASSERT_TRUE(Until([&] { return pcivideo::StartedCards().size() == 1; }));
  // The service's end is told with the count left (card b's events may
  // come beside it on a loaded machine).
  auto messages = client.Messages();
  ASSERT_FALSE(messages.empty());
  size_t ends = 0;
  for (const auto& m : messages) {
    if (m.kind != 1) continue;
    ++ends;
    EXPECT_EQ(m.size, 4u);
    EXPECT_EQ(m.U32(0), 1u) << "one service left";
  }
  EXPECT_EQ(ends, 1u);
  uint32_t values[4];
  EXPECT_EQ(client.ReadKey(onA, 300, values), kInvalidParameter);
  EXPECT_EQ(client.ReadKey(onB, 300, values), 0);
}

TEST_F(ServiceHostTest, HostLivesWhileAServiceOrAFileDoes) {
  auto a = Card();
  auto bridge = BridgeFor(*a);
  Boot({bridge, a});
  {
    HostClient client;
    ASSERT_TRUE(client.Open());
  }
  EXPECT_TRUE(pcivideo::ServiceHostDevice::Exists()) << "the service keeps it";
  HostClient client;
  ASSERT_TRUE(client.Open());
  ASSERT_EQ(client.Register(), 0);
  Pull(a);
  ASSERT_TRUE(Until([] { return pcivideo::StartedCards().empty(); }));
  EXPECT_TRUE(pcivideo::ServiceHostDevice::Exists()) << "the open file keeps it";
  auto messages = client.Messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().kind, 1u);
  EXPECT_EQ(messages.back().U32(0), 0u);
  client.Close();
  EXPECT_FALSE(pcivideo::ServiceHostDevice::Exists());
}

TEST_F(ServiceHostTest, PublicationIsAnnouncedWithTheServiceCount) {
  auto a = Card();
  HostClient client;
  // Before any card there is no host to open.
  EXPECT_FALSE(client.Open());
  Boot({BridgeFor(*a), a});
  ASSERT_TRUE(client.Open());
  ASSERT_EQ(client.Register(), 0);
  auto b = Card();
  fSlots.emplace_back(fHardware.Plug(BridgeFor(*b)), nullptr);
  fSlots.emplace_back(fHardware.Plug(b), b);
  ASSERT_TRUE(Until([] { return pcivideo::StartedCards().size() == 2; }));
  auto messages = client.Messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front().kind, 0u);
  EXPECT_EQ(messages.front().U32(0), 2u);
  std::vector<uint32_t> ids;
  uint32_t count = 0;
  ASSERT_EQ(client.Find(kClass, 4, &ids, &count), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(ids[1], 3u);
}

}  // namespace
