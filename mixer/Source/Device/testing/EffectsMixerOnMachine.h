// The effects-mixer core device on the booted machine, for tests: a
// simulated unit with its effects mixer (on FireWire, USB or PCI Express)
// plugged into a fresh Plug and Play machine (the interface driver with the
// model classes its entry installs), the console's client registered for
// mixer notifications, and the model and the core device reaching the unit
// through the client library. A test
// fixture derives from it beside its gtest base, calls StartOnMachine in
// SetUp and StopOnMachine in TearDown (after whatever it built on the core
// device is gone). Every fixture runs on a machine root of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "clientapi/fw/InterfaceApi.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "framework/items/Preference.h"
#include "hardware/effectsmixer/EffectsMixerUnit.h"
#include "hardware/effectsmixer/MixerCarrier.h"
#include "mixer/Source/Device/CoreDeviceWinFWFX.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/model/models/CreateDeviceFX.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace coredevice_testing {

class EffectsMixerOnMachine {
 public:
  EffectsMixerOnMachine() = default;
  EffectsMixerOnMachine(const EffectsMixerOnMachine&) = delete;
  EffectsMixerOnMachine& operator=(const EffectsMixerOnMachine&) = delete;
  virtual ~EffectsMixerOnMachine() { StopOnMachine(); }

  // Plugs the unit `description` names (a machine description line), finds
  // it, registers the console's client with mixer notifications and builds
  // the model (of the Tavrikmk3 type) and the core device, owned by `owner`
  // (a client that does nothing when null). Why it failed in `why`.
  bool StartOnMachine(const std::string& description, const char16_t* uniqueID, DeviceControllerClient* owner,
                      std::string* why) {
    Orvanta::Preference::ForgetTree();
    fMachine = std::make_unique<pnp_test::PnpMachine>(false, false);
    MachineMade(*fMachine);
    fSlot = fMachine->Plug(description);
    if (fSlot == 0) return Fail(why, "the unit is not plugged");
    fBusUnit = fMachine->Hardware().Find(fSlot);
    fUnit = std::dynamic_pointer_cast<hardware::EffectsMixerUnit>(fBusUnit);
    fCarrier = dynamic_cast<hardware::MixerCarrier*>(fBusUnit.get());
    if (!fCarrier) return Fail(why, "the unit has no effects mixer");
    // A unit whose start waits on the machine clock (the USB provider's
    // alternate selection) ends it before the client looks for it.
    for (int i = 0; !fUnit && i < 50 && !platform::wdm::SettleKernel(true, 20); ++i) {
      platform::Clock::AdvanceMs(1);
      Deliver();
    }
    StatusBlock s{};
    zarnfw::GetDeviceIdAtIndex(&s, &fDeviceId, sizeof(fDeviceId), 0);
    if (s.code != 0 || fDeviceId == 0) return Fail(why, "the driver lists no device");
    // The console's registration: a client with mixer notifications.
    fClient = zarnfw::RegisterClient(&s, 1, ClientTarget{});
    if (s.code != 0) return Fail(why, "the client is not registered");
    zarnfw::SetMixerNotify(&s, fClient, 1);
    if (s.code != 0) return Fail(why, "mixer notifications are refused");
    DeviceInfo info;
    info.fDeviceType = 12;
    info.fDeviceID = fDeviceId;
    info.fUniqueID = UString(uniqueID);
    fDevice = CreateDeviceFX(info);
    if (!fDevice) return Fail(why, "no model for the device");
    fCore = std::make_unique<CoreDeviceWinFWFX>(owner ? owner : &fNoController, fDevice.get(), info);
    return true;
  }

  // Tears down in the reverse order; safe to call twice.
  void StopOnMachine() {
    if (!fMachine) return;
    // The unit stops writing to the host before the driver lets go of the
    // host address it writes to.
    if (fCarrier) fCarrier->StopClock();
    fCore.reset();
    fDevice.reset();
    StatusBlock s{};
    if (fClient) {
      zarnfw::SetMixerNotify(&s, fClient, 0);
      zarnfw::UnregisterClient(&s, fClient);
      fClient = 0;
    }
    zarnfw::DestroyApiSession();
    fUnit.reset();
    fCarrier = nullptr;
    fBusUnit.reset();
    MachineGoing(*fMachine);
    fMachine.reset();
  }

  // One console tick (1/30 s of the machine clock): the core device
  // exchanges its messages and polls its meters; the unit sends what fell
  // due and the bus delivers it.
  void Tick() {
    fCore->ExchangeMessages(0);
    fCore->PollMeters();
    Deliver();
    fMachine->MoveClockTo(platform::Clock::Now() + 333'333);
    fCarrier->ServiceTo(platform::Clock::Now());
    Deliver();
  }
  // The buses' work (block writes and their completions, the unit's status
  // blocks) and the kernel's DPCs and work items run.
  void Deliver() {
    for (int i = 0; i < 2; ++i) {
      fMachine->Buses().Settle1394();
      fMachine->Buses().SettleUsb();
      fMachine->Buses().SettlePci();
      platform::wdm::SettleKernel(true, 200);
    }
  }
  // Both ends of the link are up.
  bool LinkUp() const { return fCore->Transceiver().LinkState() == 2 && fCarrier->Mixer().LinkState() == 2; }

 protected:
  // The machine is made and nothing is plugged yet: a test sets how its
  // clock moves here (PnpMachine::SetClockMover).
  virtual void MachineMade(pnp_test::PnpMachine&) {}
  // The machine is about to go: what a test set on it in MachineMade (a
  // clock mover that refers to the test) is taken back here, while the
  // machine is still there. Not called from the destructor, where the
  // test's own part is already gone.
  virtual void MachineGoing(pnp_test::PnpMachine&) {}

  class NoController : public DeviceControllerClient {
   public:
    void RefreshFromDevice() override {}
  };
  static bool Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
  }

  platform::testing::ScopedMachineRoot fRoot;
  std::unique_ptr<pnp_test::PnpMachine> fMachine;
  uint32_t fSlot = 0;
  // The unit as its bus has it, its mixer; the FireWire unit (null on
  // the other buses).
  std::shared_ptr<hardware::Unit> fBusUnit;
  hardware::MixerCarrier* fCarrier = nullptr;
  std::shared_ptr<hardware::EffectsMixerUnit> fUnit;
  uint64_t fDeviceId = 0;
  uint32_t fClient = 0;
  NoController fNoController;
  std::unique_ptr<DeviceFX> fDevice;
  std::unique_ptr<CoreDeviceWinFWFX> fCore;
};

}  // namespace coredevice_testing
