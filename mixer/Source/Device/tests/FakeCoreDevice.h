// A core device for tests: input and output strip maps whose existing
// channels the test chooses, a status word with either sticky mask, and a
// log of the calls the tick makes.
#pragma once

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/core/UString.h"
#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/Source/Device/CoreDevice.h"
#include "mixer/Source/Device/CoreStatusWord.h"
#include "mixer/Source/Device/PhonesAssignEntry.h"
#include "mixer/Source/Device/ShellServices.h"

class FakeCoreDevice : public CoreDevice, public ChannelStripMap::CoreDeviceClient {
 public:
  explicit FakeCoreDevice(uint32_t sticky = kCoreStickyFireWire, uint32_t inputs = 32,
                          uint32_t outputs = 32)
      : fStatus(sticky), fInputs(this, inputs), fOutputs(this, outputs) {}

  bool IsChannelEnabled(const ChannelStripMap* map, uint32_t channel) override {
    if (map == &fInputs) return fEnabledInputs.count(channel) != 0;
    if (map == &fOutputs) return fEnabledOutputs.count(channel) != 0;
    return false;
  }

  const DeviceInfo& GetDeviceInfo() const override { return fInfo; }
  void BeginParamBurst(bool) override {}
  void EndParamBurst() override {}
  void CommitEdit(bool) override {}
  void SetParamText(ParamID, const UString&) override {}
  void SetParamValue(ParamID, float, uint32_t) override {}
  void GetParamText(ParamID, UString&) override {}
  void GetParamValue(ParamID, float&) override {}
  void PollMeters() override { Log("PollMeters"); }
  bool ExchangeMessages(uint32_t) override {
    Log("ExchangeMessages");
    if (fThrowInExchange) throw std::runtime_error("driver gone");
    return true;
  }
  void UpdateDeviceState(uint32_t) override { Log("UpdateDeviceState"); }
  void SetPhonesAssign(int32_t) override {}
  bool GetPhonesAssignName(uint32_t index, PhonesAssignEntry& entry) override {
    if (index >= fPhones.size()) return false;
    entry = fPhones[index];
    return true;
  }
  bool LoadHardwarePreset(uint32_t) override { return false; }
  bool SaveHardwarePreset(uint32_t, const UString&) override { return false; }
  void GetHardwarePresetNames(std::vector<UString>&) override {}
  uint32_t GetStatusFlags() override {
    Log("GetStatusFlags");
    return fStatus.Get();
  }
  void SetStatusFlags(uint32_t flags) override { fStatus.Set(flags); }
  void ClearStatusFlags() override {
    Log("ClearStatusFlags");
    fStatus.Clear();
  }
  ChannelStripMap& InputStripMap() override { return fInputs; }
  ChannelStripMap& OutputStripMap() override { return fOutputs; }
  ChannelStripMap& HostInputStripMap() override { return fInputs; }
  ChannelStripMap& HostOutputStripMap() override { return fOutputs; }

  // Makes channels first .. first + count - 1 of a side exist and refreshes.
  void EnableInputs(uint32_t first, uint32_t count) {
    for (uint32_t c = first; c < first + count; ++c) fEnabledInputs.insert(c);
    fInputs.Refresh();
  }
  void EnableOutputs(uint32_t first, uint32_t count) {
    for (uint32_t c = first; c < first + count; ++c) fEnabledOutputs.insert(c);
    fOutputs.Refresh();
  }

  void Log(const char* call) { fCalls.push_back(call); }

  DeviceInfo fInfo;
  CoreStatusWord fStatus;
  ChannelStripMap fInputs;
  ChannelStripMap fOutputs;
  std::set<uint32_t> fEnabledInputs;
  std::set<uint32_t> fEnabledOutputs;
  std::vector<PhonesAssignEntry> fPhones;
  std::vector<std::string> fCalls;
  bool fThrowInExchange = false;
};
