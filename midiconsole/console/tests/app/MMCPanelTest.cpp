// The MMC panel of the device window on simulated interfaces: hidden
// without machines, one strip per machine stacked below the transport
// area, the window growing and shrinking with it, the offset's sign, the
// record-ready keys and a synchroniser's 9-pin deck.
#include "midiconsole/console/tests/app/AppTestSupport.h"

#include "framework/items/ContainerItem.h"
#include "framework/items/ItemFile.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/console/SkinImageNames.h"

namespace app_test {
namespace {

using Orvanta::MMCDevicePg;
using Orvanta::MMCDevicesPg;

class MMCPanelTest : public AppTest {
 protected:
  MMCDevicesPg& Panel() { return Device(0).MMCPanel(); }
  Orvanta::Size Content() {
    RECT client{};
    GetClientRect(Device(0).GetWindow()->GetNativeWindow(), &client);
    return Orvanta::Size{static_cast<float>(client.right - client.left), static_cast<float>(client.bottom - client.top)};
  }
  float Strip() { return Orvanta::SkinHeight(Orvanta::skin::kMmcBackground); }
};

TEST_F(MMCPanelTest, ThreeAdatMachinesGiveThreeStripsAndTheWindowGrowsByThem) {
  Plug(3);
  Start();
  Run(300);
  // The interface reports its machines gone (twice, as the model wants):
  // hidden, no height, the tabs right under the transport.
  ReportGlobals(0, {{11, 0}});
  ReportGlobals(0, {{11, 0}});
  Run(100);
  EXPECT_EQ(Panel().GetStripCount(), 0u);
  EXPECT_FALSE(Panel().IsShown());
  EXPECT_EQ(Panel().GetFrameSize().height, 0);
  const float transport = Device(0).Transport().GetFrameSize().height;
  EXPECT_EQ(Device(0).Tabs().GetFrameOrigin().y, transport);
  const Orvanta::Size closed = Content();

  ReportGlobals(0, {{10, 10}, {11, 3}});
  Run(100);
  ASSERT_EQ(Panel().GetStripCount(), 3u);
  const float h = Strip();
  ASSERT_GT(h, 0);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    MMCDevicePg& strip = Panel().Strip(i);
    EXPECT_EQ(Narrow(strip.Title().GetText()), "ADAT (" + std::to_string(10 + i) + ")");
    EXPECT_EQ(strip.GetFrameOrigin().y, static_cast<float>(i) * h);
    for (int t = 0; t < 8; ++t) EXPECT_TRUE(strip.Track(t).IsShown()) << t;
    EXPECT_FALSE(strip.SubModeMenu().IsShown());
  }
  EXPECT_TRUE(Panel().IsShown());
  EXPECT_EQ(Panel().GetFrameOrigin().y, transport);
  EXPECT_EQ(Device(0).GetMMCPanelHeight(), static_cast<uint32_t>(3 * h));
  EXPECT_EQ(Device(0).Tabs().GetFrameOrigin().y, transport + 3 * h);
  EXPECT_EQ(Content().height, closed.height + 3 * h);
  EXPECT_EQ(Content().width, closed.width);

  // The machines go (reported twice, as the model wants): the window
  // shrinks back.
  ReportGlobals(0, {{10, 10}, {11, 0}});
  ReportGlobals(0, {{10, 10}, {11, 0}});
  Run(100);
  EXPECT_EQ(Panel().GetStripCount(), 0u);
  EXPECT_FALSE(Panel().IsShown());
  EXPECT_EQ(Content().height, closed.height);
  EXPECT_EQ(Device(0).Tabs().GetFrameOrigin().y, transport);
}

TEST_F(MMCPanelTest, ANegativeOffsetShowsMinusAndTheSignSendsItPositive) {
  MultiportInterface& box = Plug(3);
  box.With([](MultiportProtocol& p) {
    p.SetAdatOffset(0, 1, 2, 3, 0x40 | 4);
    return 0;
  });
  Start();
  Run(300);
  ReportGlobals(0, {{10, 10}, {11, 1}});
  Run(200);
  ASSERT_EQ(Panel().GetStripCount(), 1u);
  MMCDevicePg& strip = Panel().Strip(0);
  EXPECT_FALSE(strip.Sign().IsOn());
  EXPECT_EQ(strip.OffsetBox(0).GetValue(), 1);
  EXPECT_EQ(strip.OffsetBox(3).GetValue(), 4);
  strip.MessageReceived(&strip.Sign(), 0);
  Run(100);
  EXPECT_TRUE(strip.Sign().IsOn());
  const std::array<uint8_t, 4> offset = box.With([](MultiportProtocol& p) { return p.AdatOffset(0); });
  EXPECT_EQ(offset[0] & 0x1F, 1);  // the hours carry the time code's type
  EXPECT_EQ(offset[3] & 0x40, 0);
  EXPECT_EQ(offset[3] & 0x1F, 4);
  // And back: off sets bit 6 again.
  strip.MessageReceived(&strip.Sign(), 0);
  Run(100);
  EXPECT_EQ(box.With([](MultiportProtocol& p) { return p.AdatOffset(0); })[3], 0x40 | 4);
}

TEST_F(MMCPanelTest, ATrackKeyInSafeModeAsksBeforeRecording) {
  MultiportInterface& box = Plug(3);
  Start();
  Run(300);
  ReportGlobals(0, {{10, 10}, {11, 2}});
  Run(200);
  ASSERT_EQ(Panel().GetStripCount(), 2u);
  TransportProvider* transport = Panel().GetTransport();
  transport->SetRecordMode(kRecordSafe);
  Step();
  MMCDevicePg& strip = Panel().Strip(1);
  fBoxes.Answer(IDNO);
  strip.MessageReceived(&strip.Track(3), 0);
  EXPECT_FALSE(strip.Track(3).IsOn());
  EXPECT_EQ(transport->GetRecordMode(), kRecordSafe);
  fBoxes.Answer(IDYES);
  strip.MessageReceived(&strip.Track(3), 0);
  Run(100);
  EXPECT_TRUE(strip.Track(3).IsOn());
  EXPECT_EQ(transport->GetRecordMode(), kRecordRecord);
  EXPECT_EQ(box.With([](MultiportProtocol& p) { return p.AdatTrackMask(1); }), 0x08);
  ASSERT_EQ(fBoxes.Boxes().size(), 2u);
  EXPECT_EQ(Narrow(UString(fBoxes.Boxes()[0].caption.c_str())), "Note:");
  // A notification of a ninth track changes nothing.
  Panel().DeviceTrackRecordChanged(1, 9, true);
  for (int t = 0; t < 8; ++t) EXPECT_EQ(strip.Track(t).IsOn(), t == 3) << t;
  Panel().DeviceTrackRecordChanged(1, 5, true);
  EXPECT_TRUE(strip.Track(5).IsOn());
}

TEST_F(MMCPanelTest, ASynchronisersNinePinDeckShowsTwoTracks) {
  hardware::synchroniser::SynchroniserIdentity identity;
  hardware::synchroniser::ChainedMachine deck;
  deck.kind = 7;
  deck.mmcID = 0x21;
  identity.machines.push_back(deck);
  PlugSynchroniser(identity);
  auto root = Orvanta::ContainerItem::Create(u"Brennaford");
  auto entry = root->AddContainer(u"DQV");
  entry->AddUString(u"in", u"Chronvale DQV Port 1");
  entry->AddUString(u"out", u"Chronvale DQV Port 1");
  Orvanta::WriteItemFile(
      Orvanta::FileSpecification(
          Orvanta::FileSpecification::LocalAppDataFolder().GetChildFolder(u"ZARN").GetChildFolder(u"Brennaford"),
          u"DQV.xml"),
      root);
  Start();
  ASSERT_EQ(fApp->GetDeviceCount(), 1u);
  for (int k = 0; k < 300 && Panel().GetStripCount() == 0; ++k) Step();
  ASSERT_EQ(Panel().GetStripCount(), 1u);
  MMCDevicePg& strip = Panel().Strip(0);
  EXPECT_EQ(strip.GetKind(), MMCDevicePg::kSony9Pin);
  EXPECT_EQ(Narrow(strip.Title().GetText()), "Sony 9-pin (" + std::to_string(Panel().GetTransport()->GetDeviceID(0)) + ")");
  EXPECT_TRUE(strip.Track(0).IsShown());
  EXPECT_TRUE(strip.Track(1).IsShown());
  for (int t = 2; t < 8; ++t) EXPECT_FALSE(strip.Track(t).IsShown()) << t;
  EXPECT_TRUE(strip.SubModeMenu().IsShown());

  // Assemble while recording arms both tracks and locks them; Insert
  // frees them and clears their record-ready state.
  TransportProvider* transport = Panel().GetTransport();
  transport->SetRecordMode(kRecordRecord);
  Step();
  strip.SubModeMenu().SelectValue(2);
  strip.MessageReceived(&strip.SubModeMenu(), 0);
  Step();
  EXPECT_EQ(transport->GetRecordSubMode(), 2);
  for (int t = 0; t < 2; ++t) {
    EXPECT_TRUE(strip.Track(t).IsOn()) << t;
    EXPECT_FALSE(strip.Track(t).IsEnabled()) << t;
  }
  strip.SubModeMenu().SelectValue(1);
  strip.MessageReceived(&strip.SubModeMenu(), 0);
  Step();
  EXPECT_EQ(transport->GetRecordSubMode(), 1);
  for (int t = 0; t < 2; ++t) {
    EXPECT_FALSE(strip.Track(t).IsOn()) << t;
    EXPECT_TRUE(strip.Track(t).IsEnabled()) << t;
    EXPECT_FALSE(transport->IsDeviceTrackRecordEnabled(0, static_cast<uint8_t>(1 << t))) << t;
  }
  // The two options toggle the machine's settings.
  const bool wait = strip.WaitBox().IsOn();
  EXPECT_EQ(wait, transport->IsTrackRecordEnabled(0, 0x20));
  strip.MessageReceived(&strip.WaitBox(), 0);
  Step();
  EXPECT_EQ(strip.WaitBox().IsOn(), !wait);
  EXPECT_EQ(transport->IsTrackRecordEnabled(0, 0x20), !wait);
  const bool noSend = strip.NoSendBox().IsOn();
  strip.MessageReceived(&strip.NoSendBox(), 0);
  Step();
  EXPECT_EQ(transport->IsTrackRecordEnabled(0, 0x40), !noSend);
}

}  // namespace
}  // namespace app_test
