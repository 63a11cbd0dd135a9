// Everything the console keeps for one attached interface: its model, core
// device, window manager, OSC server, control-surface host, undo list and
// configuration manager, built by the device type (ControllerParts) and
// taken down in a fixed order; its 30 Hz tick, its menus Configurations,
// Talkback, Phones and TouchOSC devices, and the commands it handles in the
// chain of command. Every operation checks the parts it needs, so a
// controller without a model (type 5 and unknown types) or without a window
// manager is safe to use. UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "framework/app/OSMenuHandle.h"
#include "framework/app/OrvantaMenuAdder.h"
#include "framework/app/RequestHandler.h"
#include "framework/core/UniqueID.h"
#include "mixer/Source/Device/ShellServices.h"
#include "mixer/app/ControllerParts.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/model/services/DeviceOwner.h"
#include "mixer/model/values/UIControl.h"

class ConfigManager;
class ConsoleUI;
class CoreDevice;
class Device;
class DeviceListManagerClient;
class OSCServer;
class PlugInHost;
class StreamListener;
class UndoListManager;
class VCEQAnalysisController;
class Value;
class WindowManager;

// Menu IDs of the console's commands.
enum QuorlaMenuID : uint16_t {
  kMenuEdit = 1,
  kMenuFile = 2,
  kMenuPeakHold = 5,
  kMenuDevices = 6,
  kMenuConfigurations = 7,
  kMenuTalkback = 8,
  kMenuPhones = 9,
  kMenuControlSurfaces = 10,
  kMenuTouchOSC = 11,
};

// The first Configurations item that names a preset or configuration.
inline constexpr uint16_t kFirstConfigurationItem = 32;

class DeviceController : public Orvanta::RequestHandler,
                         public OrvantaMenuAdder,
                         public DeviceControllerClient,
                         public UIControl,
                         public DeviceOwner {
 public:
  DeviceController(DeviceListManagerClient* list, Orvanta::RequestHandler* next, OrvantaMenuAdder* menuTarget,
                   DeviceInfo info);
  ~DeviceController() override;
  DeviceController(const DeviceController&) = delete;
  DeviceController& operator=(const DeviceController&) = delete;

  // The device list's 30 Hz tick.
  void Tick();
  // Brings a window of the device forward (0 the console window).
  void Activate(int windowID);
  // Driver status flags for the core device, applied by the device list on
  // the UI thread.
  void DeviceFlagsChanged(uint32_t flags);
  void DeviceReconfigured();

  // DeviceControllerClient.
  Device* GetDevice() override { return fModel.get(); }
  VCEQAnalysisController* GetAnalysisController() override { return fAnalysis.get(); }
  StreamListener* GetStreamListener() override { return fStreamListener.get(); }
  void GetConfigurations(std::vector<ConfigurationEntry>& list) override { GetDeviceConfigurations(list); }
  void GetBuiltInConfigurations(std::vector<ConfigurationEntry>& list) override { GetFactoryPresets(list); }
  void CreateConfiguration(const UString& name) override { SaveConfigurationAs(name); }
  void DeleteConfiguration(const Orvanta::UniqueID& id) override;
  void SaveToConfiguration(const Orvanta::UniqueID& id) override { OverwriteConfiguration(id); }
  bool LoadConfiguration(const Orvanta::UniqueID& id) override { return LoadConfigurationOrPreset(id); }
  void LoadHardwarePreset(uint32_t index) override;
  void SaveHardwarePreset(uint32_t index, const UString& name) override;
  void GetHardwarePresetNames(std::vector<UString>& names) override;
  void WindowsChanged() override;
  void WindowActivationChanged(bool active) override;
  void SetModified(bool modified) override;
  void ShowConsolePage(ParamID id) override;
  bool GetHardwareFollowsConsole() override;
  void RefreshFromDevice() override { DeviceReconfigured(); }

  // The rest of the controller's operations.
  void GetAllConfigurations(std::vector<ConfigurationEntry>& list);
  void GetDeviceConfigurations(std::vector<ConfigurationEntry>& list);
  void GetFactoryPresets(std::vector<ConfigurationEntry>& list);
  void SaveConfigurationAs(const UString& name);
  void OverwriteConfiguration(const Orvanta::UniqueID& id);
  bool LoadConfigurationOrPreset(const Orvanta::UniqueID& id);
  DeviceListManagerClient* GetDeviceListClient() const { return fList; }
  DeviceListManagerClient* DeviceListClient() override { return fList; }
  WindowManager* GetWindowManager() const { return fWindowManager.get(); }
  ConsoleUI* GetConsoleUI() override;
  OSCServer* GetOSCServer() const { return fOSCServer.get(); }
  CoreDevice* GetCoreDevice() const { return fCoreDevice.get(); }
  PlugInHost* GetPlugInHost() const { return fPlugInHost.get(); }
  UndoListManager* GetUndoList() const { return fUndoList.get(); }
  ConfigManager* GetConfigManager() const { return fConfigManager.get(); }
  const DeviceInfo& GetInfo() const { return fInfo; }
  TransportKind GetTransportKind() const { return fKind; }
  // The stream driver the analysis stream was opened on (its name empty
  // when none was asked for), whether or not it is installed.
  const DeviceInfo& GetAnalysisStreamDriver() const { return fStreamDriver; }
  const Orvanta::UniqueID& GetCurrentConfiguration() const { return fCurrent; }
  bool IsModified() const { return fModified; }
  const std::map<uint16_t, Orvanta::UniqueID>& GetConfigurationItems() const { return fItems; }
  Orvanta::OSMenuHandle& GetConfigurationsMenu() { return fConfigurationsMenu; }
  Orvanta::OSMenuHandle& GetTalkbackMenu() { return fTalkbackMenu; }
  Orvanta::OSMenuHandle& GetPhonesMenu() { return fPhonesMenu; }
  Orvanta::OSMenuHandle& GetTouchOSCMenu() { return fTouchOSCMenu; }
  // The console window's title as it was last handed to the window manager.
  const UString& GetTitle() const { return fTitle; }

  // Orvanta::RequestHandler.
  bool CanHandle(const Orvanta::CommandRecord& command) override;
  bool HandleCommand(const Orvanta::CommandRecord& command) override;
  void BecomeTarget() override {}
  bool ResignTarget() override { return true; }

  // OrvantaMenuAdder: the device list asks for indexes from 3 up.
  int GetMenuCount() override;
  Orvanta::OSMenuHandle GetMenu(int index) override;

  // UIControl: the watched "Mix 1 Return Includes Computer Output" value.
  void PositionChanged(Value* value, float position) override;
  // DeviceOwner.
  void ConfigurationModified(bool modified) override { SetModified(modified); }

  void BuildConfigurationsMenu();
  void BuildTalkbackMenu();
  void BuildPhonesMenu();
  void BuildTouchOSCMenu();
  void UpdateWindowTitle();

 private:
  // Takes every part down: configuration manager, undo list, plug-in host,
  // OSC server, window manager, stream listener, analysis controller, core
  // device, model.
  void TearDown();
  void SelectConfigurationItem(uint16_t item);
  bool ApplyFactoryPreset(const Orvanta::UniqueID& id);
  void LoadFactoryDefaults();
  void StartUSBFamily();
  void ToggleValue(uint32_t parameter);
  void ToggleTouchOSCDevice(uint32_t index);
  void MarkSaved();
  bool WindowsIdle();

  DeviceListManagerClient* fList;
  DeviceInfo fInfo;
  TransportKind fKind = kTransportNone;
  DeviceInfo fStreamDriver;
  // Destroyed by the destructor in the fixed order, whatever the order here.
  std::unique_ptr<Device> fModel;
  std::unique_ptr<CoreDevice> fCoreDevice;
  std::unique_ptr<VCEQAnalysisController> fAnalysis;
  std::unique_ptr<StreamListener> fStreamListener;
  std::unique_ptr<WindowManager> fWindowManager;
  std::unique_ptr<OSCServer> fOSCServer;
  std::unique_ptr<PlugInHost> fPlugInHost;
  std::unique_ptr<UndoListManager> fUndoList;
  std::unique_ptr<ConfigManager> fConfigManager;
  Value* fWatched = nullptr;
  Orvanta::UniqueID fCurrent;
  std::map<uint16_t, Orvanta::UniqueID> fItems;
  bool fModified = false;
  UString fTitle;
  Orvanta::OSMenuHandle fConfigurationsMenu;
  Orvanta::OSMenuHandle fTalkbackMenu;
  Orvanta::OSMenuHandle fPhonesMenu;
  Orvanta::OSMenuHandle fTouchOSCMenu;
};
