// The simulated USB MIDI interfaces on their own: each family's descriptors,
// the select family's packets both ways, and outputs that drain at 31250
// baud from a buffer that drops what does not fit.
#include "hardware/usbmidi/UsbMidiUnit.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/win32/clock.h"

namespace {

using hardware::UsbMidiUnit;
using Bytes = std::vector<uint8_t>;

constexpr int64_t kTicksPerMicroframe = platform::kTicksPerSecond / 8000;

class UsbMidiUnitTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::Clock::SetManual(true); }
  void TearDown() override { platform::Clock::SetManual(false); }
  static std::unique_ptr<UsbMidiUnit> Make(uint16_t product) {
    const UsbMidiUnit::Profile p = UsbMidiUnit::ProfileOf(product);
    return std::make_unique<UsbMidiUnit>("midi", UsbMidiUnit::DescriptorOf(product, p), 1, p);
  }
  static int64_t Microframe() { return platform::Clock::Now() / kTicksPerMicroframe; }
};

// What a configuration descriptor holds: interfaces {number, alternate,
// class, subclass, protocol} with their endpoints {address, attributes}.
struct Interface {
  uint8_t number, alternate, cls, subclass, protocol;
  std::vector<std::pair<uint8_t, uint8_t>> endpoints;
  bool operator==(const Interface&) const = default;
};

std::vector<Interface> Parse(const Bytes& d, Bytes* classSpecific) {
  std::vector<Interface> out;
  for (size_t at = 0; at + 2 <= d.size() && d[at] >= 2; at += d[at]) {
    if (d[at + 1] == 4) out.push_back({d[at + 2], d[at + 3], d[at + 5], d[at + 6], d[at + 7], {}});
    if (d[at + 1] == 5 && !out.empty()) out.back().endpoints.push_back({d[at + 2], d[at + 3]});
    if (d[at + 1] == 0x24 && classSpecific->empty()) classSpecific->assign(d.begin() + at, d.begin() + at + d[at]);
  }
  return out;
}

TEST_F(UsbMidiUnitTest, EachFamilyDescribesItselfAsItsDriverExpects) {
  auto mask = Make(UsbMidiUnit::kProductMask);
  auto select = Make(UsbMidiUnit::kProductXt);
  auto single = Make(UsbMidiUnit::kProductSingle);
  EXPECT_EQ(mask->Descriptor().bDeviceSubClass, 3);
  EXPECT_EQ(select->Descriptor().bDeviceSubClass, 1);
  EXPECT_EQ(single->Descriptor().bDeviceSubClass, 2);

  Bytes cs;
  const auto m = Parse(mask->ConfigurationDescriptorBytes(0), &cs);
  const Interface maskChosen{1, 2, 0xFF, 3, 0, {{0x81, 3}, {0x02, 3}}};
  EXPECT_NE(std::find(m.begin(), m.end(), maskChosen), m.end());
  ASSERT_EQ(cs.size(), 10u);
  EXPECT_EQ(cs[4], 8);  // ports
  EXPECT_EQ(cs[7], 8);  // ports with inputs
  EXPECT_EQ(cs[9] & 1, 0);

  cs.clear();
  const auto s = Parse(select->ConfigurationDescriptorBytes(0), &cs);
  const Interface selectChosen{0, 0, 0xFF, 5, 0xFF, {{0x81, 3}, {0x02, 1}}};
  EXPECT_NE(std::find(s.begin(), s.end(), selectChosen), s.end());
  const Bytes product = select->StringDescriptorBytes(2, 0);
  ASSERT_GE(product.size(), 2u);
  EXPECT_EQ(product[1], 3);

  const auto c = Parse(single->ConfigurationDescriptorBytes(0), &cs);
  const Interface singleChosen{0, 0, 0xFF, 3, 0xFF, {{0x81, 1}, {0x01, 1}, {0x82, 1}, {0x02, 1}}};
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(c[0], singleChosen);
}

// Out: the data before 0xFF fill, the counter and 00, F5 p naming the
// output. In: a count byte, F5 p before the bytes of another input, fill.
TEST_F(UsbMidiUnitTest, TheSelectFamilysPacketsCarryPortSelectsAndFill) {
  auto unit = Make(UsbMidiUnit::kProductXt);
  Bytes packet = {0xF5, 0x02, 0x90, 0x3C, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x00};
  unit->IsochOut(0x02, Microframe(), packet.data(), static_cast<uint32_t>(packet.size()));
  platform::Clock::AdvanceMs(10);
  EXPECT_EQ(unit->OutputBytes(2), (Bytes{0x90, 0x3C, 0x7F}));
  EXPECT_EQ(unit->OutputBytes(1), Bytes{});

  unit->ReceiveAtInput(4, {0xB0, 0x07, 0x64});
  std::vector<uint8_t> in;
  ASSERT_TRUE(unit->TakeIn(0x81, Microframe(), &in));
  ASSERT_EQ(in.size(), 16u);
  EXPECT_EQ(Bytes(in.begin() + 1, in.begin() + 6), (Bytes{0xF5, 0x04, 0xB0, 0x07, 0x64}));
  EXPECT_EQ(in[6], 0xFF);
  EXPECT_EQ(in.back(), 0xFF);
  // Once a frame, and nothing when nothing arrived.
  EXPECT_FALSE(unit->TakeIn(0x81, Microframe(), &in));
  platform::Clock::AdvanceMs(1);
  EXPECT_FALSE(unit->TakeIn(0x81, Microframe(), &in));
}

TEST_F(UsbMidiUnitTest, AnOutputDrainsAt31250BaudAndDropsWhatDoesNotFit) {
  auto unit = Make(UsbMidiUnit::kProductSingle);
  Bytes data(300);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 128);
  unit->IsochOut(0x01, Microframe(), data.data(), static_cast<uint32_t>(data.size()));
  EXPECT_EQ(unit->Dropped(0), 300u - UsbMidiUnit::kOutputBufferBytes);
  platform::Clock::AdvanceMs(32);
  EXPECT_EQ(unit->OutputBytes(0).size(), 100u);  // 3.125 bytes a millisecond
  platform::Clock::AdvanceMs(32);
  EXPECT_EQ(unit->OutputBytes(0).size(), 200u);
  platform::Clock::AdvanceMs(1000);
  EXPECT_EQ(unit->OutputBytes(0), Bytes(data.begin(), data.begin() + UsbMidiUnit::kOutputBufferBytes));
  // An idle line saves no time: after a pause the next bytes go at the
  // line's rate again.
  unit->IsochOut(0x01, Microframe(), data.data(), 10);
  platform::Clock::AdvanceMs(1);
  EXPECT_EQ(unit->OutputBytes(0).size(), UsbMidiUnit::kOutputBufferBytes + 3u);
}

// Every select-family model answers the console's identity inquiry on
// port 0 with its own model number, in the IN packets behind F5 00.
TEST_F(UsbMidiUnitTest, EachSelectModelAnswersTheIdentityInquiryWithItsModel) {
  const struct {
    uint16_t product;
    uint8_t model;
  } cases[] = {{UsbMidiUnit::kProductAv, 3}, {UsbMidiUnit::kProductXt, 5}, {UsbMidiUnit::kProductMicro, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.product);
    auto unit = Make(c.product);
    Bytes packet = {0xF5, 0x00, 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00};
    unit->IsochOut(0x02, Microframe(), packet.data(), static_cast<uint32_t>(packet.size()));
    Bytes reply;
    for (int frame = 0; frame < 4; ++frame) {
      std::vector<uint8_t> in;
      if (unit->TakeIn(0x81, Microframe(), &in)) {
        size_t at = 1;
        if (in.size() > 2 && in[1] == 0xF5) {
          EXPECT_EQ(in[2], 0x00);
          at = 3;
        }
        for (; at < in.size() && in[at] != 0xFF; ++at) reply.push_back(in[at]);
      }
      platform::Clock::AdvanceMs(1);
    }
    ASSERT_EQ(reply.size(), 17u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 8), (Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x00, 0x00, 0x33}));
    EXPECT_EQ(reply[9], c.model);
    EXPECT_EQ(reply.back(), 0xF7);
    EXPECT_EQ(unit->WithProtocol([](auto& protocol) { return protocol.Received().size(); }), 1u);
    // The inquiry went to every output as well, as port 0 does.
    platform::Clock::AdvanceMs(10);
    EXPECT_EQ(unit->OutputBytes(1), (Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}));
  }
}

// MMC deferred play on port 0 runs the interface's generator: its quarter
// frames come in behind F5 00 from the time the interface stood at (its
// start time), one every 10 ms at 25 fps; stop ends them.
TEST_F(UsbMidiUnitTest, PlayRunsTheGeneratorsQuarterFramesIntoTheInput) {
  auto unit = Make(UsbMidiUnit::kProductAv);
  auto send = [&](const Bytes& data) {
    Bytes packet(16, 0xFF);
    std::copy(data.begin(), data.end(), packet.begin());
    packet[14] = 0x01;
    packet[15] = 0x00;
    unit->IsochOut(0x02, Microframe(), packet.data(), static_cast<uint32_t>(packet.size()));
  };
  auto collect = [&](int ms) {
    Bytes bytes;
    for (int frame = 0; frame < ms; ++frame) {
      std::vector<uint8_t> in;
      if (unit->TakeIn(0x81, Microframe(), &in)) {
        size_t at = 1;
        if (in.size() > 2 && in[1] == 0xF5) at = 3;
        for (; at < in.size() && in[at] != 0xFF; ++at) bytes.push_back(in[at]);
      }
      platform::Clock::AdvanceMs(1);
    }
    return bytes;
  };
  EXPECT_TRUE(collect(100).empty());  // standing: nothing
  send({0xF5, 0x00, 0xF0, 0x7F, 0x7F, 0x06, 0x03, 0xF7});
  const Bytes running = collect(160);
  ASSERT_GE(running.size(), 30u);
  const auto start = unit->WithProtocol([](auto& protocol) { return protocol.Stored(1, 0x02, 0x0D); });
  ASSERT_EQ(start.size(), 22u);
  // Piece 0 carries the low nibble of the frames, piece 1 the high bit.
  EXPECT_EQ(running[0], 0xF1);
  EXPECT_EQ(running[1], static_cast<uint8_t>(0x00 | (start[13] & 0x0F)));
  EXPECT_EQ(running[2], 0xF1);
  EXPECT_EQ(running[3], static_cast<uint8_t>(0x10 | (start[13] >> 4 & 0x01)));
  for (size_t k = 0; k < running.size(); k += 2) EXPECT_EQ(running[k], 0xF1) << k;
  send({0xF5, 0x00, 0xF0, 0x7F, 0x7F, 0x06, 0x01, 0xF7});
  collect(20);  // what was already due
  EXPECT_TRUE(collect(100).empty());
}

}  // namespace
