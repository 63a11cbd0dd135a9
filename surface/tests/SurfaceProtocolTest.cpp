// The surfaces' wire protocols and the group's banks against a recording
// host: the bytes each operation sends (checked again by an independent
// MIDI decoder), what incoming messages ask of the host, and the timing
// of pings, blinking and start-up messages on the manual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "framework/app/tests/AppTestSupport.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/Mido.h"
#include "platform/winmm/virtual_ports.h"
#include "surface/GroupMaster.h"
#include "surface/HUIControl.h"
#include "surface/MackieControl.h"
#include "surface/Sak2kControl.h"
#include "surface/SurfaceList.h"
#include "surface/tests/SurfaceTestSupport.h"

namespace {

using namespace surface_testing;

class ProtocolTest : public Orvanta::testing::ManualClockTest {
 protected:
  // Runs the surfaces' input as the plug-in's Idle does.
  void Feed(Wire& wire, GroupMaster& group, FakeHost& host, const Bytes& bytes) {
    wire.fPorts.Send(bytes);
    platform::winmm::WaitForDelivery();
    group.Poll(&host);
  }
  ClockPump fPump;
};

// Decodes byte strings with an independent MIDI library and answers one
// line per message (a string may hold several).
std::vector<std::string> Decode(const std::vector<Bytes>& messages) {
  return platform::testing::RunMido(messages,
                                    "  for m in ms:\n"
                                    "    d=m.dict(); d.pop('time',None)\n"
                                    "    if 'data' in d: d['data']=list(d['data'])\n"
                                    "    out.write(repr(sorted(d.items()))+'\\n')\n",
                                    "surface");
}

bool HaveDecoder() { return platform::testing::HaveMido(); }

TEST_F(ProtocolTest, MackieControlBytes) {
  Wire main("Main"), extender("Extender");
  FakeHost host(16, 2, std::string(60, 'N'));
  GroupMaster group({main.Entry(kSurfaceMackie, 0, 2), extender.Entry(kSurfaceMackieExtender, 0, 1)}, {0, 0, 0, 0});
  group.AttachHost(&host);
  ASSERT_EQ(group.Surfaces().size(), 2u);
  auto& ext = *group.Surfaces()[0];
  auto& unit = *group.Surfaces()[1];
  EXPECT_EQ(ext.ChannelOffset(), 0u);
  EXPECT_EQ(unit.ChannelOffset(), 8u);

  // The title is cut at 54 characters: the interface name alone fills it.
  bool titled = false;
  for (const auto& m : main.Take())
    if (m.size() == 62 && m[6] == 0x00) {
      titled = true;
      EXPECT_EQ(std::string(m.begin() + 7, m.begin() + 61), std::string(54, 'N'));
    }
  EXPECT_TRUE(titled);
  extender.Take();

  unit.SetStripText(2, "Abcdef");
  ext.SetStripText(2, "Abcdef");
  const Bytes text = {0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, 0x46, 'A', 'b', 'c', 'd', 'e', 'f', 0x20, 0xF7};
  Bytes extText = text;
  extText[4] = 0x15;
  unit.SetFaderValue(8, 32768);
  unit.SendFaders(false);
  unit.SetFaderValue(8, 16384);
  unit.SendFaders(false);
  unit.SendFaders(false);  // unchanged: nothing
  unit.SetFaderValue(9, 1);  // no such fader
  unit.SendFaders(false);
  unit.SetLamp(kLampMute + 3, true);
  unit.ShowPanRing(1, 64);
  unit.ShowTrimRing(1, 255);
  const auto sent = main.Take();
  const std::vector<Bytes> expected = {text, {0xE8, 0x7F, 0x7F}, {0xE8, 0x7F, 0x3F}, {0x90, 0x13, 0x7F},
                                       {0xB0, 0x31, 0x06}, {0xB0, 0x31, 0x4B}};
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(extender.Take(), std::vector<Bytes>{extText});

  ASSERT_TRUE(HaveDecoder()) << "python3-mido (in scripts/packages.txt) does not import";
  const auto decoded = Decode(sent);
  ASSERT_EQ(decoded.size(), sent.size());
  EXPECT_NE(decoded[0].find("('data', [0, 0, 102, 20, 18, 70, 65, 98, 99, 100, 101, 102, 32])"), std::string::npos)
      << decoded[0];
  EXPECT_NE(decoded[1].find("('channel', 8), ('pitch', 8191), ('type', 'pitchwheel')"), std::string::npos)
      << decoded[1];
  EXPECT_NE(decoded[2].find("('pitch', -1)"), std::string::npos) << decoded[2];
  EXPECT_NE(decoded[3].find("('note', 19), ('type', 'note_on'), ('velocity', 127)"), std::string::npos);
  EXPECT_NE(decoded[4].find("('control', 49), ('type', 'control_change'), ('value', 6)"), std::string::npos);
}

TEST_F(ProtocolTest, MackieControlInput) {
  Wire main("Main");
  FakeHost host(12, 2);
  GroupMaster group({main.Entry(kSurfaceMackie)}, {0, 0, 0, 0});
  group.AttachHost(&host);
  host.fValues[{1, 16, 0, 2}] = 64;
  host.fSets.clear();
  // Knobs: 43 turns down by 3 doubled, 01 up by 1, 02 up by 2.
  Feed(main, group, host, {0xB0, 0x12, 0x43});
  Feed(main, group, host, {0xB0, 0x12, 0x01});
  Feed(main, group, host, {0xB0, 0x12, 0x02});
  EXPECT_EQ(host.fValues[(std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>{1, 16, 0, 2})], 61u);
  // Every change is three Sets: modifier word, change, 0.
  ASSERT_EQ(host.fSets.size(), 9u);
  EXPECT_EQ(host.fSets[0].kind, 2u);
  EXPECT_EQ(host.fSets[0].parameter, 1024u);
  EXPECT_EQ(host.fSets[1].parameter, 16u);
  EXPECT_EQ(host.fSets[1].value, 58u);
  EXPECT_EQ(host.fSets[2].parameter, 1024u);
  EXPECT_EQ(host.fSets[2].value, 0u);

  // Faders: pitch bend on channel 10, a clock byte and active sensing move
  // nothing; fader 8 is the mix level.
  host.fSets.clear();
  Feed(main, group, host, {0xEA, 0x7F, 0x7F});
  Feed(main, group, host, {0xF8});
  Feed(main, group, host, {0xFE});
  EXPECT_TRUE(host.fSets.empty());
  Feed(main, group, host, {0xE8, 0x7F, 0x7F});
  EXPECT_EQ(host.Changes(), (decltype(host.Changes()){{2, 4, 0, 0, 32768}}));

  // Option held: a talkback release is not sent; the word carries 4.
  host.fSets.clear();
  Feed(main, group, host, {0x90, 0x47, 0x7F});
  Feed(main, group, host, {0x90, 0x3C, 0x7F});
  Feed(main, group, host, {0x90, 0x3C, 0x00});
  EXPECT_EQ(host.Changes(), (decltype(host.Changes()){{2, 128, 0, 0, 1}}));
  EXPECT_EQ(host.fSets[0].value, 4u);
  Feed(main, group, host, {0x90, 0x47, 0x00});
  Feed(main, group, host, {0x90, 0x3C, 0x00});
  EXPECT_EQ(host.Changes().back(), (std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>{2, 128, 0, 0, 0}));

  // Mute of strip 3, and a strip past the channel count asks nothing.
  host.fSets.clear();
  Feed(main, group, host, {0x90, 0x13, 0x7F});
  EXPECT_EQ(host.Changes(), (decltype(host.Changes()){{1, 64, 0, 3, 1}}));
}

TEST_F(ProtocolTest, GroupsScrollAndLeaveOutUnknownTypes) {
  Wire a("A"), b("B"), c("C");
  FakeHost host(20, 3);
  GroupMaster group({a.Entry(kSurfaceMackie, 0, 1), b.Entry(99, 0, 0), c.Entry(kSurfaceMackie, 0, 0)}, {0, 0, 0, 0});
  EXPECT_EQ(group.StripCount(), 16u);
  group.AttachHost(&host);
  group.Scroll(false, 8);
  EXPECT_EQ(group.State().fChannelOffset, 4u);
  EXPECT_EQ(group.Surfaces()[1]->ChannelOffset(), 12u);
  group.Scroll(true, 8);
  EXPECT_EQ(group.State().fChannelOffset, 0u);
  group.Scroll(false, 1);
  EXPECT_EQ(group.State().fChannelOffset, 1u);
  // The mix view: 3 entries on 16 strips stay at 0.
  group.SetMixMode(true);
  group.Scroll(true, 1);
  EXPECT_EQ(group.State().fMixOffset, 0u);
  group.Scroll(false, 8);
  EXPECT_EQ(group.State().fMixOffset, 0u);
  EXPECT_TRUE(group.MixView());
  // A selection past the end takes entry 0, knobs back on pan.
  group.SetVpotMode(true);
  group.SelectMix(7);
  EXPECT_EQ(group.SelectedIndex(), 0u);
  EXPECT_FALSE(group.TrimMode());

  FakeHost few(12, 1);
  GroupMaster small({a.Entry(kSurfaceMackie, 5, 0), c.Entry(kSurfaceMackie, 5, 1)}, {5, 0, 0, 0});
  group.DetachHost(&host);
  small.AttachHost(&few);
  small.Scroll(false, 8);
  EXPECT_EQ(small.State().fChannelOffset, 0u);
}

TEST_F(ProtocolTest, SoloLampBlinksAndTwoHostsFollowTheFirstMix) {
  Wire a("A");
  FakeHost first(8, 2), second(8, 3);
  GroupMaster group({a.Entry(kSurfaceMackie)}, {0, 0, 0, 0});
  group.AttachHost(&first);
  group.AttachHost(&second);
  EXPECT_EQ(group.EntryCount(), 5u);
  first.fValues[{1, 32, 0, 4}] = 1;
  std::vector<bool> states;
  for (int i = 0; i < 4; ++i) {
    platform::Clock::AdvanceMs(800);
    group.Poll(&first);
    states.push_back(group.SoloLamp());
  }
  EXPECT_EQ(states, (std::vector<bool>{true, false, true, false}));
  first.fValues[{1, 32, 0, 4}] = 0;
  for (int i = 0; i < 3; ++i) {
    platform::Clock::AdvanceMs(800);
    group.Poll(&first);
    EXPECT_FALSE(group.SoloLamp());
  }
  // Leaving, the followed host hands over to entry 0 without asking the
  // console to show it.
  second.fSets.clear();
  group.DetachHost(&first);
  EXPECT_EQ(group.FollowedHost(), &second);
  for (const auto& r : second.fSets) EXPECT_FALSE(r.kind == 8 && r.parameter == 4);
  group.DetachHost(&second);
  EXPECT_EQ(group.FollowedHost(), nullptr);
  EXPECT_FALSE(a.fPorts.InputOpen());
}

TEST_F(ProtocolTest, HUIBytesAndInput) {
  Wire hui("HUI");
  FakeHost host(8, 1);
  host.fMixName = "1st mix";
  GroupMaster group({hui.Entry(kSurfaceHUI)}, {0, 0, 0, 0});
  group.AttachHost(&host);
  auto& surface = *group.Surfaces()[0];
  // A mix name starting with a digit leaves the lower line blank.
  Bytes lower;
  for (const auto& m : hui.Take())
    if (m.size() == 52 && m[7] == 0x04) lower = m;
  ASSERT_EQ(lower.size(), 52u);
  for (size_t k : {8u, 9u, 19u, 30u, 50u}) EXPECT_EQ(lower[k], ' ') << k;

  surface.SetLamp(kLampSoloActive, true);
  surface.SetStripText(1, "Ab");
  EXPECT_EQ(hui.Take(), (std::vector<Bytes>{{0xB0, 0x0C, 0x16, 0xB0, 0x2C, 0x43},
                                            {0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x10, 0x01, 'A', 'b', ' ', ' ', 0xF7}}));

  host.fSets.clear();
  Feed(hui, group, host, {0xB0, 0x0F, 0x03, 0xB0, 0x2F, 0x43});
  Feed(hui, group, host, {0xB0, 0x02, 0x7F, 0xB0, 0x22, 0x60});
  Feed(hui, group, host, {0xB0, 0x02, 0x01, 0xB0, 0x22, 0x00});
  Feed(hui, group, host, {0xB0, 0x02, 0x40, 0xB0, 0x22, 0x00});
  // Active sensing is no fader.
  Feed(hui, group, host, {0xFE});
  host.fValues[{1, 16, 0, 1}] = 10;
  Feed(hui, group, host, {0xB0, 0x41, 0x42});
  Feed(hui, group, host, {0xB0, 0x41, 0x01});
  EXPECT_EQ(host.Changes(), (decltype(host.Changes()){{1, 32, 0, 3, 1},
                                                       {1, 128, 0, 2, 32768},
                                                       {1, 128, 0, 2, 0},
                                                       {1, 128, 0, 2, ScaleValue(256, 511, 32768)},
                                                       {1, 16, 0, 1, 14},
                                                       {1, 16, 0, 1, 13}}));
  // With zone 0B port 7 held the same switch toggles channel switches 4 and 4096.
  host.fSets.clear();
  Feed(hui, group, host, {0xB0, 0x0F, 0x0B, 0xB0, 0x2F, 0x47});
  Feed(hui, group, host, {0xB0, 0x0F, 0x03, 0xB0, 0x2F, 0x43});
  EXPECT_EQ(host.Changes(), (decltype(host.Changes()){{1, 4, 0, 3, 1}, {1, 4096, 0, 3, 1}}));

  // A ping every 45 units while the group follows the host.
  // The clock counts in 100 ms steps of 6 units: the first step past 45
  // units is the eighth.
  hui.Take();
  std::vector<int> pingSteps;
  for (int i = 0; i < 40; ++i) {
    platform::Clock::AdvanceMs(100);
    group.Poll(&host);
    for (const auto& m : hui.Take())
      if (m == Bytes{0x90, 0x00, 0x00}) pingSteps.push_back(i);
  }
  ASSERT_GE(pingSteps.size(), 4u);
  for (size_t k = 1; k < pingSteps.size(); ++k) EXPECT_EQ(pingSteps[k] - pingSteps[k - 1], 8) << k;

  // A motor fader at the top: its high seven bits, then the low two.
  hui.Take();
  surface.SetFaderValue(0, 32768);
  surface.SendFaders(false);
  const auto fader = hui.Take();
  ASSERT_EQ(fader, (std::vector<Bytes>{{0xB0, 0x00, 0x7F, 0xB0, 0x20, 0x60}}));

  // The same strings read by an independent MIDI library: a lamp and a
  // fader are two control changes each, a strip text one system-exclusive
  // message, the ping a note on of velocity 0.
  ASSERT_TRUE(HaveDecoder()) << "python3-mido (in scripts/packages.txt) does not import";
  const auto decoded =
      Decode({{0xB0, 0x0C, 0x16, 0xB0, 0x2C, 0x43},
              {0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x10, 0x01, 'A', 'b', ' ', ' ', 0xF7},
              {0x90, 0x00, 0x00},
              fader[0]});
  const std::vector<std::string> expected = {
      "[('channel', 0), ('control', 12), ('type', 'control_change'), ('value', 22)]",
      "[('channel', 0), ('control', 44), ('type', 'control_change'), ('value', 67)]",
      "[('data', [0, 0, 102, 5, 0, 16, 1, 65, 98, 32, 32]), ('type', 'sysex')]",
      "[('channel', 0), ('note', 0), ('type', 'note_on'), ('velocity', 0)]",
      "[('channel', 0), ('control', 0), ('type', 'control_change'), ('value', 127)]",
      "[('channel', 0), ('control', 32), ('type', 'control_change'), ('value', 96)]"};
  EXPECT_EQ(decoded, expected);
}

TEST_F(ProtocolTest, Sak2kLayersTextAndStartUp) {
  Wire sak("SAC");
  FakeHost host(8, 1);
  GroupMaster group({sak.Entry(kSurfaceSak2k)}, {0, 0, 0, 0});
  group.AttachHost(&host);
  // Start-up: the two messages 250 ms apart.
  {
    std::lock_guard<std::mutex> hold(sak.fLock);
    ASSERT_GE(sak.fMessages.size(), 2u);
    EXPECT_EQ(sak.fMessages[0].size(), 13u);
    EXPECT_EQ(sak.fMessages[1].size(), 19u);
    EXPECT_EQ(sak.fTimes[1] - sak.fTimes[0], 250 * platform::kTicksPerMillisecond);
  }
  sak.Take();
  auto& surface = static_cast<Sak2kControl&>(*group.Surfaces()[0]);
  // Button 0 twice: layer 1 then 0, each with its lamp and a refresh.
  Feed(sak, group, host, {0xB0, 0x01, 0x00});
  EXPECT_EQ(surface.Layer(), 1u);
  auto messages = sak.Take();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0], (Bytes{0xB0, 0x01, 0x00}));
  EXPECT_GT(messages.size(), 10u);
  // On layer 1 a soloed channel on strip 2 lights B0 25 03.
  host.fValues[{1, 32, 0, 2}] = 1;
  group.RefreshAll();
  EXPECT_TRUE(sak.Saw({0xB0, 0x25, 0x03}));
  sak.Take();
  Feed(sak, group, host, {0xB0, 0x01, 0x00});
  EXPECT_EQ(surface.Layer(), 0u);
  EXPECT_EQ(sak.Take()[0], (Bytes{0xB0, 0x00, 0x00}));

  surface.SetStripText(5, "Long name");
  surface.SetStripText(5, "");
  messages = sak.Take();
  ASSERT_EQ(messages.size(), 2u);
  ASSERT_EQ(messages[1].size(), 91u);
  EXPECT_EQ(messages[1][8], 0x01);
  EXPECT_EQ(std::string(messages[0].begin() + 10 + 53, messages[0].begin() + 10 + 58), "Long ");
  EXPECT_EQ(std::string(messages[1].begin() + 10 + 53, messages[1].begin() + 10 + 58), "     ");

  // Master fader and knobs.
  host.fSets.clear();
  host.fValues[{1, 16, 0, 0}] = 64;
  Feed(sak, group, host, {0xB0, 0x1F, 0x7F});
  Feed(sak, group, host, {0xB0, 0x53, 0x03});
  Feed(sak, group, host, {0xB0, 0x53, 0x7D});
  Feed(sak, group, host, {0xB0, 0x53, 0x40});
  EXPECT_EQ(host.Changes(), (decltype(host.Changes()){{2, 4, 0, 0, 32768}, {1, 16, 0, 0, 67}, {1, 16, 0, 0, 64},
                                                       {1, 16, 0, 0, 128}}));
  ASSERT_TRUE(HaveDecoder()) << "python3-mido (in scripts/packages.txt) does not import";
  const auto decoded = Decode({{0xB0, 0x25, 0x03}, messages[1]});
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_NE(decoded[0].find("('channel', 0), ('control', 37), ('type', 'control_change'), ('value', 3)"),
            std::string::npos);
  EXPECT_NE(decoded[1].find("('type', 'sysex')"), std::string::npos);
}

TEST_F(ProtocolTest, NotificationsAndEmptyStrips) {
  Wire a("Left"), b("Right");
  FakeHost host(10, 2);
  GroupMaster group({a.Entry(kSurfaceMackie, 0, 0), b.Entry(kSurfaceMackie, 0, 1)}, {0, 0, 0, 0});
  group.AttachHost(&host);
  // 10 channels on two surfaces: the second's strips 2 to 7 are empty.
  auto& right = *group.Surfaces()[1];
  b.Take();
  group.RefreshAll();
  int blanks = 0;
  for (const auto& m : b.Take())
    if (m.size() == 15 && m[6] >= 0x38 + 14 && std::string(m.begin() + 7, m.begin() + 14) == "       ") ++blanks;
  EXPECT_EQ(blanks, 6);
  EXPECT_EQ(right.ChannelOffset(), 8u);

  QuorlaPlugInApi::PlugInCommandRequest request{};
  request.sender = &host;
  // Pan of another mix than the followed one changes nothing.
  request.kind = 1;
  request.parameter = 16;
  request.mix = 1;
  request.channel = 1;
  request.value = 100;
  a.Take();
  group.HandleCommand(&request);
  EXPECT_TRUE(a.Take().empty());
  request.mix = 0;
  group.HandleCommand(&request);
  EXPECT_EQ(a.Take(), (std::vector<Bytes>{{0xB0, 0x31, static_cast<uint8_t>(ScaleValue(100, 127, 10) + 1)}}));
  // The followed mix's level moves the master fader, in both views.
  request.kind = 2;
  request.parameter = 4;
  request.channel = 0;
  request.value = 32768;
  group.HandleCommand(&request);
  group.Poll(&host);
  EXPECT_TRUE(a.Saw({0xE8, 0x7F, 0x7F}));
  group.SetMixMode(true);
  group.Poll(&host);
  a.Take();
  request.value = 16384;
  group.HandleCommand(&request);
  group.Poll(&host);
  // In the mix view strip 0 shows that mix too.
  EXPECT_EQ(a.Take(), (std::vector<Bytes>{{0xE0, 0x7F, 0x3F}, {0xE8, 0x7F, 0x3F}}));
}

TEST(ScaleValueTest, Table) {
  struct Case {
    uint32_t value, inMax, outMax, expected;
  } cases[] = {{32768, 32768, 16383, 16383}, {127, 127, 10, 10}, {64, 127, 10, 5},
               {0, 32768, 16383, 0},         {511, 511, 32768, 32768}, {16384, 32768, 16383, 8191}};
  for (const Case& c : cases) EXPECT_EQ(ScaleValue(c.value, c.inMax, c.outMax), c.expected) << c.value;
}

}  // namespace
