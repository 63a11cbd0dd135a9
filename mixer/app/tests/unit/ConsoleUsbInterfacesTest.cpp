// The console's device list with the USB interfaces behind the simulated
// service host, on the manual clock: the list joins the process's service
// list while it lives, and an interface plugged while the console runs is
// listed after one poll and the settle delay.
#include <gtest/gtest.h>

#include <memory>

#include "hardware/servicehost/PennaplexServiceHost.h"
#include "hardware/servicehost/PennaplexServiceHostBench.h"
#include "mixer/Source/Device/usb/PXUserServiceHost.h"
#include "mixer/Source/Device/usb/ServiceListManager.h"
#include "mixer/Source/Device/CoreDevice.h"
#include "mixer/Source/Device/usb/core/CoreDevicePennaplex.h"
#include "mixer/app/DeviceController.h"
#include "mixer/app/DeviceListManager.h"
#include "mixer/app/QuorlaAppClient.h"
#include "mixer/app/tests/AppTestSupport.h"
#include "mixer/app/tests/unit/StreamDrivers.h"
#include "mixer/model/stream/StreamListener.h"

namespace {

using Orvanta::testing::AdvanceAndPump;

class NoQuit : public QuorlaAppClient {
 public:
  void Quit() override {}
};

// The test parts with the console's own listing and core devices.
class UsbParts : public app_testing::TestParts {
 public:
  std::unique_ptr<CoreDevice> MakeCoreDevice(TransportKind kind, DeviceControllerClient* client, Device* device,
                                             const DeviceInfo& info) override {
    fCoreKinds.push_back(kind);
    return ControllerParts::MakeCoreDevice(kind, client, device, info);
  }
  void GetAttachedDevices(HardwarePnPListener& listener, std::vector<DeviceInfo>& list) override {
    ControllerParts::GetAttachedDevices(listener, list);
    ++fScans;
  }
};

class ConsoleUsbInterfaces : public app_testing::ConsoleTest {
 protected:
  ConsoleUsbInterfaces() {
    ControllerParts::Install(&fUsbParts);
    ServiceListManager::Clear();
    PXUserServiceHost::Instance().Close();
    // The controllers open their analysis streams.
    EXPECT_TRUE(console_on_machine::InstallStreamDrivers());
  }
  ~ConsoleUsbInterfaces() override {
    ServiceListManager::Clear();
    PXUserServiceHost::Instance().Close();
  }
  std::unique_ptr<DeviceListManager> MakeList() { return std::make_unique<DeviceListManager>(nullptr, nullptr, &fApp); }
  std::vector<std::u16string> Names(const DeviceListManager& list) {
    std::vector<std::u16string> names;
    for (const auto& c : list.GetControllers()) names.push_back(c->GetInfo().fName.Units());
    return names;
  }

  hardware::PennaplexServiceHostBench fBench;
  UsbParts fUsbParts;
  NoQuit fApp;
};

TEST_F(ConsoleUsbInterfaces, TheListWatchesTheServicesWhileItLives) {
  fBench.Plug(50, 0x10);
  {
    auto list = MakeList();
    ASSERT_EQ(Names(*list), std::vector<std::u16string>{u"Pennaplex"});
    const DeviceController& controller = *list->GetControllers().front();
    EXPECT_EQ(controller.GetInfo().fDeviceType, 17);
    EXPECT_EQ(controller.GetInfo().fDeviceID, fBench.Host().ServiceIds().front());
    EXPECT_NE(dynamic_cast<CoreDevicePennaplex*>(controller.GetCoreDevice()), nullptr)
        << "the USB family's own core device";
    EXPECT_EQ(fUsbParts.fCoreKinds, std::vector<TransportKind>{kTransportFirstUSB});
    ServiceListManager& services = ServicePnPListener::ServiceList();
    ASSERT_EQ(services.Listeners().size(), 1u);
    EXPECT_EQ(services.Listeners().front(), static_cast<ServicePnPListener*>(list.get()));
    EXPECT_NE(services.TimerID(), 0u);
  }
  ASSERT_NE(ServiceListManager::Existing(), nullptr);
  EXPECT_TRUE(ServiceListManager::Existing()->Listeners().empty());
  EXPECT_EQ(ServiceListManager::Existing()->TimerID(), 0u) << "the last listener stopped the poll";
}

TEST_F(ConsoleUsbInterfaces, AnInterfacePluggedWhileTheConsoleRunsIsListedAfterOnePoll) {
  fBench.Plug(50, 0x10);
  auto list = MakeList();
  ASSERT_EQ(list->GetControllers().size(), 1u);
  fBench.Plug(73, 0x20);
  // Up to the poll the ticks run as ever.
  for (int ms = 0; ms + 34 < 2000; ms += 34) AdvanceAndPump(34);
  EXPECT_EQ(list->GetRescanState(), DeviceListManager::kIdle);
  AdvanceAndPump(2000 - 34 * 58);
  EXPECT_NE(list->GetRescanState(), DeviceListManager::kIdle) << "the poll requested a rescan";
  // The next tick hands the running interface's core device "changed, no
  // device", so its tick rests until the rebuild.
  AdvanceAndPump(34);
  ASSERT_EQ(list->GetRescanCount(), 0);
  CoreDevice* running = list->GetControllers()[0]->GetCoreDevice();
  EXPECT_EQ(running->GetStatusFlags() & 0x14u, 0x14u);
  // One rebuild, the settle delay after the tick that saw the request.
  AdvanceAndPump(180);
  EXPECT_EQ(list->GetRescanCount(), 0) << "not before the settle delay";
  for (int i = 0; i < 12 && list->GetRescanCount() == 0; ++i) AdvanceAndPump(34);
  EXPECT_EQ(list->GetRescanCount(), 1);
  EXPECT_EQ(Names(*list), (std::vector<std::u16string>{u"Pennaplex - 1", u"Pennaplex II - 2"}));
  EXPECT_EQ(list->GetControllers()[1]->GetInfo().fUniqueID, UString(u"Pennaplex II - 2_00000020"));
  // Both ask for the family's one stream driver; it serves the first, and
  // the second's analysis stream stays closed.
  ASSERT_NE(list->GetControllers()[1]->GetStreamListener(), nullptr);
  EXPECT_EQ(list->GetControllers()[0]->GetStreamListener()->State(), 4);
  EXPECT_EQ(list->GetControllers()[1]->GetStreamListener()->State(), 0);
  // The same count again: no further rebuild.
  for (int i = 0; i < 70; ++i) AdvanceAndPump(34);
  EXPECT_EQ(list->GetRescanCount(), 1);
}

}  // namespace
