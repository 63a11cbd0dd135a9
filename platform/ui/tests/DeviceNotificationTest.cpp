// Device-interface notifications: a window registered for a class gets
// WM_DEVICECHANGE with the class and the link name on its own thread, for
// arrivals and completed removals of that class only; registrations end
// with the window or when unregistered.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/dbt.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win32/device_broadcast.h"
#include "platform/win32/errors.h"
#include "platform/win32/threads.h"

namespace {

constexpr GUID kWatched = {0x8CE6EECA, 0xFE3B, 0x4CE3, {0x88, 0xF4, 0x16, 0xA1, 0xB9, 0x6A, 0x56, 0x5B}};
constexpr GUID kOther = {0x12345678, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

struct Heard {
  WPARAM event;
  GUID interfaceClass;
  std::u16string name;
  DWORD thread;
};
std::vector<Heard> gHeard;

LRESULT CALLBACK ChangeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DEVICECHANGE) {
    auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
    EXPECT_EQ(record->dbcc_devicetype, static_cast<DWORD>(DBT_DEVTYP_DEVICEINTERFACE));
    std::u16string name(reinterpret_cast<const char16_t*>(record->dbcc_name));
    EXPECT_EQ(record->dbcc_size, offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (name.size() + 1) * 2);
    gHeard.push_back({wParam, record->dbcc_classguid, name, GetCurrentThreadId()});
    return TRUE;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

class DeviceNotificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ChangeProc;
    wc.lpszClassName = u"ZARNTestDeviceChange";
    WNDCLASSEXW existing{};
    if (!GetClassInfoExW(nullptr, wc.lpszClassName, &existing)) {
      ASSERT_NE(RegisterClassExW(&wc), 0);
    }
    gHeard.clear();
    fWindow = CreateWindowExW(0, wc.lpszClassName, u"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(fWindow, nullptr);
  }
  void TearDown() override {
    if (IsWindow(fWindow)) DestroyWindow(fWindow);
    EXPECT_EQ(platform::ui::DeviceNotificationCount(), 0);
  }
  HDEVNOTIFY Register(HWND hwnd, const GUID& interfaceClass) {
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = interfaceClass;
    return RegisterDeviceNotificationW(hwnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  }
  HWND fWindow = nullptr;
};

TEST_F(DeviceNotificationTest, ArrivalAndRemovalOfTheRegisteredClassOnly) {
  ASSERT_NE(Register(fWindow, kWatched), nullptr);
  platform::BroadcastDeviceInterfaceChange(kWatched, u"\\??\\ZARN#Unit#1", true);
  platform::BroadcastDeviceInterfaceChange(kOther, u"\\??\\Other#1", true);
  platform::BroadcastDeviceInterfaceChange(kWatched, u"\\??\\ZARN#Unit#1", false);
  // Sent, not called from inside the broadcast: the window's thread takes
  // them at its next fetch.
  EXPECT_TRUE(gHeard.empty());
  Pump();
  ASSERT_EQ(gHeard.size(), 2u);
  EXPECT_EQ(gHeard[0].event, static_cast<WPARAM>(DBT_DEVICEARRIVAL));
  EXPECT_EQ(gHeard[1].event, static_cast<WPARAM>(DBT_DEVICEREMOVECOMPLETE));
  EXPECT_TRUE(gHeard[0].interfaceClass == kWatched);
  EXPECT_EQ(gHeard[0].name, u"\\??\\ZARN#Unit#1");
}

TEST_F(DeviceNotificationTest, DeliveredOnTheWindowsThread) {
  ASSERT_NE(Register(fWindow, kWatched), nullptr);
  std::thread other([] { platform::BroadcastDeviceInterfaceChange(kWatched, u"link", true); });
  other.join();
  Pump();
  ASSERT_EQ(gHeard.size(), 1u);
  EXPECT_EQ(gHeard[0].thread, GetCurrentThreadId());
}

TEST_F(DeviceNotificationTest, RegistrationsEndWithTheWindowOrWhenUnregistered) {
  HDEVNOTIFY first = Register(fWindow, kWatched);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(Register(fWindow, kOther), nullptr);
  EXPECT_EQ(platform::ui::DeviceNotificationCount(), 2);
  EXPECT_TRUE(UnregisterDeviceNotification(first));
  EXPECT_FALSE(UnregisterDeviceNotification(first));
  EXPECT_EQ(platform::ui::DeviceNotificationCount(), 1);
  platform::BroadcastDeviceInterfaceChange(kWatched, u"link", true);
  Pump();
  EXPECT_TRUE(gHeard.empty());
  // A broadcast queued for a window that is then destroyed reaches nobody.
  platform::BroadcastDeviceInterfaceChange(kOther, u"link", true);
  DestroyWindow(fWindow);
  EXPECT_EQ(platform::ui::DeviceNotificationCount(), 0);
  Pump();
  EXPECT_TRUE(gHeard.empty());
}

TEST_F(DeviceNotificationTest, BadFiltersAreRefused) {
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = 8;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  EXPECT_EQ(RegisterDeviceNotificationW(fWindow, &filter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  filter.dbcc_size = 60;
  filter.dbcc_devicetype = 2;
  EXPECT_EQ(RegisterDeviceNotificationW(fWindow, &filter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  EXPECT_EQ(RegisterDeviceNotificationW(fWindow, &filter, DEVICE_NOTIFY_SERVICE_HANDLE), nullptr);
  EXPECT_EQ(RegisterDeviceNotificationW(reinterpret_cast<HWND>(0x7777), &filter, DEVICE_NOTIFY_WINDOW_HANDLE),
            nullptr);
  EXPECT_EQ(platform::ui::DeviceNotificationCount(), 0);
}

}  // namespace
