// The per-model talkback panels: which panel a device gets, which controls
// show, and what each is bound to, also on models that lack a feature, an
// output or one side of a meter; and a panel drawn in a window.
#include <tuple>
#include <vector>

#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/controls/views/LevelMeters.h"
#include "mixer/controls/views/PopupMenus.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/models/DevicePlenn16.h"
#include "mixer/model/models/DeviceTavrikmk3.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/pages/talkback/TalkbackButtons.h"
#include "mixer/pages/talkback/TalkbackPanels.h"
#include "framework/ui/SubView.h"

namespace {

// A model without talkback or without some output Values.
template <class Base>
class Trimmed : public Base {
 public:
  explicit Trimmed(int type) : Base(Info(type)) {}
  static DeviceInfo Info(int type) {
    DeviceInfo info;
    info.fDeviceType = type;
    info.fUniqueID = UString(u"trimmed-1");
    return info;
  }
  bool Supports(int code) override { return code == 8 ? fTalkback : Base::Supports(code); }
  Value* GetOutputValue(uint32_t output, uint32_t section, uint32_t parameter) override {
    for (const auto& m : fMissing)
      if (m == std::make_tuple(output, section, parameter)) return nullptr;
    return Base::GetOutputValue(output, section, parameter);
  }
  bool fTalkback = true;
  std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> fMissing;
};

class TalkbackPanelsTest : public controls_test::ControlsTest {};

TEST_F(TalkbackPanelsTest, EachFamilyAndTypeGetsItsPanel) {
  struct Row {
    int type;
    bool usb;
    const char* panel;
    float w, h;
  };
  const Row rows[] = {
      {12, false, "mk3", 66, 283},           {22, false, "Plenn16", 71, 472},
      {23, true, "PennaplexII", 71, 472},    {17, true, "Pennaplex", 66, 283},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    std::unique_ptr<Device> device = CreateBenchDevice(row.type);
    ASSERT_TRUE(device);
    std::unique_ptr<TalkbackUI> panel = CreateTalkbackUI(device.get(), row.usb);
    const std::string name = dynamic_cast<TalkbackUImk3*>(panel.get())           ? "mk3"
                             : dynamic_cast<TalkbackUIPlenn16*>(panel.get())     ? "Plenn16"
                             : dynamic_cast<TalkbackUIPennaplexII*>(panel.get()) ? "PennaplexII"
                             : dynamic_cast<TalkbackUIPennaplex*>(panel.get())   ? "Pennaplex"
                                                                                 : "?";
    EXPECT_EQ(name, row.panel);
    EXPECT_EQ(panel->GetFrameSize().width, row.w);
    EXPECT_EQ(panel->GetFrameSize().height, row.h);
  }
}

TEST_F(TalkbackPanelsTest, Mk3WithoutTalkbackShowsOnlyTheMonitorButBindsEverything) {
  for (bool talkback : {true, false}) {
    SCOPED_TRACE(talkback);
    Trimmed<DeviceTavrikmk3> device(12);
    device.fTalkback = talkback;
    TalkbackUImk3 panel(&device);
    panel.AttachValues();
    EXPECT_EQ(panel.fTalkback, talkback);
    EXPECT_TRUE(panel.fMonitorKnob->GetNode().IsVisible());
    EXPECT_TRUE(panel.fMonitorMenu->GetNode().IsVisible());
    EXPECT_EQ(panel.fMonitorKnob->fValue, device.GetDeviceValue(kMonitorLevel));
    EXPECT_EQ(panel.fMonitorMenu->fDevice, &device);
    const std::pair<Orvanta::View*, Value*> talk[] = {
        {panel.fTalkbackDim.get(), panel.fTalkbackDim->fValue},
        {panel.fTalk.get(), panel.fTalk->GetValue()},
        {panel.fLink.get(), panel.fLink->GetValue()},
        {panel.fListen.get(), panel.fListen->GetValue()},
        {panel.fListenbackDim.get(), panel.fListenbackDim->fValue},
    };
    const uint32_t params[] = {kTalkbackAttLevel, kTalkbackEnable, kTalkbackLink, kListenbackEnable,
                               kListenbackAttLevel};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(talk[i].first->GetNode().IsVisible(), talkback) << i;
      EXPECT_EQ(talk[i].second, device.GetDeviceValue(params[i])) << "bound though hidden: " << i;
      EXPECT_NE(talk[i].second, nullptr);
    }
    EXPECT_TRUE(panel.fTalk->fMomentary);
    EXPECT_FALSE(panel.fLink->fMomentary);
    EXPECT_TRUE(panel.fListen->fMomentary);
    panel.DetachValues();
    EXPECT_EQ(panel.fTalk->GetValue(), nullptr);
    EXPECT_EQ(panel.fMonitorKnob->fValue, nullptr);
    EXPECT_EQ(device.GetDeviceValue(kTalkbackEnable)->ListenerCount(), 0);
  }
}

TEST_F(TalkbackPanelsTest, AMissingOutputOrMeterSideLeavesOnlyThatControlUnbound) {
  Trimmed<DevicePlenn16> device(22);
  device.fMissing = {{2, 0, kOutputFader}, {0, 0, 10}, {5, 0, kOutputLevel}};
  TalkbackUIPlenn16 panel(&device);
  panel.AttachValues();
  EXPECT_NE(panel.fLevels[0]->fValue, nullptr);
  EXPECT_EQ(panel.fLevels[1]->fValue, nullptr) << "output 2's level is missing";
  EXPECT_EQ(panel.fLevels[2]->fValue, device.GetOutputValue(4, 0, kOutputFader));
  EXPECT_EQ(panel.fMutes[0]->GetValue(), nullptr) << "output 0's mute is missing";
  EXPECT_EQ(panel.fMutes[1]->GetValue(), device.GetOutputValue(2, 0, 10));
  EXPECT_EQ(panel.fMeters[0]->fCount, 2u);
  EXPECT_EQ(panel.fMeters[1]->fCount, 2u);
  EXPECT_EQ(panel.fMeters[2]->fCount, 0u) << "the right side of pair 2 is missing: the meter stays unbound";
  EXPECT_EQ(device.GetOutputValue(4, 0, kOutputLevel)->ListenerCount(), 0) << "not even its left side";
  EXPECT_EQ(panel.fTalk->GetValue(), device.GetDeviceValue(kTalkbackEnable)) << "the rest works";
  EXPECT_TRUE(panel.fTalk->GetNode().IsVisible());
  EXPECT_TRUE(panel.fTalk->fMomentary);
  EXPECT_FALSE(panel.fTalk->fSuppressCommit) << "changes end with a commit";
}

TEST_F(TalkbackPanelsTest, PennaplexBindsItsKnobsAndCheckBoxes) {
  std::unique_ptr<Device> device = CreateBenchDevice(17);
  TalkbackUIPennaplex panel(device.get());
  panel.AttachValues();
  EXPECT_EQ(panel.fMonitorKnob->fValue, device->GetDeviceValue(kMonitorLevel));
  for (uint32_t p = 0; p < 4; ++p) {
    EXPECT_EQ(panel.fLevels[p]->fValue, device->GetOutputValue(2 * p, 0, kOutputFader)) << p;
    EXPECT_EQ(panel.fFollows[p]->GetValue(), device->GetOutputValue(2 * p, 13, kMasterFaderEnable)) << p;
    EXPECT_EQ(panel.fLevels[p]->GetColorIndex(), 0u) << "black small knobs";
  }
}

TEST_F(TalkbackPanelsTest, Plenn16PanelOnScreen) {
  ConsoleBench bench(22, 100, 480, u"Talkback panel");
  auto& panel = bench.Add(std::make_unique<TalkbackUIPlenn16>(&bench.GetDevice()), 10, 4);
  panel.AttachValues();
  EXPECT_EQ(panel.fTalkbackDim->GetColorIndex(), 6u) << "white dim knobs";
  bench.Show();
  auto shot = bench.Capture("talkback-plenn16");
  // The light rounded panel behind the output section.
  const uint32_t fill = shot.At(10 + 60, 4 + 80);
  EXPECT_NEAR(int((fill >> 16) & 0xFF), 204, 3);
  panel.DetachValues();
}

}  // namespace
