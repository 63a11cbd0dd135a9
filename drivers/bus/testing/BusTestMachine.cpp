#include "drivers/bus/testing/BusTestMachine.h"

#include <chrono>
#include <thread>

#include "drivers/bus/BusDriver.h"
#include "drivers/bus/testing/TestBusClient.h"
#include "drivers/bus/testing/TestFunctionDriver.h"
#include "platform/win32/clock.h"

namespace bustest {

BusTestMachine::BusTestMachine(bool manualClock) : fManual(manualClock) {
  ResetTestClient();
  ResetFunctionDrivers();
  if (fManual) platform::Clock::SetManual(true);
  fMachine = std::make_unique<platform::wdm::Machine>();
  fMachine->RegisterDriver(kTestClientService, TestClientDriverEntry);
  fMachine->RegisterDriver(kWaveFunctionService, TestFunctionDriverEntry);
  fMachine->RegisterDriver(kMidiFunctionService, TestFunctionDriverEntry);
  fBootStatus = AddSoftwareBus(*fMachine, &fBusPdo);
  Settle();
}

BusTestMachine::~BusTestMachine() {
  fMachine.reset();
  if (fManual) platform::Clock::SetManual(false);
  ResetFunctionDrivers();
}

NTSTATUS BusTestMachine::LoadClient() {
  NTSTATUS status = fMachine->LoadDriver(kTestClientService);
  Settle();
  return status;
}

void BusTestMachine::Settle() {
  for (int round = 0; round < 4; ++round) {
    platform::wdm::SettleKernel();
    // The worker wakes on its own thread once its timer fired: wait until
    // it waits again (a synchronisation wait, not a timed one).
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!SoftwareBusWorkerIdle() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  platform::wdm::SettleKernel();
}

void BusTestMachine::AdvanceMs(long long ms) {
  platform::Clock::AdvanceMs(ms);
  Settle();
}

std::vector<PDEVICE_OBJECT> BusTestMachine::Children() const { return fMachine->Children(fBusPdo); }

}  // namespace bustest
