#include "video/lib/tests/VideoMachineFixture.h"

#include <algorithm>
#include <atomic>

#include "drivers/bus/BusDriver.h"
#include "drivers/video/fwvideo/FWVideoDriver.h"
#include "drivers/video/pci/PCIVideoAdapter.h"
#include "hardware/MachineDescription.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"
#include "video/lib/FWVideoApi.h"
#include "video/lib/PCIVideoUserServiceHost.h"

void VideoMachineFixture::SetUp() {
  platform::Clock::SetManual(true);
  fMachine = std::make_unique<platform::wdm::Machine>();
  fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
  ASSERT_EQ(AddSoftwareBus(*fMachine), STATUS_SUCCESS);
  ASSERT_TRUE(InstallFWVideoDriver(*fMachine));
  fFireWireLoaded = NT_SUCCESS(fMachine->LoadDriver(kFWVideoServiceName));
  ASSERT_TRUE(fFireWireLoaded);
  pcivideo::InstallPCIVideoDriver(*fMachine);
  LoadMoreDrivers();
  if (HasFatalFailure()) return;
  ASSERT_EQ(fBuses->Start(), STATUS_SUCCESS);
  Settle();
}

void VideoMachineFixture::TearDown() {
  PCIVideoUserServiceHost::Instance().Close();
  RunWhile([] { DestroyFWVideoSession(); });
  for (uint32_t slot : fPlugged) fHardware.Pull(slot);
  fPlugged.clear();
  Settle();
  std::string left;
  bool stopped = false;
  RunWhile([&] { stopped = fBuses->Stop(&left); });
  EXPECT_TRUE(stopped) << left;
  UnloadMoreDrivers();
  if (fFireWireLoaded) fMachine->UnloadDriver(kFWVideoServiceName);
  platform::wdm::UnloadReport report;
  fMachine->UnloadDriver(pcivideo::kPCIVideoServiceName, &report);
  EXPECT_TRUE(report.Clean()) << report.Describe();
  Settle();
  fBuses.reset();
  fMachine.reset();
  platform::Clock::SetManual(false);
}

std::vector<uint32_t> VideoMachineFixture::Plug(const std::string& lines) {
  hardware::MachineDescription description;
  std::string error;
  EXPECT_TRUE(hardware::MachineDescription::Parse(lines + "\n", &description, &error)) << error;
  for (const auto& unit : description.units) {
    fPci = fPci || unit.family == hardware::BusFamily::kPcie;
    fFireWire = fFireWire || unit.family == hardware::BusFamily::kFireWire;
  }
  const std::vector<uint32_t> slots = fHardware.Apply(description);
  fPlugged.insert(fPlugged.end(), slots.begin(), slots.end());
  Settle();
  return slots;
}

void VideoMachineFixture::Pull(std::vector<uint32_t> slots) {
  for (uint32_t slot : slots) {
    fHardware.Pull(slot);
    fPlugged.erase(std::remove(fPlugged.begin(), fPlugged.end(), slot), fPlugged.end());
  }
  Settle();
}

void VideoMachineFixture::Settle() {
  using platform::Clock;
  const platform::Ticks limit = Clock::Now() + 3000 * platform::kTicksPerMillisecond;
  for (int step = 0; step < 400; ++step) {
    fBuses->Settle1394();
    // The PCI Express bus settles only with a card on it (an empty bus
    // waits out its whole real-time limit), and beside a FireWire unit,
    // whose timers keep the kernel busy, without its full kernel wait.
    if (fPci && !fFireWire) fBuses->SettlePci();
    if (fPci) platform::wdm::SettleInterrupts(20);
    const bool idle = platform::wdm::SettleKernel(true, 20) && SoftwareBusWorkerIdle();
    const platform::Ticks next = std::min(Clock::NextDeadline(), platform::wdm::NextTimerDue());
    if (next == platform::kNever || next > limit) {
      if (idle) return;
      continue;
    }
    if (next > Clock::Now()) Clock::Advance(next - Clock::Now());
  }
}

void VideoMachineFixture::RunWhile(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  for (int i = 0; i < 100000 && !done; ++i) {
    Settle();
    if (!done) platform::Clock::AdvanceMs(5);
  }
  worker.join();
}
