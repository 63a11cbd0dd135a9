// The console's machine: the video drivers booted with a FireWire video
// unit (software ID 36) and a Sarvex card behind its bridge, the manual
// clock moved whenever the kernel's work stands still, and the library's
// own view of the unit, so that a test checks what the console set on
// the unit's registers and reads back through the library.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "drivers/bus/BusDriver.h"
#include "drivers/video/fwvideo/FWVideoDriver.h"
#include "drivers/video/pci/PCIVideoAdapter.h"
#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "hardware/fwvideo/FwVideoNode.h"
#include "hardware/fwvideo/FwVideoUnit.h"
#include "hardware/pcivideo/PciVideoCard.h"
#include "platform/bus/Buses.h"
#include "platform/ui/messages.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/wdm.h"
#include "videoconsole/app/ConsoleWindow.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/firewire/FireWireVideoConfig.h"
#include "videoconsole/services/LibraryVideoServices.h"
#include "videoconsole/tests/VideoConsoleTestSupport.h"

namespace videoconsole_test {

// The machine's video units: the card and the unit.
inline constexpr char kCardAndUnit[] =
    "pcie Sarvex product=pcivideo model=1 unique=0x5A56000000000001\n"
    "firewire Video product=36 video=1 unique=0x5A524E0000240001\n";

class ConsoleMachineTest : public ConsoleTest {
 protected:
  explicit ConsoleMachineTest(const char* units = kCardAndUnit) {
    fMachine = std::make_unique<platform::wdm::Machine>();
    fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
    PDEVICE_OBJECT softwareBus = nullptr;
    pcivideo::InstallPCIVideoDriver(*fMachine);
    EXPECT_EQ(AddSoftwareBus(*fMachine, &softwareBus), STATUS_SUCCESS);
    EXPECT_TRUE(InstallFWVideoDriver(*fMachine));
    EXPECT_TRUE(NT_SUCCESS(fMachine->LoadDriver(kFWVideoServiceName)));
    EXPECT_EQ(fBuses->Start(), STATUS_SUCCESS);
    Settle();
    hardware::MachineDescription description;
    std::string error;
    EXPECT_TRUE(hardware::MachineDescription::Parse(units, &description, &error)) << error;
    fSlots = fHardware.Apply(description);
    // The card answers its driver's start before the clock moves on.
    Settle(true);
  }
  ~ConsoleMachineTest() override {
    fApp.reset();
    Step(0);
    // The library's driver clients go before the drivers do.
    RunWhile([] { Orvanta::LibraryVideoServices::CloseDriverClients(); });
    for (uint32_t slot : fSlots) fHardware.Pull(slot);
    Settle();
    std::string left;
    RunWhile([&] { fBuses->Stop(&left); });
    fBuses.reset();
    fMachine.reset();
  }
  // The drivers' waits follow the machine clock: whenever the kernel's work
  // stands still the clock moves to the next deadline (a reset's settling,
  // the control device's last second), up to three seconds ahead.
  void Settle(bool cards = false) {
    using platform::Clock;
    const platform::Ticks limit = Clock::Now() + 3000 * platform::kTicksPerMillisecond;
    for (int step = 0; step < 400; ++step) {
      fBuses->Settle1394();
      // The cards' work up to the clock is done first, always.
      if (cards)
        fBuses->SettlePci();
      else
        fBuses->SettlePciWork();
      const bool idle = platform::wdm::SettleKernel(true, 20) && SoftwareBusWorkerIdle();
      const platform::Ticks next = std::min(Clock::NextDeadline(), platform::wdm::NextTimerDue());
      // A card with work of its own due first (its reports, every few
      // milliseconds while its audio runs) keeps the clock where it is: a
      // jump past that work would starve its driver's watchdog and lose
      // the card. The test's steps move the clock then.
      if (next == platform::kNever || next > limit || NextCardWork() < next) {
        if (idle) return;
        continue;
      }
      if (next > Clock::Now()) Clock::Advance(next - Clock::Now());
    }
  }
  // Work that waits on the machine clock runs on a thread of its own while
  // the clock moves.
  void RunWhile(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    while (!done) {
      fBuses->Settle1394();
      platform::wdm::SettleKernel(true, 20);
      const platform::Ticks next = std::min(platform::Clock::NextDeadline(), platform::wdm::NextTimerDue());
      if (done) break;
      // Not past the cards' own next work (see Settle): what they have due
      // now (a command just handed to them) is done before the clock moves.
      // The clock moves 5 ms at most at a time: the driver threads that
      // take the cards' answers run in real time, and a long jump could
      // pass a command's timeout before they have.
      fBuses->SettlePciWork();
      const platform::Ticks now = platform::Clock::Now();
      const platform::Ticks card = NextCardWork();
      if (card <= now) continue;
      const platform::Ticks step = 5 * platform::kTicksPerMillisecond;
      const platform::Ticks to = std::min({next, card, now + step});
      platform::Clock::Advance(to > now ? to - now : step);
    }
    worker.join();
    Settle();
  }
  // The machine time of the PCI cards' next own work (kNever without any).
  platform::Ticks NextCardWork() const {
    platform::Ticks due = platform::kNever;
    for (uint32_t slot : fSlots)
      if (auto unit = std::dynamic_pointer_cast<hardware::PcieUnit>(fHardware.Find(slot)))
        due = std::min<platform::Ticks>(due, unit->NextDue());
    return due;
  }
  // The configuration node of the video unit (the last of its three).
  hardware::FwVideoNode& Node() {
    for (uint32_t slot : fSlots)
      if (auto unit = std::dynamic_pointer_cast<hardware::FwVideoUnit>(fHardware.Find(slot))) return unit->Node();
    throw std::runtime_error("no video unit");
  }
  // The unit's settings as the library finds them on it: the signature of
  // a unit that has been set up, so that its registers are taken as they
  // are and not reset to the factory's.
  void SetUpUnit() { Node().SetRegister(VideoConfig::kShadowFirstRegister, FireWireVideoConfig::kSignature); }
  // A setting changed at the unit's front panel: the unit tells its host
  // that its settings changed (its status word with the reload bit); the
  // console's windows run until `seen` holds.
  template <typename F>
  bool UnitChanges(uint32_t offset, uint32_t value, F seen) {
    Node().ChangeOnUnit(offset, value);
    for (int i = 0; i < 300 && !seen(); ++i) {
      Settle();
      Step(10);
    }
    return seen();
  }
  // A configuration of the unit of the library's own, made anew: what the
  // library reads from the unit now.
  VideoConfigPtr LibraryConfigOfTheUnit() { return LibraryConfigOf(36); }
  // The same of the card (software ID 1).
  VideoConfigPtr LibraryConfigOfTheCard() { return LibraryConfigOf(1); }
  VideoConfigPtr LibraryConfigOf(unsigned long softwareID) {
    CompleteVideoServiceFactory factory;
    for (unsigned long i = 0; i < factory.GetNumServices(); ++i)
      if (factory.GetNthService(i).GetSoftwareID() == softwareID) return factory.GetNthService(i).CreateVideoConfig();
    return VideoConfigPtr();
  }
  // The PCI card of the machine.
  hardware::PciVideoCard& Card() {
    for (uint32_t slot : fSlots)
      if (auto card = std::dynamic_pointer_cast<hardware::PciVideoCard>(fHardware.Find(slot))) return *card;
    throw std::runtime_error("no video card");
  }
  void PullVideoUnit() {
    std::vector<uint32_t> kept, pulled;
    for (uint32_t slot : fSlots)
      (std::dynamic_pointer_cast<hardware::FwVideoUnit>(fHardware.Find(slot)) ? pulled : kept).push_back(slot);
    fSlots = kept;
    for (uint32_t slot : pulled) fHardware.Pull(slot);
    Settle();
  }
  void Start(int show) {
    Orvanta::Application::StartRecord start;
    start.name = UString(Orvanta::kProductName);
    fApp = std::make_unique<Orvanta::ConsoleApplication>(start);
    fApp->RebuildWindows(show);
    fApp->SetRunning(true);
    Step(0);
  }
  std::vector<std::string> Visible() {
    std::vector<std::string> titles;
    for (size_t i = 0; i < fApp->GetWindowCount(); ++i)
      if (fApp->GetWindow(i).IsVisible()) titles.push_back(Narrow(fApp->GetWindow(i).GetTitle()));
    return titles;
  }

  std::unique_ptr<platform::wdm::Machine> fMachine;
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::vector<uint32_t> fSlots;
  std::unique_ptr<Orvanta::ConsoleApplication> fApp;
};

}  // namespace videoconsole_test
