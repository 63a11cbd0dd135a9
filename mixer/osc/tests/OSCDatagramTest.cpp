#include "mixer/osc/OSCDatagram.h"

#include <gtest/gtest.h>

#include <oscpack/osc/OscOutboundPacketStream.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "mixer/osc/OSCDevice.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/OSCText.h"
#include "mixer/osc/OSC_CS_UDP.h"
#include "mixer/osc/OSC_NetClientHandler.h"
#include "mixer/osc/OSC_NetworkManager.h"
#include "mixer/osc/tests/OSCTestSupport.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using Bytes = std::string;

Bytes B(std::initializer_list<int> values) {
  Bytes bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

Bytes BigEndian(int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  return B({static_cast<int>(u >> 24), static_cast<int>((u >> 16) & 0xFF), static_cast<int>((u >> 8) & 0xFF),
            static_cast<int>(u & 0xFF)});
}

const Bytes kBundleHead = Bytes("#bundle\0", 8) + Bytes(8, '\0');

Bytes Element(const Bytes& packet) { return BigEndian(static_cast<int32_t>(packet.size())) + packet; }

// Every argument kind the library reads, and the ways a sender can lie
// about sizes. The table's valid rows are the library's own output.
TEST(OSCDatagram, AcceptsWhatTheLibraryWritesAndRefusesLyingSizes) {
  char buffer[512];
  osc::OutboundPacketStream all(buffer, sizeof buffer);
  const char blob[] = {1, 2, 3, 4, 5};
  all << osc::BeginMessage("/all") << osc::int32(7) << 0.5f << 'c' << osc::RgbaColor(1) << osc::MidiMessage(2)
      << osc::int64(3) << osc::TimeTag(4) << 2.5 << "text" << osc::Symbol("sym") << osc::Blob(blob, 5) << true
      << false << osc::OscNil << osc::Infinitum << osc::BeginArray << 1.0f << osc::EndArray << osc::EndMessage;
  const Bytes allArguments(all.Data(), all.Size());
  osc::OutboundPacketStream nested(buffer, sizeof buffer);
  nested << osc::BeginBundleImmediate << osc::BeginMessage("/a") << 1.0f << osc::EndMessage
         << osc::BeginBundle(5) << osc::BeginMessage("/b") << osc::EndMessage << osc::EndBundle << osc::EndBundle;
  const Bytes nestedBundle(nested.Data(), nested.Size());
  const Bytes fader = Bytes("/f\0\0,f\0\0", 8) + B({0x3F, 0, 0, 0});

  const struct {
    const char* what;
    Bytes bytes;
    bool wellFormed;
  } cases[] = {
      {"every argument kind", allArguments, true},
      {"nested bundles", nestedBundle, true},
      {"address only", Bytes("/a\0\0", 4), true},
      {"empty bundle", kBundleHead, true},
      {"bundle element of size -4", kBundleHead + BigEndian(-4), false},
      {"bundle element of size 0", kBundleHead + BigEndian(0) + fader, false},
      {"bundle element not a multiple of 4", kBundleHead + BigEndian(10) + fader, false},
      {"bundle element beyond the datagram", kBundleHead + BigEndian(16) + fader, false},
      {"bundle element cut in its size", kBundleHead + Bytes(4, '\0') + Element(fader).substr(0, 4 + 8), false},
      {"bundle with a malformed element", kBundleHead + Element(fader) + Element(Bytes("/b\0\0,b\0\0", 8)), false},
      {"bundle head cut", kBundleHead.substr(0, 12), false},
      {"not a bundle", Bytes("#bundlx\0", 8) + Bytes(8, '\0'), false},
      {"blob larger than the datagram", Bytes("/b\0\0,b\0\0", 8) + BigEndian(64) + B({1, 2, 3, 4}), false},
      {"blob of negative size", Bytes("/b\0\0,b\0\0", 8) + BigEndian(-8) + B({1, 2, 3, 4}), false},
      {"blob size without the blob", Bytes("/b\0\0,b\0\0", 8), false},
      {"float cut", Bytes("/f\0\0,f\0\0", 8) + B({0x3F, 0}), false},
      {"int64 cut", Bytes("/h\0\0,h\0\0", 8) + B({0, 0, 0, 1}), false},
      {"string without its end", Bytes("/s\0\0,s\0\0abcd", 12), false},
      {"string padded with a non-zero byte", Bytes("/s\0\0,s\0\0ab\0x", 12), false},
      {"address without its end", Bytes("/abc", 4), false},
      {"address not starting with a slash", Bytes("ab\0\0", 4), false},
      {"type tags missing their comma", Bytes("/a\0\0f\0\0\0", 8) + B({0, 0, 0, 0}), false},
      {"unknown type tag", Bytes("/a\0\0,q\0\0", 8) + B({0, 0, 0, 0}), false},
      {"unbalanced array", Bytes("/a\0\0,]\0\0", 8), false},
      {"bytes after the arguments", fader + B({0, 0, 0, 0}), false},
      {"odd size", Bytes("/bad\0", 5), false},
      {"empty", Bytes(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(OSCDatagramIsWellFormed(c.bytes.data(), c.bytes.size()), c.wellFormed) << c.what;
}

TEST(OSCDatagram, BundlesNestOnlySoDeep) {
  const Bytes message = Bytes("/a\0\0", 4);
  Bytes packet = message;
  for (int depth = 0; depth < kOSCMaxBundleDepth; ++depth) packet = kBundleHead + Element(packet);
  EXPECT_TRUE(OSCDatagramIsWellFormed(packet.data(), packet.size()));
  packet = kBundleHead + Element(packet);
  EXPECT_FALSE(OSCDatagramIsWellFormed(packet.data(), packet.size()));
}

class RecordingClient : public OSCDevice {
 public:
  RecordingClient(OSCServer* server, const OSCEndpoint& endpoint)
      : OSCDevice(server, server->GetNetwork(), endpoint, nullptr, UString(u"recorder")) {}
  void ProcessMessage(const OSCQueuedMessage& message) override { fReceived.push_back(message); }
  std::vector<OSCQueuedMessage> fReceived;
};

// The datagrams that used to hang the receive thread (and with it the
// server's stop) or to be read past their end are taken and dropped whole;
// the next good one arrives.
TEST(OSCDatagramReceived, LyingDatagramsAreDroppedAndTheNextOneArrives) {
  platform::testing::ScopedManualClock clock;
  osctest::TestRegistrar registrar;
  osctest::OSCTestDevice device(u"uid-datagram");
  OSCServer server;
  server.SetDevice(&device);
  server.GetNetwork()->Start(&server, &device);
  device.SetOSCServer(&server);
  const OSCEndpoint sender{osctest::kLoopback, 1};
  auto* recorder = new RecordingClient(&server, sender);
  server.AdoptClient(recorder);
  OSC_NetClientHandler& handler = *server.GetNetwork()->GetUDP()->GetHandler();

  const Bytes lies[] = {
      kBundleHead + BigEndian(-4),
      Bytes("/b\0\0,b\0\0", 8) + BigEndian(0x7FFFFFF0) + B({1, 2, 3, 4}),
      kBundleHead + Element(Bytes("/a\0\0", 4)) + BigEndian(-4),
  };
  for (const Bytes& lie : lies) {
    auto taken = std::async(std::launch::async, [&] { return handler.HandlePacket(lie.data(), lie.size(), sender); });
    ASSERT_EQ(taken.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "receive thread stuck";
    EXPECT_TRUE(taken.get());
  }
  EXPECT_EQ(handler.QueuedCount(), 0u);
  const Bytes fader = Bytes("/f\0\0,f\0\0", 8) + B({0x3F, 0, 0, 0});
  EXPECT_TRUE(handler.HandlePacket(fader.data(), fader.size(), sender));
  handler.Dispatch();
  ASSERT_EQ(recorder->fReceived.size(), 1u);
  EXPECT_EQ(OSCTo7Bit(recorder->fReceived[0].address), "/f");
  EXPECT_EQ(recorder->fReceived[0].value, 0.5f);
  device.SetOSCServer(nullptr);
}

}  // namespace
