// Device-interface notifications: registrations per window, and delivery of
// the interface changes the Plug and Play manager reports as WM_DEVICECHANGE
// sent (without waiting, as a broadcast would) to each registered window on
// its own thread.
#include <cstddef>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ui/dbt.h"
#include "platform/ui/messages.h"
#include "platform/ui/src/ThreadQueue.h"
#include "platform/ui/window.h"
#include "platform/win32/device_broadcast.h"
#include "platform/win32/errors.h"

namespace platform::ui {

namespace {

constexpr DWORD kFilterFields = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);

struct Registration {
  HWND hwnd;
  GUID interfaceClass;
};

struct Registrations {
  std::mutex lock;
  std::list<Registration> list;
};

Registrations& R() {
  static auto* registrations = new Registrations;
  return *registrations;
}

// A sent message that owns its broadcast record; the queue keeps it alive
// until the window procedure has returned.
struct DeviceBroadcast : SentMessage {
  std::unique_ptr<std::byte[]> record;
};

void Deliver(HWND hwnd, const GUID& interfaceClass, std::u16string_view link, bool arrival) {
  auto queue = ThreadQueue::Find(WindowThreadId(hwnd));
  if (!queue) return;
  auto sent = std::make_shared<DeviceBroadcast>();
  const size_t size = kFilterFields + (link.size() + 1) * sizeof(WCHAR);
  sent->record = std::make_unique<std::byte[]>(size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)
                                                   ? sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)
                                                   : size);
  auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(sent->record.get());
  record->dbcc_size = static_cast<DWORD>(size);
  record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  record->dbcc_reserved = 0;
  record->dbcc_classguid = interfaceClass;
  std::memcpy(record->dbcc_name, link.data(), link.size() * sizeof(WCHAR));
  record->dbcc_name[link.size()] = 0;
  sent->hwnd = hwnd;
  sent->message = WM_DEVICECHANGE;
  sent->wParam = arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
  sent->lParam = reinterpret_cast<LPARAM>(record);
  queue->EnqueueSent(sent);
}

void InterfaceChanged(const GUID& interfaceClass, std::u16string_view link, bool arrival) {
  std::vector<HWND> targets;
  {
    std::lock_guard<std::mutex> lock(R().lock);
    for (const Registration& r : R().list)
      if (r.interfaceClass == interfaceClass) targets.push_back(r.hwnd);
  }
  for (HWND hwnd : targets)
    if (IsLiveWindow(hwnd)) Deliver(hwnd, interfaceClass, link, arrival);
}

}  // namespace

int DeviceNotificationCount() {
  std::lock_guard<std::mutex> lock(R().lock);
  return static_cast<int>(R().list.size());
}

void ForgetDeviceNotifications(HWND hwnd) {
  std::lock_guard<std::mutex> lock(R().lock);
  R().list.remove_if([hwnd](const Registration& r) { return r.hwnd == hwnd; });
}

}  // namespace platform::ui

HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags) {
  using namespace platform::ui;
  auto* header = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(filter);
  const auto hwnd = static_cast<HWND>(recipient);
  if (!header || flags != DEVICE_NOTIFY_WINDOW_HANDLE || header->dbcc_size < kFilterFields ||
      header->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!IsLiveWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  platform::SetDeviceInterfaceListener(&InterfaceChanged);
  std::lock_guard<std::mutex> lock(R().lock);
  R().list.push_back(Registration{hwnd, header->dbcc_classguid});
  return &R().list.back();
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY handle) {
  using namespace platform::ui;
  std::lock_guard<std::mutex> lock(R().lock);
  for (auto it = R().list.begin(); it != R().list.end(); ++it)
    if (&*it == handle) {
      R().list.erase(it);
      return TRUE;
    }
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
