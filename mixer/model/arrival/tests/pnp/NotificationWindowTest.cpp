// The arrival listener's notification window on a booted machine: units
// plugged in and pulled out reach it as device-interface broadcasts of the
// interface driver's class, each one rescan request; other broadcasts
// request nothing; the window and its registration end with the listener.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "clientapi/common/NotificationCallbacks.h"
#include "clientapi/fw/InterfaceApi.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "mixer/model/arrival/HardwarePnPListener.h"
#include "platform/ui/dbt.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"
#include "platform/win32/device_broadcast.h"

namespace {

class CountingListener : public HardwarePnPListener {
 public:
  void RequestRescan() override { ++fRescans; }
  int fRescans = 0;
};

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

std::u16string WindowText(HWND hwnd, bool className) {
  WCHAR text[64] = {};
  if (className) GetClassNameW(hwnd, text, 64);
  else GetWindowTextW(hwnd, text, 64);
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

TEST(NotificationWindowTest, PluggedAndPulledUnitsEachRequestOneRescan) {
  pnp_test::PnpMachine machine;
  HWND window = nullptr;
  {
    CountingListener listener;
    window = listener.NotificationWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(WindowText(window, true), u"ZARNDevNotificationWnd");
    EXPECT_EQ(WindowText(window, false), u"ZARN Device Notification");
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(platform::ui::DeviceNotificationCount(), 1);
    // It never lists, so it is no driver client: what it counts are the
    // window's broadcasts alone.
    EXPECT_FALSE(listener.IsRegistered());

    const uint32_t slot = machine.Plug("firewire Tavrikmk3 product=21");
    machine.Settle();
    ASSERT_FALSE(machine.EnabledInterfaces(HardwarePnPListener::kInterfaceClass).empty());
    Pump();
    EXPECT_EQ(listener.fRescans, 1);
    machine.Pull(slot);
    machine.Settle();
    Pump();
    EXPECT_EQ(listener.fRescans, 2);

    // Another class, and a broadcast that is no interface record at all.
    const GUID other = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
    platform::BroadcastDeviceInterfaceChange(other, u"\\??\\Other#1", true);
    Pump();
    struct {
      DWORD size, type, reserved, unitMask;
      WORD flags;
    } volume{20, 2, 0, 4, 0};
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume));
    // A change that is neither an arrival nor a completed removal.
    DEV_BROADCAST_DEVICEINTERFACE_W query{};
    query.dbcc_size = sizeof query;
    query.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    query.dbcc_classguid = HardwarePnPListener::kInterfaceClass;
    SendMessageW(window, WM_DEVICECHANGE, 0x8001, reinterpret_cast<LPARAM>(&query));
    EXPECT_EQ(listener.fRescans, 2);
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&query));
    EXPECT_EQ(listener.fRescans, 3);
  }
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(platform::ui::DeviceNotificationCount(), 0);
}

// Registered with the driver as the console's device list is. The window
// hears the driver's interface, which comes with the first unit and goes
// with the last; a unit beside it is told by the driver's own arrival and
// removal events alone, and those request rescans too.
class RegisteredListener : public HardwarePnPListener {
 public:
  void Register() { RegisterDriverClient(); }
  ~RegisteredListener() override { UnregisterDriverClient(); }
  void RequestRescan() override { ++fRescans; }
  void DeviceFlagsChanged(uint32_t flags) override {
    if (flags & 0x80) ++fAdded;    // a unit arrived
    if (flags & 0x10) ++fRemoved;  // a unit is gone
  }
  std::atomic<int> fRescans{0};
  std::atomic<int> fAdded{0};
  std::atomic<int> fRemoved{0};
};

TEST(NotificationWindowTest, ASecondUnitIsToldByTheDriversEventsAlone) {
  pnp_test::PnpMachine machine;
  // The process's driver session outlives the listener: it is let go
  // before the machine it was opened on, as the console does at exit, so
  // the next run opens one on its own machine.
  struct SessionEnds {
    ~SessionEnds() { zarnfw::DestroyApiSession(); }
  } sessionEnds;
  // The driver's control device serves clients once a unit is there.
  machine.Plug("firewire Tavrikmk3 product=21");
  machine.Settle();
  RegisteredListener listener;
  listener.Register();
  ASSERT_TRUE(listener.IsRegistered());
  // The driver's events arrive on its notification thread: the machine is
  // worked until they are in (a bounded number of turns).
  auto settle = [&](auto done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      machine.Settle();
      Pump();
      std::this_thread::yield();
    }
  };
  settle([] { return false; });
  const int before = listener.fRescans;
  const uint32_t slot = machine.Plug("firewire Tavrikmk3 product=21 unique=0x5A524E0000150009");
  settle([&] { return listener.fAdded > 0 && listener.fRescans - before >= listener.fAdded; });
  EXPECT_GE(listener.fAdded.load(), 1);
  EXPECT_EQ(listener.fRescans - before, listener.fAdded) << "no broadcast: the driver's interface was there";
  const int plugged = listener.fRescans;
  const int added = listener.fAdded;
  machine.Pull(slot);
  settle([&] { return listener.fRemoved > 0 && listener.fRescans - plugged >= listener.fRemoved; });
  EXPECT_GE(listener.fRemoved.load(), 1);
  EXPECT_EQ(listener.fAdded.load(), added);
  EXPECT_EQ(listener.fRescans - plugged, listener.fRemoved) << "the first unit keeps the driver's interface";
}

// An event the driver queued for a listener that has gone since (the
// console's exit, with the session's thread still delivering) is dropped,
// not delivered to the freed listener; the listener that stands gets its
// own.
TEST(NotificationWindowTest, AnEventForAListenerThatWentIsDropped) {
  pnp_test::PnpMachine machine;
  struct SessionEnds {
    ~SessionEnds() { zarnfw::DestroyApiSession(); }
  } sessionEnds;
  machine.Plug("firewire Tavrikmk3 product=21");
  machine.Settle();
  uint64_t goneContext = 0;
  {
    auto gone = std::make_unique<RegisteredListener>();
    gone->Register();
    ASSERT_TRUE(gone->IsRegistered());
    goneContext = clientapi::ContextWord(gone.get());
  }
  RegisteredListener standing;
  standing.Register();
  ASSERT_TRUE(standing.IsRegistered());
  const int before = standing.fRescans;
  // A unit-arrival event (16) addressed to the one that went.
  HardwarePnPListener::DriverNotification(goneContext, 16, 0, 0);
  EXPECT_EQ(standing.fRescans, before) << "the standing listener is not the one the event was for";
  HardwarePnPListener::DriverNotification(clientapi::ContextWord(&standing), 16, 0, 0);
  EXPECT_EQ(standing.fRescans, before + 1) << "its own events still arrive";
}

}  // namespace
