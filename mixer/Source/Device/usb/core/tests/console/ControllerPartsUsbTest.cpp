// The console's parts give the USB models their core device, which starts
// on the plugged interface.
#include <gtest/gtest.h>

#include "mixer/Source/Device/usb/PennaplexServiceFactory.h"
#include "mixer/Source/Device/usb/core/CoreDevicePennaplex.h"
#include "mixer/Source/Device/usb/tests/UsbServiceBench.h"
#include "mixer/app/ControllerParts.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/values/Value.h"

namespace {

class Controller : public DeviceControllerClient {
 public:
  void RefreshFromDevice() override {}
};

}  // namespace

TEST_F(UsbServiceTest, TheConsoleBuildsTheUsbCoreDeviceForBothModels) {
  const uint32_t first = fBench.Plug(hardware::PennaplexUnit::kModelFirst, 0x0101, 0x150003);
  const uint32_t second = fBench.Plug(hardware::PennaplexUnit::kModelSecond, 0x0202, 0x160004);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  PennaplexServiceFactory factory;
  factory.EnumerateServices();
  ASSERT_EQ(factory.Count(), 2u);
  ControllerParts parts;
  Controller controller;
  for (int32_t type : {17, 23}) {
    DeviceInfo info;
    info.fDeviceType = type;
    info.fName = UString(u"ZARN Pennaplex");
    info.fUniqueID = UString(u"ZARN Pennaplex_parts");
    info.fDeviceID = factory.ServiceAt(type == 17 ? 0 : 1).ServiceID();
    std::unique_ptr<Device> model = parts.MakeModel(info);
    ASSERT_NE(model, nullptr);
    std::unique_ptr<CoreDevice> core = parts.MakeCoreDevice(TransportKindOfType(type), &controller, model.get(), info);
    ASSERT_NE(dynamic_cast<CoreDevicePennaplex*>(core.get()), nullptr) << type;
    EXPECT_EQ(model->GetCoreDevice(), core.get());
    // It read the running firmware, so the tick serves the interface.
    EXPECT_TRUE(model->IsReady()) << type;
    EXPECT_NE(core->ClientInterface(), nullptr);
    core.reset();
  }
  EXPECT_EQ(TransportKindOfType(5), kTransportNone);
}
