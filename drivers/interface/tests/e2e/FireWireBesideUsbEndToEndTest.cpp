// A FireWire Tavrikmk3 beside a first-generation USB interface on one
// machine, both with their real models, streaming together: the USB
// interface's engine publishes the clock, the FireWire engine follows it
// and locks on its first start, with no engine reset on the way.
#include <gtest/gtest.h>

#include <functional>

#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "drivers/interface/transports/IOManager.h"
#include "drivers/interface/transports/firewire/CallbackQueue.h"
#include "drivers/interface/transports/firewire/IOManagerFireWire.h"
#include "hardware/effectsmixer/MixerCarrier.h"
#include "platform/bus/Buses.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

TEST(FireWireBesideUsb, TheFireWireEngineFollowsTheUsbEnginesClockAndLocks) {
  platform::testing::ScopedMachineRoot root;
  pnp_test::PnpMachine machine(false, /*standInModel=*/false);
  struct SessionEnds {
    ~SessionEnds() { zarnfw::DestroyApiSession(); }
  } sessionEnds;
  const uint32_t usb = machine.Plug("usb Tavrikmk3 product=53 mixer=1");
  const uint32_t fw = machine.Plug("firewire Tavrikmk3 product=21 mixer=1");
  std::vector<hardware::MixerCarrier*> mixers;
  for (uint32_t slot : {usb, fw})
    if (auto* m = dynamic_cast<hardware::MixerCarrier*>(machine.Hardware().Find(slot).get())) mixers.push_back(m);
  ASSERT_EQ(mixers.size(), 2u);
  auto settle = [&] { return platform::wdm::SettleKernel(true, 20); };
  auto step = [&] {
    platform::Clock::AdvanceMs(1);
    for (auto* m : mixers) m->ServiceTo(platform::Clock::Now());
    machine.Buses().Settle1394();
    machine.Buses().SettleUsb();
    settle();
  };
  auto whileClockMoves = [&](const std::function<void()>& operation) {
    return pnp_test::RunWhileClockMoves(operation, step, 20000);
  };
  for (int booting = 0; booting < 50 && !settle(); ++booting) machine.Settle();
  for (int ms = 0; ms < 1500; ++ms) step();
  FunctionalDevice* fwDevice = machine.FunctionalOf(fw);
  FunctionalDevice* usbDevice = machine.FunctionalOf(usb);
  ASSERT_TRUE(fwDevice && fwDevice->Model());
  ASSERT_TRUE(usbDevice && usbDevice->Model());
  StatusBlock status{};
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::SetSampleRate(&status, 48000, 0); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  uint32_t client = 0;
  ASSERT_TRUE(whileClockMoves([&] { client = zarnfw::RegisterClient(&status, 1, ClientTarget{}); }));
  ASSERT_NE(client, 0u);
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::StartClientAudio(&status, client); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::MapClientBuffers(&status, client); }));
  auto engineOf = [](FunctionalDevice* d) { return d->Model()->GetProvider()->GetEngine(); };
  auto* fwEngine = dynamic_cast<IOManagerFireWire*>(engineOf(fwDevice));
  IOManager* usbEngine = engineOf(usbDevice);
  ASSERT_NE(fwEngine, nullptr);
  ASSERT_NE(usbEngine, nullptr);
  EXPECT_TRUE(usbEngine->IsPublishing()) << "the clock device is the USB interface";
  EXPECT_FALSE(fwEngine->IsPublishing());
  int ms = 0;
  for (; ms < 4000 && !fwEngine->IsLocked(); ++ms) {
    step();
    if (engineOf(fwDevice) != fwEngine) break;
    fwEngine->Queue()->WaitIdle();
  }
  ASSERT_EQ(engineOf(fwDevice), fwEngine) << "no engine reset: the FireWire engine streams on";
  EXPECT_TRUE(fwEngine->IsLocked()) << "state " << fwEngine->GetState() << " reason " << fwEngine->LastReason();
  EXPECT_LT(ms, 4000) << "locked well inside its 5-second lock timer";
  EXPECT_TRUE(usbEngine->IsLocked());
  EXPECT_TRUE(whileClockMoves([&] {
    StatusBlock stop{};
    zarnfw::UnmapClientBuffers(&stop, client);
    zarnfw::StopClientAudio(&stop, client);
    zarnfw::UnregisterClient(&stop, client);
  }));
}

}  // namespace
