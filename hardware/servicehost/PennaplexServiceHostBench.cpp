#include "hardware/servicehost/PennaplexServiceHostBench.h"

#include "hardware/MachineDescription.h"
#include "hardware/servicehost/PennaplexServiceHost.h"
#include "hardware/usb/PennaplexUnit.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/wdm.h"

namespace hardware {

PennaplexServiceHostBench::PennaplexServiceHostBench(platform::wdm::Machine* machine) {
  if (!machine) {
    fOwnMachine = std::make_unique<platform::wdm::Machine>();
    machine = fOwnMachine.get();
  }
  fMachine = machine;
  fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
  PennaplexServiceHost::Install(*fMachine, fHardware, *fBuses);
  fLoaded = NT_SUCCESS(fMachine->LoadDriver(PennaplexServiceHost::kServiceName));
  fBooted = fLoaded && NT_SUCCESS(fBuses->Start());
  platform::wdm::SettleKernel();
}

PennaplexServiceHostBench::~PennaplexServiceHostBench() {
  for (const Hardware::Slot& slot : fHardware.Units(BusFamily::kUsb)) fHardware.Pull(slot.id);
  platform::wdm::SettleKernel();
  std::string left;
  fBuses->Stop(&left);
  fBuses.reset();
  Unload();
}

std::string PennaplexServiceHostBench::Unload() {
  if (!fLoaded) return {};
  fLoaded = false;
  platform::wdm::UnloadReport report;
  fMachine->UnloadDriver(PennaplexServiceHost::kServiceName, &report);
  return report.Clean() ? std::string() : report.Describe();
}

uint32_t PennaplexServiceHostBench::Plug(uint32_t model, uint32_t serial, uint32_t firmware) {
  UnitDescription d;
  d.family = BusFamily::kUsb;
  d.name = model == PennaplexUnit::kModelSecond ? "PennaplexII" : "Pennaplex";
  d.model = model;
  d.product = model == PennaplexUnit::kModelSecond ? PennaplexUnit::kProductSecond : PennaplexUnit::kProductFirst;
  d.vendor = kSimulatedVendorId & 0xFFFF;
  d.serial = serial;
  d.firmware = firmware;
  d.unique = (static_cast<uint64_t>(d.vendor) << 40) | (static_cast<uint64_t>(d.product) << 16) | ++fLine;
  const uint32_t slot = fHardware.Plug(MakeUnit(d));
  platform::wdm::SettleKernel();
  return slot;
}

bool PennaplexServiceHostBench::Pull(uint32_t slot) {
  const bool pulled = fHardware.Pull(slot);
  platform::wdm::SettleKernel();
  return pulled;
}

std::shared_ptr<PennaplexUnit> PennaplexServiceHostBench::Unit(uint32_t slot) const {
  return std::dynamic_pointer_cast<PennaplexUnit>(fHardware.Find(slot));
}

PennaplexServiceHost& PennaplexServiceHostBench::Host() const { return *PennaplexServiceHost::Instance(); }

}  // namespace hardware
