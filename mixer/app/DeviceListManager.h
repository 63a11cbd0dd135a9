// The one object of the console that knows which interfaces are attached:
// it lists them through the hardware listener, builds one DeviceController
// for each, keeps one active, and runs the 30 Hz timer that drives every
// controller's tick. It owns the menus File (with the Peak Hold Time
// sub-menu), Edit and Devices, and ends the program when no interface is
// attached or the last device window closes.
//
// Arrivals and removals only request a rescan: the next tick slows the
// timer to 0.25 s, and the tick after that rebuilds every controller, so a
// burst of notices gives one rebuild. Driver events arrive on the driver
// client's notification thread; their status flags are kept in an atomic
// word and handed to the controllers' core devices by the next tick on the
// UI thread, so the notification thread never walks the controller list.
// The USB interfaces behind the service host are watched by the process's
// service list: a changed count hands 0x14 to the core devices and requests
// a rescan, as an interface driver event 0x8 does.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/app/OSMenuHandle.h"
#include "framework/app/OrvantaMenuAdder.h"
#include "framework/app/RequestHandler.h"
#include "framework/app/Timer.h"
#include "mixer/Source/Device/ShellServices.h"
#include "mixer/Source/Device/usb/ServicePnPListener.h"
#include "mixer/model/arrival/HardwarePnPListener.h"
#include "mixer/osc/DeviceListManagerClient.h"
#include "mixer/osc/OSCZeroConf.h"

class DeviceController;
class OSCConfigUI;
class OSCLayoutDescriptionCache;
class QuorlaAppClient;

class DeviceListManager : public OrvantaMenuAdder,
                          public DeviceListManagerClient,
                          public HardwarePnPListener,
                          public ServicePnPListener,
                          public OSCZeroConf::Client,
                          public Orvanta::RequestHandler,
                          public Orvanta::Timer {
 public:
  // The tick interval: the single-precision value nearest 1/30 s.
  static constexpr double kTickSeconds = static_cast<double>(0.0333333f);
  static constexpr double kRescanSeconds = 0.25;
  static constexpr int32_t kDefaultPeakHoldTime = 3;

  enum RescanState : int { kIdle = 0, kRequested = 1, kSettling = 2 };

  DeviceListManager(Orvanta::RequestHandler* next, OrvantaMenuAdder* menuTarget, QuorlaAppClient* app);
  ~DeviceListManager() override;
  DeviceListManager(const DeviceListManager&) = delete;
  DeviceListManager& operator=(const DeviceListManager&) = delete;

  // DeviceListManagerClient.
  void DetachOSCClient(const OSCEndpoint& endpoint, uint32_t transportKind, const UString& name,
                       DeviceControllerClient* caller) override;
  void WindowActivationChanged(DeviceControllerClient* controller, bool active) override;
  void WindowClosed(DeviceControllerClient* controller) override;
  bool GetHardwareFollowsConsole() override { return fHardwareFollowsConsole; }
  void RequestRescan() override { fRescanState.store(kRequested); }
  void GetOSCServerStatuses(std::vector<OSCServerStatus>& statuses) override;
  void OSCClientsChanged() override;

  // Opens the one OSC configuration window, made on first use and kept
  // until the list goes.
  void ShowOSCConfiguration();
  OSCConfigUI* GetOSCConfiguration() const { return fOSCConfig.get(); }

  // HardwarePnPListener.
  void Rescan() override;
  // Any thread: the flags wait for the next tick.
  void DeviceFlagsChanged(uint32_t flags) override { fPendingFlags.fetch_or(flags); }

  // ServicePnPListener: the number of USB interface services changed.
  void OnServiceCountChanged(uint32_t count) override;

  // OSCZeroConf::Client.
  void ServicesChanged(const std::vector<OSCService>& services) override;

  // Orvanta::RequestHandler.
  bool CanHandle(const Orvanta::CommandRecord& command) override;
  bool HandleCommand(const Orvanta::CommandRecord& command) override;
  void BecomeTarget() override {}
  bool ResignTarget() override { return true; }

  // OrvantaMenuAdder.
  void RebuildMenus() override;
  int GetMenuCount() override;
  Orvanta::OSMenuHandle GetMenu(int index) override;

  // Orvanta::Timer: the tick.
  void TimerFired() override;

  void SetPeakHoldTime(int32_t index);
  void ApplyHardwareFollowsConsole(bool user);
  void BuildFileMenu();
  void BuildEditMenu();
  void BuildDevicesMenu();

  const std::vector<std::unique_ptr<DeviceController>>& GetControllers() const { return fControllers; }
  OSCLayoutDescriptionCache* GetOSCLayoutCache() override;
  DeviceController* GetActive() const { return fActive; }
  int GetRescanState() const { return fRescanState.load(); }
  int32_t GetPeakHoldTime() const { return fPeakHoldTime; }
  Orvanta::OSMenuHandle& GetFileMenu() { return fFileMenu; }
  Orvanta::OSMenuHandle& GetPeakHoldMenu() { return fPeakHoldMenu; }
  Orvanta::OSMenuHandle& GetEditMenu() { return fEditMenu; }
  Orvanta::OSMenuHandle& GetDevicesMenu() { return fDevicesMenu; }
  // How many times the controllers were rebuilt (tests).
  int GetRescanCount() const { return fRescanCount; }

 private:
  void ScanDevices();
  void SelectInitialDevice();
  void DestroyControllers();
  void ApplyPendingFlags();
  // Rebuilds the controllers, or quits, now or, while a firmware update
  // runs, once it has returned (a removal or quit in its middle would
  // delete the device or window under it). One of each is kept.
  void RescanWhenIdle();
  void QuitWhenIdle();
  DeviceController* Find(DeviceControllerClient* client) const;

  std::vector<DeviceInfo> fInfos;
  // The process's layout descriptions, read at start before any server
  // loads its clients (they find their layouts in it).
  std::unique_ptr<OSCLayoutDescriptionCache> fLayoutCache;
  std::vector<std::unique_ptr<DeviceController>> fControllers;
  DeviceController* fActive = nullptr;
  QuorlaAppClient* fApp;
  std::atomic<int> fRescanState{kIdle};
  std::atomic<uint32_t> fPendingFlags{0};
  int32_t fPeakHoldTime = kDefaultPeakHoldTime;
  bool fShowDockMeter = false;
  bool fHardwareFollowsConsole = true;
  int fRescanCount = 0;
  bool fRescanDeferred = false;
  bool fQuitDeferred = false;
  // Expires with the list, so deferred work outliving it does nothing.
  std::shared_ptr<int> fAlive = std::make_shared<int>(0);
  Orvanta::OSMenuHandle fFileMenu;
  Orvanta::OSMenuHandle fPeakHoldMenu;
  Orvanta::OSMenuHandle fEditMenu;
  Orvanta::OSMenuHandle fDevicesMenu;
  std::unique_ptr<OSCConfigUI> fOSCConfig;
};
