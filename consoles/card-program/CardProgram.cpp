#include "consoles/card-program/CardProgram.h"

#include <cstdio>
#include <string>
#include <vector>

#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "drivers/pcicard/ZarnSLDriver.h"
#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/clock.h"
#include "platform/win32/machine_link.h"
#include "platform/win32/machine_root.h"
#include "tools/package/Package.h"

namespace card_program {

const char* const kDefaultMachine =
    "pcie PCIBridge unique=0x104C000000008231\n"
    "pcie PCI-KQR device=4 unique=0x524E000000000004 boxes=Pyrrin,Trosk\n";

namespace {

size_t ExpectedBoxes(const hardware::MachineDescription& description) {
  size_t boxes = 0;
  for (const auto& unit : description.units)
    for (const std::string& box : unit.boxes) boxes += box != "-" && !box.empty();
  return boxes;
}

size_t AttachedBoxes() {
  StatusBlock status{};
  const uint32_t slots = zarn::GetInterfaceCount(&status);
  if (status.code != 0) return 0;
  size_t attached = 0;
  for (uint32_t slot = 0; slot < slots; ++slot) {
    StatusBlock present{};
    const uint32_t p = zarn::IsInterfacePresent(&present, slot);
    attached += p != 0 && present.code == 0;
  }
  return attached;
}

// The boxes attach over their links once a client has loaded the card: the
// program starts when all have, or after five seconds, as a user who starts
// it a moment after switching the boxes on.
void WaitForBoxes(const char* name, size_t expected) {
  StatusBlock status{};
  const uint32_t client = zarn::RegisterClient(&status, 1, ClientTarget{});
  if (client == 0) {
    std::printf("%s: the card driver does not answer: %.80s (%u)\n", name, status.text, status.code);
    return;
  }
  const ULONGLONG end = GetTickCount64() + 5000;
  size_t attached = AttachedBoxes();
  while (attached < expected && GetTickCount64() < end) {
    Sleep(50);
    attached = AttachedBoxes();
  }
  StatusBlock done{};
  zarn::UnregisterClient(&done, client);
  std::printf("%s: %zu of %zu breakout box(es) attached\n", name, attached, expected);
}

}  // namespace

int RunOnCardMachine(const char* name, const hardware::MachineDescription& description,
                     const std::function<int()>& run) {
  if (platform::machine::AttachToServingMachine()) {
    std::printf("%s: attached to the machine serving %s\n", name, platform::MachineRoot().c_str());
    std::fflush(stdout);
    const int result = run();
    zarn::DestroyApiSession();
    if (platform::machine::MachineLost()) {
      std::printf("%s: the machine stopped\n", name);
      return 1;
    }
    return result;
  }

  std::printf("%s: machine root %s, %zu unit(s)\n", name, platform::MachineRoot().c_str(), description.units.size());
  // The package on the machine, as its setup leaves it.
  zarn_package::InstallOnOwnMachine(name);
  platform::wdm::Machine machine;
  hardware::Hardware hardware;
  platform::bus::Buses buses(machine, hardware);
  if (!sl::InstallSLDriver(machine)) {
    std::fprintf(stderr, "%s: the card driver did not install\n", name);
    return 1;
  }
  const std::vector<uint32_t> slots = hardware.Apply(description);
  if (!NT_SUCCESS(buses.Start())) {
    std::fprintf(stderr, "%s: the buses did not start\n", name);
    return 1;
  }
  platform::wdm::SettleKernel();
  WaitForBoxes(name, ExpectedBoxes(description));
  std::fflush(stdout);
  const int result = run();
  zarn::DestroyApiSession();
  for (uint32_t slot : slots) hardware.Pull(slot);
  platform::wdm::SettleKernel();
  if (machine.Driver(sl::kServiceName)) machine.UnloadDriver(sl::kServiceName);
  std::string left;
  buses.Stop(&left);
  return result;
}

}  // namespace card_program
