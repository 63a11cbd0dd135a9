#include "mixer/model/arrival/HardwarePnPListener.h"

#include <atomic>
#include <mutex>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "clientapi/common/NotificationCallbacks.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "framework/core/UString.h"
#include "mixer/Source/Device/ClientApiServices.h"
#include "mixer/Source/Device/CoreDeviceHelpers.h"
#include "mixer/Source/Device/ShellServices.h"
#include "mixer/Source/Device/StrandlokBridge.h"
#include "mixer/Source/Device/usb/PennaplexInterfaceList.h"
#include "mixer/model/device/DeviceTypeName.h"
#include "framework/ui/FrameworkWindowClass.h"
#include "platform/ui/dbt.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"

namespace {

// The id the interface driver returned from RegisterClient; one per process.
std::atomic<uint32_t> gDriverClientID{0};

// The listener the driver's events are delivered to, under the lock, which
// a delivery holds: once a listener is no longer the one (it unregistered,
// or is going), no event reaches it, and one on its way has ended. An
// event that was queued for a listener before it went finds another one,
// or none, and is dropped.
std::recursive_mutex gNotifiedLock;
HardwarePnPListener* gNotified = nullptr;

constexpr uint32_t kClientKindEvents = 1;
// The device type of the PCI card.
constexpr int32_t kPCICardType = 19;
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

constexpr char16_t kNotificationClass[] = u"ZARNDevNotificationWnd";
constexpr char16_t kNotificationTitle[] = u"ZARN Device Notification";
// The size the device-interface filter is registered with.
constexpr DWORD kFilterSize = 60;

// The driver client is registered once the listener is whole: by the
// derived class at the end of its constructor or by the first listing. The
// driver's notifications call the virtual operations on its notification
// thread, which must never meet an object still being built.
HardwarePnPListener::HardwarePnPListener() { CreateNotificationWindow(); }

void HardwarePnPListener::CreateNotificationWindow() {
  // Own device context, double clicks, the application's instance and
  // icons, the arrow cursor and the workspace brush.
  Orvanta::RegisterFrameworkWindowClass(kNotificationClass, &HardwarePnPListener::WindowProc);
  fWindow = CreateWindowExW(0, kNotificationClass, kNotificationTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  if (!fWindow) return;
  // Never shown.
  SetWindowLongPtrW(fWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowPos(fWindow, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  // The record as the filter is laid out on the platform: the fixed fields
  // and room for the name, which a filter does not use.
  struct {
    DEV_BROADCAST_DEVICEINTERFACE_W header;
    WCHAR rest[14];
  } filter{};
  static_assert(sizeof(filter) == kFilterSize);
  filter.header.dbcc_size = kFilterSize;
  filter.header.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.header.dbcc_classguid = kInterfaceClass;
  // The registration ends with the window; its handle is not kept.
  RegisterDeviceNotificationW(fWindow, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

LRESULT CALLBACK HardwarePnPListener::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* listener = reinterpret_cast<HardwarePnPListener*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (listener && listener->fWindow == hwnd && message == WM_DEVICECHANGE && lParam != 0) {
    // Only a device-interface record holds a class; other broadcasts are
    // shorter, and their bytes are not read as one.
    const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
    if (record->dbcc_devicetype == DBT_DEVTYP_DEVICEINTERFACE &&
        record->dbcc_size >= offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name))
      listener->DeviceInterfaceChanged(static_cast<uint32_t>(wParam), record->dbcc_classguid);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HardwarePnPListener::~HardwarePnPListener() {
  if (fWindow) {
    SetWindowLongPtrW(fWindow, GWLP_USERDATA, 0);
    DestroyWindow(fWindow);
    fWindow = nullptr;
  }
  UnregisterDriverClient();
}

void HardwarePnPListener::UnregisterDriverClient() {
  {
    std::lock_guard<std::recursive_mutex> lock(gNotifiedLock);
    if (gNotified == this) gNotified = nullptr;
  }
  fRegistered = false;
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
  {
    // The first events may come before RegisterClient answers.
    std::lock_guard<std::recursive_mutex> lock(gNotifiedLock);
    gNotified = this;
  }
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
  std::lock_guard<std::recursive_mutex> lock(gNotifiedLock);
  if (listener == nullptr || listener != gNotified) return;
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
  // The PCI card first, when its driver says a card is there; without the
  // card driver (or on any error of its) the card is left out.
  try {
    if (Strandlok::StrandlokBridge::ProbeCard()) {
      DeviceInfo card;
      card.fDeviceType = kPCICardType;
      card.fName = DeviceTypeName(kPCICardType);
      card.fUniqueID = card.fName;
      card.fFound = -1;
      card.fDeviceID = 0;
      list.push_back(card);
    }
  } catch (...) {
  }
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
  ListUsbInterfaces(list);
}

void HardwarePnPListener::ListUsbInterfaces(std::vector<DeviceInfo>& list) {
  std::vector<PennaplexInterfaceEntry> entries;
  // An error here ends the list with the entries found so far.
  try {
    ListPennaplexInterfaces([](int32_t type) { return DeviceTypeName(type).Units(); }, entries);
  } catch (...) {
  }
  for (const PennaplexInterfaceEntry& entry : entries) {
    DeviceInfo info;
    info.fName = UString(entry.name);
    info.fUniqueID = UString(entry.uniqueID);
    info.fDeviceType = entry.deviceType;
    info.fFound = entry.unit;
    info.fDeviceID = entry.serviceID;
    list.push_back(info);
  }
}
