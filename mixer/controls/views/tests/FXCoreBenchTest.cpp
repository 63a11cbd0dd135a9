// The bench on the real effects-mixer core device: a fader dragged in a
// window on a Tavrikmk3 model leaves the interface driver's control device
// as mixer messages carrying the fader's wire value, and the interface's end
// of the link reads them.
#include <algorithm>

#include "mixer/Source/Device/testing/FXDriverDouble.h"
#include "mixer/controls/views/FaderView.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/models/CreateDeviceFX.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/wire/ParamIDTavrikmk3Converter.h"

namespace {

class Controller : public DeviceControllerClient {
 public:
  void RefreshFromDevice() override {}
};

class FXCoreBenchTest : public controls_test::ControlsTest, public core_test::FXDriverDouble {
 protected:
  void SetUp() override {
    controls_test::ControlsTest::SetUp();
    Start();
    ASSERT_TRUE(Loaded());
    DeviceInfo info;
    info.fDeviceType = 12;
    info.fDeviceID = 0x0000000200000012ull;
    info.fUniqueID = UString(u"FX-BENCH-1");
    fDevice = CreateDeviceFX(info);
    ASSERT_NE(fDevice, nullptr);
    fCore = std::make_unique<CoreDeviceWinFWFX>(&fController, fDevice.get(), info);
    ASSERT_TRUE(LinkUp(*fCore));
  }
  void TearDown() override {
    fBench.reset();
    fCore.reset();
    fDevice.reset();
    Stop();
  }

  Controller fController;
  std::unique_ptr<DeviceFX> fDevice;
  std::unique_ptr<CoreDeviceWinFWFX> fCore;
  std::unique_ptr<ConsoleBench> fBench;
};

TEST_F(FXCoreBenchTest, AFaderDragLeavesTheDriverAsMixerMessages) {
  fBench = std::make_unique<ConsoleBench>(fDevice.get(), 120, 260, u"Console bench FX core");
  Value* value = fDevice->GetBusInputValue(0, 2, kInputFader);
  ASSERT_NE(value, nullptr);
  ASSERT_EQ(value->GetCoreDevice(), fCore.get());
  value->SetFromControl(0.5f, 0, nullptr);
  Ticks(*fCore, 2);
  fInterfaceLog.fLog.clear();

  FaderView& fader = fBench->Keep(std::make_unique<FaderView>(&fBench->Content()));
  fBench->Place(fader, 40, 10);
  fader.SetValue(value);
  fBench->Show();
  const int capTop = FaderCapTop(fader.GetPosition());
  fBench->Input().Drag(51, 10 + capTop + 20, 51, 10 + capTop + 50, 3);
  EXPECT_NEAR(FaderCapTop(fader.GetPosition()), capTop + 30, 1);
  Ticks(*fCore, 3);

  const std::string address = mixer_msg_test::Hex(ParamIDToWireAddress(value->GetParamID()));
  std::vector<std::string> messages;
  for (const std::string& entry : fInterfaceLog.fLog)
    if (entry.find(address) != std::string::npos) messages.push_back(entry);
  ASSERT_FALSE(messages.empty()) << "nothing reached the interface";
  EXPECT_EQ(messages.back(), "f " + address + " " + mixer_msg_test::Num(value->GetValue()))
      << "the last message carries the fader's value";
  EXPECT_LT(fader.GetPosition(), 0.5f) << "dragged down";
}

}  // namespace
