// The plug-in object's rebuilds on the manual clock against recording
// hosts, and the surface port's queue and open rules.
#include <gtest/gtest.h>

#include "framework/app/tests/AppTestSupport.h"
#include "platform/winmm/mmsystem.h"
#include "surface/ControlSurface.h"
#include "surface/PlugIn.h"
#include "surface/tests/SurfaceTestSupport.h"

namespace {

using namespace surface_testing;

class PlugInStateTest : public Orvanta::testing::ManualClockTest {
 protected:
  PlugInStateTest() : fA("State A"), fB("State B") {
    SurfaceList::WriteSurfaceList({fA.Entry(kSurfaceMackie, 7, 0), fB.Entry(kSurfaceMackie, 7, 1)});
    // As the configuration program left it before the console started.
    EXPECT_TRUE(SurfaceList::TakeChangePending());
    fPlugIn = new PlugIn;
    fPlugIn->AddRef();
  }
  ~PlugInStateTest() override {
    if (fPlugIn) fPlugIn->Release();
  }
  // One check period and a tick.
  void NextCheck(FakeHost& host) {
    platform::Clock::AdvanceMs(5200);
    fPlugIn->Idle(&host);
  }
  ClockPump fPump;
  Wire fA, fB;
  PlugIn* fPlugIn = nullptr;
};

TEST_F(PlugInStateTest, RebuildsKeepBanksAndTheSelectedMix) {
  FakeHost host(30, 3);
  fPlugIn->AttachHost(&host);
  fPlugIn->AttachHost(&host);  // the same host again builds nothing
  EXPECT_EQ(fPlugIn->Rebuilds(), 1);
  ASSERT_EQ(fPlugIn->Groups().size(), 1u);
  GroupMaster* group = fPlugIn->Groups()[0].get();
  group->Scroll(false, 8);
  group->SelectMix(2);
  EXPECT_EQ(group->State().fChannelOffset, 8u);

  // Nothing changed: the checks build nothing.
  NextCheck(host);
  NextCheck(host);
  EXPECT_EQ(fPlugIn->Rebuilds(), 1);
  // A port plugged in: the next check rebuilds with the group's state.
  {
    platform::winmm::VirtualPortPair another("Plugged");
    NextCheck(host);
    EXPECT_EQ(fPlugIn->Rebuilds(), 2);
    group = fPlugIn->Groups()[0].get();
    EXPECT_EQ(group->State().fChannelOffset, 8u);
    EXPECT_EQ(group->SelectedIndex(), 2u);
    EXPECT_EQ(group->FollowedMix(), 2u);
    EXPECT_EQ(group->Surfaces()[1]->ChannelOffset(), 16u);
  }
  // A saved list: the extender alone in another group. A flag raised
  // while the port count also changed waits for the next check.
  const int before = fPlugIn->Rebuilds();
  SurfaceList::WriteSurfaceList({fB.Entry(kSurfaceMackieExtender, 3, 0)});
  NextCheck(host);  // the port went away: rebuilt for that
  EXPECT_EQ(fPlugIn->Rebuilds(), before + 1);
  NextCheck(host);  // then for the saved list
  EXPECT_EQ(fPlugIn->Rebuilds(), before + 2);
  EXPECT_FALSE(SurfaceList::TakeChangePending());  // the plug-in took it
  ASSERT_EQ(fPlugIn->Groups().size(), 1u);
  EXPECT_EQ(fPlugIn->Groups()[0]->State().fGroupID, 3u);
  EXPECT_FALSE(fA.fPorts.InputOpen());
  EXPECT_TRUE(fB.fPorts.InputOpen());

  // The only host leaving blanks and closes everything.
  fB.Take();
  fPlugIn->DetachHost(&host);
  EXPECT_TRUE(fPlugIn->Groups().empty());
  EXPECT_FALSE(fB.fPorts.InputOpen());
  EXPECT_TRUE(fB.Saw({0x90, 0x73, 0x00}));  // the solo lamp dark
}

TEST_F(PlugInStateTest, HostCommandsReachTheGroups) {
  FakeHost host(8, 2);
  fPlugIn->AttachHost(&host);
  GroupMaster* group = fPlugIn->Groups()[0].get();
  EXPECT_EQ(group->EntryCount(), 2u);
  // The host's mixes changed: the group reads them again.
  host.fMixes = 4;
  QuorlaPlugInApi::PlugInCommandRequest request{};
  request.sender = &host;
  request.kind = 8;
  request.parameter = 1;
  fPlugIn->HandleCommand(&request);
  EXPECT_EQ(group->EntryCount(), 4u);
  // A fader change of channel 3 in the followed mix moves strip 3.
  fA.Take();
  request = {};
  request.sender = &host;
  request.kind = 1;
  request.parameter = 128;
  request.channel = 3;
  request.value = 32768;
  fPlugIn->HandleCommand(&request);
  fPlugIn->Idle(&host);
  EXPECT_TRUE(fA.Saw({0xE3, 0x7F, 0x7F}));
  // In another mix it does not.
  fA.Take();
  request.mix = 1;
  request.value = 0;
  fPlugIn->HandleCommand(&request);
  fPlugIn->Idle(&host);
  EXPECT_FALSE(fA.Saw({0xE3, 0x00, 0x00}));
  fPlugIn->HandleCommand(nullptr);
}

TEST(SurfaceMidiPortTest, QueueAndOpenRules) {
  Wire wire("Port Rules");
  SurfaceMidiPort port(wire.Entry(kSurfaceMackie));
  port.Close();  // never opened: nothing happens
  EXPECT_FALSE(port.IsOpen());
  port.Open();
  ASSERT_TRUE(port.IsOpen());
  wire.fPorts.Send({0x90, 0x01, 0x7F, 0x02, 0x00});
  platform::winmm::WaitForDelivery();
  uint32_t message = 0;
  ASSERT_TRUE(port.PopMessage(&message));
  EXPECT_EQ(message, 0x7F0190u);
  // What a refresh finds queued is discarded.
  port.Reset();
  EXPECT_FALSE(port.PopMessage(&message));
  // Received while closed: dropped.
  port.Close();
  EXPECT_FALSE(wire.fPorts.InputOpen());
  wire.fPorts.Send({0x90, 0x05, 0x7F});
  platform::winmm::WaitForDelivery();
  port.Open();
  EXPECT_FALSE(port.PopMessage(&message));
  // Sends on a closed port do nothing.
  port.Close();
  wire.Take();
  port.Send({0x90, 0x01, 0x7F});
  EXPECT_TRUE(wire.Take().empty());

  // An output that cannot be opened closes the input again.
  SurfaceEntry broken = wire.Entry(kSurfaceMackie);
  broken.fMidiOut = midiOutGetNumDevs() + 5;
  SurfaceMidiPort half(broken);
  half.Open();
  EXPECT_FALSE(half.IsOpen());
  EXPECT_FALSE(wire.fPorts.InputOpen());
}

}  // namespace
