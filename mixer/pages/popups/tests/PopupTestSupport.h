// A controller that records what the popups ask of it, and an owner that
// records the popups' ends.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "framework/core/UniqueID.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/pages/popups/PopupWindow.h"

namespace popup_test {

class RecordingController : public DeviceControllerClient {
 public:
  explicit RecordingController(Device* device) : fDevice(device) {}
  Device* GetDevice() override { return fDevice; }
  void GetConfigurations(std::vector<ConfigurationEntry>& list) override { list = fStored; }
  void GetBuiltInConfigurations(std::vector<ConfigurationEntry>& list) override { list = fBuiltIn; }
  void CreateConfiguration(const UString& name) override { fCalls.push_back("create " + name.ToUTF8()); }
  void DeleteConfiguration(const Orvanta::UniqueID& id) override { fCalls.push_back("delete " + Name(id)); }
  void SaveToConfiguration(const Orvanta::UniqueID& id) override { fCalls.push_back("save " + Name(id)); }
  bool LoadConfiguration(const Orvanta::UniqueID& id) override {
    fCalls.push_back("load " + Name(id));
    return fLoadSucceeds;
  }
  void LoadHardwarePreset(uint32_t index) override { fCalls.push_back("load preset " + std::to_string(index)); }
  void SaveHardwarePreset(uint32_t index, const UString& name) override {
    fCalls.push_back("save preset " + std::to_string(index) + " '" + name.ToUTF8() + "'");
  }
  void GetHardwarePresetNames(std::vector<UString>& names) override { names = fPresetNames; }
  void RefreshFromDevice() override { fCalls.push_back("refresh"); }

  // The name of a listed configuration, "null" for the null ID.
  std::string Name(const Orvanta::UniqueID& id) const {
    if (id == Orvanta::UniqueID()) return "null";
    for (const auto* list : {&fStored, &fBuiltIn})
      for (const ConfigurationEntry& e : *list)
        if (e.fID == id) return e.fName.ToUTF8();
    return "unknown";
  }

  Device* fDevice;
  std::vector<ConfigurationEntry> fStored, fBuiltIn;
  std::vector<UString> fPresetNames;
  std::vector<std::string> fCalls;
  bool fLoadSucceeds = true;
};

class RecordingOwner : public PopupWindowClient {
 public:
  void PopupClosed(PopupWindow* popup, bool cancelled) override { fClosed.push_back({popup, cancelled}); }
  std::vector<std::pair<PopupWindow*, bool>> fClosed;
};

}  // namespace popup_test
