// The console builds the PCI card's core device for device type 19 on the
// card's control device (the test card behind it), and opens the card's
// analysis stream, on the simulated stream driver registered as the card's
// ASIO driver, only when the core device's input map holds a stereo pair of
// channels.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/ZARN_Exception.h"
#include "clientapi/testing/CardControlDevice.h"
#include "clientapi/testing/FakeCard.h"
#include "clientapi/testing/RecordingMethodSwitch.h"
#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/tests/InterfaceTestSupport.h"
#include "mixer/Source/Device/CoreDeviceSL.h"
#include "mixer/Source/Device/tests/FakeCoreDevice.h"
#include "mixer/app/ControllerParts.h"
#include "mixer/app/DeviceController.h"
#include "mixer/app/DeviceListManager.h"
#include "mixer/app/QuorlaAppClient.h"
#include "mixer/app/tests/AppTestSupport.h"
#include "mixer/model/device/DeviceTypeName.h"
#include "mixer/model/models/DeviceKQR.h"
#include "mixer/model/stream/StreamListener.h"
#include "mixer/model/values/Value.h"
#include "mixer/app/tests/unit/StreamDrivers.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

class NoQuit : public QuorlaAppClient {
 public:
  void Quit() override {}
};

// The console's real models and core devices, fake windows; a card core
// device of one input channel when asked.
class CardParts : public app_testing::TestParts {
 public:
  std::unique_ptr<CoreDevice> MakeCoreDevice(TransportKind kind, DeviceControllerClient* client, Device* device,
                                             const DeviceInfo& info) override {
    if (fOneChannelCard && kind == kTransportPCICard) {
      auto core = std::make_unique<FakeCoreDevice>(kCoreStickyOther, 1);
      device->SetCoreDevice(core.get());
      device->ForAllValues(Device::kAttachCoreDevice);
      return core;
    }
    return ControllerParts::MakeCoreDevice(kind, client, device, info);
  }
  bool fOneChannelCard = false;
};

DeviceInfo CardInfo() {
  DeviceInfo info;
  info.fDeviceType = 19;
  info.fName = DeviceTypeName(19);
  info.fUniqueID = info.fName;
  return info;
}

class ConsoleCardTest : public app_testing::ConsoleTest {
 protected:
  ConsoleCardTest() { ControllerParts::Install(&fCardParts); }
  ~ConsoleCardTest() override {
    ControllerParts::Install(nullptr);
    // Both client libraries let go of this test's machine.
    zarn::DestroyApiSession();
    zarnfw::DestroyApiSession();
    fCard.reset();
  }
  void LoadCard() {
    fCard = std::make_unique<clientapi_testing::CardControlDevice>(&fSwitch);
    ASSERT_TRUE(fCard->Loaded());
    fSwitch.SetHandler([this](ApiSession& session, uint32_t op, ParamBlockReader& reader) {
      return fFake.Handle(session, op, reader);
    });
  }

  // The host's list of stream drivers is read once per process: the card's
  // and the FireWire interfaces' names both, whichever test reads it first.
  void InstallStreamDrivers() {
    ASSERT_TRUE(console_on_machine::InstallStreamDrivers());
  }

  // The analysed inputs are the channels the card's scope selectors
  // (device values 16 and 17) name.
  static void ExpectInputsFollowTheScopeSelectors(DeviceController& controller) {
    StreamListener& stream = *controller.GetStreamListener();
    Device& device = *controller.GetDevice();
    ASSERT_GE(stream.ChannelList().size(), 4u);
    device.GetValue(kDeviceProperty, 0, 0, kScopeLHostInID)->SetFromControl(3.0f, 0, nullptr);
    device.GetValue(kDeviceProperty, 0, 0, kScopeRHostInID)->SetFromControl(1.0f, 0, nullptr);
    EXPECT_TRUE(stream.LeftSource().SameChannel(stream.ChannelList()[3]));
    EXPECT_TRUE(stream.RightSource().SameChannel(stream.ChannelList()[1]));
  }

  platform::testing::ScopedMachineRoot fRoot;
  interface_test::DriverMachine fMachine;
  clientapi_testing::RecordingMethodSwitch fSwitch;
  clientapi_testing::FakeCard fFake;
  std::unique_ptr<clientapi_testing::CardControlDevice> fCard;
  CardParts fCardParts;
  NoQuit fApp;
};

TEST_F(ConsoleCardTest, TypeNineteenGetsTheCardsCoreDeviceOnItsModel) {
  LoadCard();
  auto model = fCardParts.MakeModel(CardInfo());
  ASSERT_NE(dynamic_cast<DeviceKQR*>(model.get()), nullptr);
  auto core = fCardParts.MakeCoreDevice(TransportKindOfType(19), nullptr, model.get(), CardInfo());
  ASSERT_NE(dynamic_cast<CoreDeviceSL*>(core.get()), nullptr);
  EXPECT_EQ(model->GetCoreDevice(), core.get());
  EXPECT_EQ(fFake.eventTarget.callback != 0, true);
  core.reset();
  EXPECT_EQ(fFake.unregistered, clientapi_testing::FakeCard::kClientId);
}

TEST_F(ConsoleCardTest, TheCardsControllerOpensItsAnalysisStreamOnTheCardsAsioDriver) {
  LoadCard();
  InstallStreamDrivers();
  fCardParts.fAttached = {CardInfo()};
  DeviceListManager list(nullptr, nullptr, &fApp);
  ASSERT_EQ(list.GetControllers().size(), 1u);
  DeviceController& controller = *list.GetControllers()[0];
  ASSERT_NE(dynamic_cast<CoreDeviceSL*>(controller.GetCoreDevice()), nullptr);
  StreamListener* stream = controller.GetStreamListener();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->State(), 4) << "the analysis stream runs";
  EXPECT_EQ(stream->CurrentDriver().fName, UString(u"ZARN PCI ASIO"));
  EXPECT_EQ(controller.GetAnalysisStreamDriver().fDeviceType, 19);
  ASSERT_NE(controller.GetAnalysisController(), nullptr);
  ExpectInputsFollowTheScopeSelectors(controller);
}

TEST_F(ConsoleCardTest, ACardCoreDeviceWithoutAStereoPairOfInputsOpensNoStream) {
  LoadCard();
  InstallStreamDrivers();
  fCardParts.fOneChannelCard = true;
  fCardParts.fAttached = {CardInfo()};
  DeviceListManager list(nullptr, nullptr, &fApp);
  ASSERT_EQ(list.GetControllers().size(), 1u);
  DeviceController& controller = *list.GetControllers()[0];
  StreamListener* stream = controller.GetStreamListener();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->State(), 0) << "never opened";
  EXPECT_TRUE(controller.GetAnalysisStreamDriver().fName.IsEmpty());
  ASSERT_NE(controller.GetAnalysisController(), nullptr) << "the analysis is there all the same";
  // The listener follows the selectors all the same: opened later, its
  // inputs are the selected ones.
  DeviceInfo driver;
  driver.fName = UString(u"ZARN PCI ASIO");
  driver.fUniqueID = driver.fName;
  driver.fDeviceType = 19;
  ASSERT_TRUE(stream->Open(driver));
  ExpectInputsFollowTheScopeSelectors(controller);
}

// The core device's error ends the controller's construction and reaches
// its creator.
TEST_F(ConsoleCardTest, WithoutTheCardDriverTheControllerIsNotBuilt) {
  try {
    DeviceController controller(nullptr, nullptr, nullptr, CardInfo());
    FAIL() << "a controller without the card driver";
  } catch (const zarn::ZARN_Exception& e) {
    EXPECT_EQ(e.code, 15);
  }
}

}  // namespace
