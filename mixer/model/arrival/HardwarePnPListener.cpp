#include "mixer/model/arrival/HardwarePnPListener.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "clientapi/common/NotificationCallbacks.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "framework/core/UString.h"
#include "mixer/Source/Device/ClientApiServices.h"
#include "mixer/Source/Device/CoreDeviceHelpers.h"
#include "mixer/Source/Device/ShellServices.h"

namespace {

// The id the interface driver returned from RegisterClient; one per process.
std::atomic<uint32_t> gDriverClientID{0};

constexpr uint32_t kClientKindEvents = 1;
constexpr uint32_t kInfoStringName = 0;
constexpr uint32_t kInfoStringSerial = 3;
constexpr uint32_t kInfoStringLength = 255;
constexpr uint32_t kCapabilityListed = 1;

UString ReadInfoString(uint64_t id, uint32_t kind) {
  WCHAR text[kInfoStringLength + 1] = {};
  CnslException error(__FILE__, __LINE__);
  zarnfw::GetDeviceInfoString(error.Status(), id, kind, text, kInfoStringLength);
  ThrowIfApiError(error);
  text[kInfoStringLength] = 0;
  return UString(reinterpret_cast<const char16_t*>(text));
}

bool AskDevice(uint32_t (*operation)(StatusBlock*, uint64_t), uint64_t id) {
  CnslException error(__FILE__, __LINE__);
  const uint32_t answer = operation(error.Status(), id);
  ThrowIfApiError(error);
  return answer != 0;
}

}  // namespace

HardwarePnPListener::HardwarePnPListener() { RegisterDriverClient(); }

HardwarePnPListener::~HardwarePnPListener() {
  const uint32_t client = gDriverClientID.exchange(0);
  if (client == 0) return;
  // Teardown errors are not reported.
  StatusBlock status{};
  zarnfw::SetMixerNotify(&status, client, 0);
  status = StatusBlock{};
  zarnfw::UnregisterClient(&status, client);
}

uint32_t HardwarePnPListener::DriverClientID() { return gDriverClientID.load(); }

void HardwarePnPListener::RegisterDriverClient() {
  if (fRegistered) return;
  StatusBlock status{};
  const ClientTarget events{clientapi::CallbackWord(&HardwarePnPListener::DriverNotification),
                            clientapi::ContextWord(this), 0};
  const uint32_t client = zarnfw::RegisterClient(&status, kClientKindEvents, events);
  if (status.code != 0 || client == 0) {
    gDriverClientID = 0;
    return;
  }
  gDriverClientID = client;
  zarnfw::StartClientAudio(&status, client);
  if (status.code == 0) zarnfw::SetMixerNotify(&status, client, 1);
  if (status.code == 0) {
    const ClientTarget ticks{clientapi::CallbackWord(&HardwarePnPListener::TickCallback),
                             clientapi::ContextWord(this), 0};
    zarnfw::SetClientTickTarget(&status, client, ticks);
  }
  if (status.code != 0) {
    // Left unregistered so that the next enumeration tries again.
    gDriverClientID = 0;
    return;
  }
  fRegistered = true;
}

void HardwarePnPListener::DriverNotification(uint64_t context, uint32_t eventBits, uint32_t, uint32_t) {
  auto* listener = reinterpret_cast<HardwarePnPListener*>(static_cast<uintptr_t>(context));
  if (listener == nullptr) return;
  // The same reading of driver events as every core device's.
  const DriverEventFlags flags = StatusFlagsForDriverEvent(eventBits);
  if (flags.fFlags) listener->DeviceFlagsChanged(flags.fFlags);
  if (flags.fRescan) listener->RequestRescan();
}

void HardwarePnPListener::TickCallback(uint64_t, const void*) {}

void HardwarePnPListener::DeviceInterfaceChanged(uint32_t event, const GUID& interfaceClass) {
  if (event != kDeviceArrival && event != kDeviceRemoveComplete) return;
  if (std::memcmp(&interfaceClass, &kInterfaceClass, sizeof(GUID)) != 0) return;
  RequestRescan();
}

void HardwarePnPListener::EnumerateDevices(std::vector<DeviceInfo>& list) {
  list.clear();
  RegisterDriverClient();
  for (uint32_t index = 0; DriverClientID() != 0; ++index) {
    uint64_t id = 0;
    CnslException error(__FILE__, __LINE__);
    zarnfw::GetDeviceIdAtIndex(error.Status(), &id, sizeof(id), index);
    ThrowIfApiError(error);
    if (id == 0) break;
    if (!AskDevice(&zarnfw::IsDeviceConnected, id) || !AskDevice(&zarnfw::DeviceExistsAndReady, id)) continue;
    CnslException capability(__FILE__, __LINE__);
    const uint32_t listed = zarnfw::DeviceHasCapability(capability.Status(), id, kCapabilityListed);
    ThrowIfApiError(capability);
    if (listed == 0) continue;

    DeviceInfo info;
    info.fDeviceID = id;
    info.fFound = -1;
    info.fName = UString(u"ZARN ") + ReadInfoString(id, kInfoStringName);
    const std::string oneByte = info.fName.ToBytes(UString::kASCII, '?');
    int unit = 0;
    if (std::sscanf(oneByte.c_str(), "%*[^#]#%d", &unit) == 1) info.fFound = unit;
    info.fUniqueID = info.fName + UString(u"_") + ReadInfoString(id, kInfoStringSerial);
    CnslException model(__FILE__, __LINE__);
    info.fDeviceType = static_cast<int32_t>(zarnfw::GetDeviceModel(model.Status(), id));
    ThrowIfApiError(model);
    list.push_back(info);
  }
}
