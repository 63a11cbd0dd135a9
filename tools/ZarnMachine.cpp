// zarn-machine: boots the simulated machine, loads the drivers this program
// links, opens each control device the way a user program does and speaks
// its protocol (attach, the API version check, detach), then unloads the
// drivers and reports anything they left behind. Exit status 0 when every
// step succeeded and every unload was clean.
#include <cstdio>
#include <cstring>
#include <string>

#include "drivers/interface/shell/ControlProtocol.h"
#include "drivers/interface/shell/ShellDriver.h"
#include "platform/wdm/Machine.h"
#include "platform/win32/files.h"
#include "platform/win32/machine_root.h"
#include "platform/win32/sync.h"

namespace {

std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

int gFailures = 0;

void Step(bool ok, const char* what, const std::string& detail = {}) {
  std::printf("  %-44s %s%s%s\n", what, ok ? "ok" : "FAILED", detail.empty() ? "" : ": ", detail.c_str());
  if (!ok) ++gFailures;
}

// One user session on the interface driver's control device.
void TalkToInterfaceDriver() {
  std::printf("%s\n", Narrow(kInterfaceDriverUserDeviceName).c_str());
  HANDLE device = CreateFileW(kInterfaceDriverUserDeviceName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  Step(device != INVALID_HANDLE_VALUE, "open the control device");
  if (device == INVALID_HANDLE_VALUE) return;
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ClientBlock block;
  InitClientBlock(block);
  block.eventHandle = reinterpret_cast<uint64_t>(event);

  auto send = [&](uint32_t code, uint32_t selector, uint64_t argument, uint32_t* result) {
    MethodRequest request{};
    request.clientBlock = reinterpret_cast<uint64_t>(&block);
    request.argument = argument;
    request.selector = selector;
    DWORD bytes = 0;
    *result = 0;
    return DeviceIoControl(device, code, &request, sizeof(request), result, sizeof(*result), &bytes, nullptr) != 0;
  };

  uint32_t result = 0;
  bool ok = send(kIoctlApiAttach, 0, kUserAttachValue, &result) && result == 1 && block.ringAddress != 0;
  Step(ok, "attach a session", "result " + std::to_string(result));
  if (ok) {
    const auto* ring = reinterpret_cast<NotificationRing*>(static_cast<uintptr_t>(block.ringAddress));
    uint32_t regionSize = 0;
    std::memcpy(&regionSize, ring, sizeof(regionSize));
    Step(regionSize == kRingRegionSize, "map the notification ring", std::to_string(regionSize) + " bytes");
    ok = send(kIoctlApiCall, 0, kDriverApiVersion, &result) && result == 0;
    Step(ok, "check the API version", "version " + std::to_string(kDriverApiVersion) + " answers " +
                                          std::to_string(result));
    ok = send(kIoctlApiDetach, 0, 0, &result);
    Step(ok, "detach the session");
  }
  CloseHandle(event);
  Step(CloseHandle(device) != 0, "close the control device");
}

}  // namespace

int main() {
  std::printf("zarn-machine: machine root %s\n", platform::MachineRoot().c_str());
  {
    platform::wdm::Machine machine;
    machine.RegisterDriver(kInterfaceDriverServiceName, InterfaceShellDriverEntry);
    const NTSTATUS loaded = machine.LoadDriver(kInterfaceDriverServiceName);
    char status[32];
    std::snprintf(status, sizeof status, "status 0x%08X", static_cast<unsigned>(loaded));
    Step(NT_SUCCESS(loaded), ("load " + Narrow(kInterfaceDriverServiceName)).c_str(), status);
    if (NT_SUCCESS(loaded)) {
      TalkToInterfaceDriver();
      platform::wdm::UnloadReport report;
      machine.UnloadDriver(kInterfaceDriverServiceName, &report);
      Step(report.Clean(), ("unload " + Narrow(kInterfaceDriverServiceName)).c_str(),
           report.Clean() ? std::string("nothing left behind") : report.Describe());
    }
  }
  std::printf("machine shut down: %s\n", gFailures ? "with failures" : "all steps succeeded");
  return gFailures ? 1 : 0;
}
