// What the core device, the console window, its pages and its popups may ask
// of the controller of their device: a refresh after the hardware changed,
// the model, the analysis services, the stored mixer configurations and the
// presets kept inside the interface. The console program's DeviceController
// implements all of it; the others hold a pointer and never own it.
//
// Only RefreshFromDevice must be implemented. The other operations answer as
// a controller with no device behind it does (no Device, empty lists, a load
// that finds nothing, nothing stored), so a core device's or a test's
// controller need not spell them out. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "mixer/app/ConfigurationEntry.h"
#include "mixer/model/params/ParamID.h"

class ConsoleUI;
class Device;
class DeviceListManagerClient;
class StreamListener;
class VCEQAnalysisController;

class DeviceControllerClient {
 public:
  virtual ~DeviceControllerClient() = default;

  // Null when the controller has no Device.
  virtual Device* GetDevice() { return nullptr; }
  virtual VCEQAnalysisController* GetAnalysisController() { return nullptr; }
  virtual StreamListener* GetStreamListener() { return nullptr; }
  // The device list the controller belongs to (a core device asks it for a
  // rescan); null when none.
  virtual DeviceListManagerClient* DeviceListClient() { return nullptr; }
  // Each empties the list, then appends the entries of the controller's
  // device type: the stored configurations, and the model's built-in ones.
  virtual void GetConfigurations(std::vector<ConfigurationEntry>& list) { list.clear(); }
  virtual void GetBuiltInConfigurations(std::vector<ConfigurationEntry>& list) { list.clear(); }
  // Stores the device state under a new ID and makes it current.
  virtual void CreateConfiguration(const UString& /*name*/) {}
  virtual void DeleteConfiguration(const Orvanta::UniqueID& /*id*/) {}
  virtual void SaveToConfiguration(const Orvanta::UniqueID& /*id*/) {}
  // Answers whether the configuration was found and loaded, so a caller acts
  // on a load that happened only.
  virtual bool LoadConfiguration(const Orvanta::UniqueID& /*id*/) { return false; }
  // The presets inside the interface, through its core device; nothing
  // happens without one.
  virtual void LoadHardwarePreset(uint32_t /*index*/) {}
  virtual void SaveHardwarePreset(uint32_t /*index*/, const UString& /*name*/) {}
  virtual void GetHardwarePresetNames(std::vector<UString>& names) { names.clear(); }

  // A window of the device opened or closed: rebuild the menus; the
  // program quits when no device has a window left.
  virtual void WindowsChanged() {}
  // A window of the device became active (true) or inactive.
  virtual void WindowActivationChanged(bool /*active*/) {}

  // The device's state differs (true) or no longer differs from the current
  // configuration: the menus and the title follow.
  virtual void SetModified(bool /*modified*/) {}
  // Brings the console to the page and strip of a parameter.
  virtual void ShowConsolePage(ParamID /*id*/) {}
  // The console window's contents, null while the window does not exist
  // (what an OSC client that the console follows moves).
  virtual ConsoleUI* GetConsoleUI() { return nullptr; }
  // The user's "HardwareFollowsConsole" choice.
  virtual bool GetHardwareFollowsConsole() { return true; }

  // The hardware state changed (pairing, names, mixer state): refresh the
  // controller's views.
  virtual void RefreshFromDevice() = 0;
};
