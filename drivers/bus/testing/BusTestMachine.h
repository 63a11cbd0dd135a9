// A booted machine with the software bus as a root device, on the manual
// clock, with the test client and the test function drivers registered
// (ZFWAWave64, ZarnMidi64). Settle lets the kernel and the bus's worker
// finish what the last step started before a test looks.
#pragma once

#include <memory>

#include "platform/wdm/Machine.h"

namespace bustest {

class BusTestMachine {
 public:
  // With a manual clock unless told otherwise; the bus device is added.
  explicit BusTestMachine(bool manualClock = true);
  ~BusTestMachine();
  BusTestMachine(const BusTestMachine&) = delete;
  BusTestMachine& operator=(const BusTestMachine&) = delete;

  platform::wdm::Machine& Machine() { return *fMachine; }
  PDEVICE_OBJECT BusPdo() const { return fBusPdo; }
  NTSTATUS BootStatus() const { return fBootStatus; }
  // Loads the test client (it connects and adds its initial children).
  NTSTATUS LoadClient();
  // Runs timers, DPCs, work items and system work due now, then waits
  // (in real time, bounded) until the bus's worker is back at its timer,
  // and settles again for what the worker's pass queued.
  void Settle();
  // Advances the manual clock and settles.
  void AdvanceMs(long long ms);
  // The bus's child devices the machine knows.
  std::vector<PDEVICE_OBJECT> Children() const;

 private:
  bool fManual;
  std::unique_ptr<platform::wdm::Machine> fMachine;
  PDEVICE_OBJECT fBusPdo = nullptr;
  NTSTATUS fBootStatus = STATUS_UNSUCCESSFUL;
};

}  // namespace bustest
