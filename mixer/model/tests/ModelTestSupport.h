// Helpers of the parameter-model tests: a small concrete Device whose table
// the test fills, a core device, OSC client, control-surface host, owner and
// listener that write every call into one shared log, so a test can check the
// order in which a change travels.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/core/FileSpecification.h"
#include "framework/core/UString.h"
#include "framework/items/ContainerItem.h"
#include "framework/items/ItemFile.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/ResourceAccess.h"
#include "platform/win32/shell.h"
#include "mixer/Source/Device/tests/FakeCoreDevice.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/services/DeviceOwner.h"
#include "mixer/osc/OSCDevice.h"
#include "mixer/app/PlugInHost.h"
#include "mixer/controls/UndoListManager.h"
#include "mixer/model/values/UIControl.h"
#include "mixer/model/values/Value.h"

namespace model_test {

using CallLog = std::vector<std::string>;

inline std::string Num(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", double(v));
  return text;
}

// A model with one table slot per Value the test adds; lookups answer the
// Value of the rebuilt ParamID, or null.
class TestDevice : public Device {
 public:
  TestDevice(int32_t type, uint32_t inputs, uint32_t mixes, uint32_t outputs,
             uint32_t hostInputs = 0)
      : Device(MakeInfo(type)) {
    fInputCount = inputs;
    fMixCount = mixes;
    fOutputCount = outputs;
    fHostInputCount = hostInputs;
  }
  ~TestDevice() override { ForAllValues(kDeleteValue); }

  static DeviceInfo MakeInfo(int32_t type, int32_t unit = -1) {
    DeviceInfo info;
    info.fDeviceType = type;
    info.fFound = unit;
    return info;
  }

  // Takes ownership of the Value and files it under its ParamID.
  template <class V>
  V* Add(V* value) {
    fIndex[value->GetParamID()] = fSlots.size();
    fSlots.push_back(value);
    return value;
  }

  // A plain Value under `id`; the one already there when there is one.
  Value* AddValue(ParamID id) {
    if (Value* existing = Find(id)) return existing;
    return Add(new Value(this, id, -1, -1, -1, -1));
  }

  Value* Find(ParamID id) {
    const auto it = fIndex.find(id);
    return it == fIndex.end() ? nullptr : fSlots[it->second];
  }
  Value* Find(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter) {
    if (channel > 0xFF || section > 0xFF || parameter > 0xFF) return nullptr;
    return Find(BuildParamID(kind, channel, section, parameter));
  }

  Value* GetInputValue(uint32_t c, uint32_t s, uint32_t p) override {
    return Find(kInputProperty, c, s, p);
  }
  Value* GetInputStripValue(uint32_t strip, uint32_t s, uint32_t p, uint32_t side) override {
    const uint32_t c = side == 0 ? InputStripChannel(strip) : InputStripPartnerChannel(strip);
    return c == kNone ? nullptr : GetInputValue(c, s, p);
  }
  Value* GetBusValue(uint32_t m, uint32_t s, uint32_t p) override {
    return Find(kBusProperty, m, s, p);
  }
  Value* GetBusInputValue(uint32_t m, uint32_t i, uint32_t p) override {
    return Find(kBusInputProperty, m, i, p);
  }
  Value* GetBusInputStripValue(uint32_t m, uint32_t strip, uint32_t p, uint32_t side) override {
    const uint32_t c = side == 0 ? InputStripChannel(strip) : InputStripPartnerChannel(strip);
    return c == kNone ? nullptr : GetBusInputValue(m, c, p);
  }
  Value* GetBusValueForBus(uint32_t b, uint32_t s, uint32_t p) override {
    return GetBusValue(BusToMix(b), s, p);
  }
  Value* GetBusInputValueForBus(uint32_t b, uint32_t i, uint32_t p) override {
    return GetBusInputValue(BusToMix(b), i, p);
  }
  Value* GetBusInputStripValueForBus(uint32_t b, uint32_t strip, uint32_t p,
                                     uint32_t side) override {
    return GetBusInputStripValue(BusToMix(b), strip, p, side);
  }
  Value* GetOutputValue(uint32_t o, uint32_t s, uint32_t p) override {
    return Find(kOutputProperty, o, s, p);
  }
  Value* GetOutputStripValue(uint32_t strip, uint32_t s, uint32_t p, uint32_t side) override {
    const uint32_t c = side == 0 ? OutputStripChannel(strip) : OutputStripPartnerChannel(strip);
    return c == kNone ? nullptr : GetOutputValue(c, s, p);
  }
  Value* GetHostInputValue(uint32_t h, uint32_t s, uint32_t p) override {
    return Find(kHostInputProperty, h, s, p);
  }
  Value* GetReverbValue(uint32_t s, uint32_t p) override { return Find(kReverbProperty, 0, s, p); }
  Value* GetDeviceValue(uint32_t p) override { return Find(kDeviceProperty, 0, 0, p); }

  bool ChannelHasFeature(uint32_t channel, uint32_t bits) override {
    const auto it = fFeatures.find(channel);
    return it != fFeatures.end() && (it->second & bits) != 0;
  }

  bool HasCapability(int code) override { return fCapabilities.count(code) != 0; }
  void ScopeInputValues(Value** left, Value** right) override {
    if (fScopeSources[0]) *left = fScopeSources[0];
    if (fScopeSources[1]) *right = fScopeSources[1];
  }

  void ForAllValues(int operation) override {
    for (Value*& slot : fSlots) ValueOp(slot, operation);
  }

  size_t SlotCount() const { return fSlots.size(); }
  Value* Slot(size_t n) const { return fSlots[n]; }

  std::map<uint32_t, uint32_t> fFeatures;
  std::set<int> fCapabilities;
  Value* fScopeSources[2] = {nullptr, nullptr};

 private:
  std::vector<Value*> fSlots;
  std::map<ParamID, size_t> fIndex;
};

// A core device that logs the parameter traffic.
class RecordingCoreDevice : public FakeCoreDevice {
 public:
  explicit RecordingCoreDevice(CallLog* log) : FakeCoreDevice(kCoreStickyFireWire, 32, 32), fLog(log) {}

  void BeginParamBurst(bool configuration) override {
    fLog->push_back(configuration ? "core:begin-config" : "core:begin");
  }
  void EndParamBurst() override { fLog->push_back("core:end"); }
  void CommitEdit(bool ended) override { fLog->push_back(ended ? "core:commit" : "core:commit0"); }
  void SetParamText(ParamID id, const UString& text) override {
    fLog->push_back("core:text " + std::to_string(id) + " " + text.ToUTF8());
  }
  void SetParamValue(ParamID id, float value, uint32_t flags) override {
    fLog->push_back("core:set " + std::to_string(id) + " " + Num(value) + " " +
                    std::to_string(flags));
  }
  void GetParamText(ParamID, UString& text) override {
    ++fTextReads;
    text = fHardwareText;
  }
  void GetParamValue(ParamID, float& value) override {
    ++fValueReads;
    if (fHasHardwareValue) value = fHardwareValue;
  }

  // Enables channels 0 .. count-1 of both sides as mono strips, then joins
  // the given even input channels into stereo strips.
  void Lay(uint32_t inputs, uint32_t outputs, std::vector<uint32_t> stereoInputs = {}) {
    EnableInputs(0, inputs);
    EnableOutputs(0, outputs);
    for (uint32_t c : stereoInputs) fInputs.JoinPair(fInputs.StripOfChannel(c));
    fInputs.Refresh();
  }

  CallLog* fLog;
  UString fHardwareText;
  float fHardwareValue = 0.0f;
  bool fHasHardwareValue = false;
  int fTextReads = 0;
  int fValueReads = 0;
};

// Logs the value that `fProbe` holds when it is told, to show that the
// value was stored before the OSC clients heard of it.
class RecordingOSCDevice : public OSCDevice {
 public:
  RecordingOSCDevice(CallLog* log, std::string name)
      : OSCDevice(nullptr, nullptr, OSCEndpoint(), nullptr, UString()), fLog(log), fName(std::move(name)) {}
  void ParameterChanged(ParamID id) override {
    std::string entry = "osc:" + fName + " " + std::to_string(id);
    if (fProbe) entry += " v=" + Num(fProbe->GetValue());
    fLog->push_back(entry);
  }
  CallLog* fLog;
  std::string fName;
  Value* fProbe = nullptr;
};

class RecordingPlugInHost : public PlugInHost {
 public:
  explicit RecordingPlugInHost(CallLog* log) : fLog(log) {}
  void QueueValueChange(const SurfaceAddress& address, float display) override {
    fLog->push_back("surface " + std::to_string(address.fMix) + " " +
                    std::to_string(address.fChannel) + " " + Num(display));
    PlugInHost::QueueValueChange(address, display);
  }
  void QueueTextChange(const SurfaceAddress& address, const UString& text) override {
    fLog->push_back("surface-text " + text.ToUTF8());
    PlugInHost::QueueTextChange(address, text);
  }
  CallLog* fLog;
};

// Logs whether the undo list manager had opened its action when the
// modification count stepped.
class RecordingOwner : public DeviceOwner {
 public:
  explicit RecordingOwner(CallLog* log) : fLog(log) {}
  void ConfigurationModified(bool modified) override {
    std::string entry = modified ? "owner:modified" : "owner:clean";
    if (fUndo) entry += fUndo->IsGrouping() ? " grouping" : " idle";
    fLog->push_back(entry);
  }
  CallLog* fLog;
  const UndoListManager* fUndo = nullptr;
};

class RecordingListener : public UIControl {
 public:
  RecordingListener(CallLog* log, std::string name) : fLog(log), fName(std::move(name)) {}
  int ValueChanged(Value* value, float position, int flags) override {
    fLog->push_back("listener:" + fName + " " + Num(position) + " " + std::to_string(flags));
    fLastValue = value;
    return fAnswer;
  }
  void PositionChanged(Value*, float) override {}
  void TextChanged(Value*, const UString& text) override {
    fLog->push_back("text:" + fName + " " + text.ToUTF8());
  }
  bool IsActive() override { return fActive; }

  CallLog* fLog;
  std::string fName;
  Value* fLastValue = nullptr;
  int fAnswer = 0;
  bool fActive = true;
};

// Installs a localised-strings table that translates "Out" to "Aus" (so the
// lookup is seen at work) and lets every other word fall back to its key.
inline void UseLocalizedWords() {
  WCHAR programFiles[260] = {};
  SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, programFiles);
  const UString resources = UString(programFiles) + UString(u"\\ZARN\\ModelTests\\Resources");
  SHCreateDirectoryExW(nullptr, resources.CStr(), nullptr);
  auto table = Orvanta::ContainerItem::Create(UString(u"LocalizableStrings"));
  table->AddUString(UString(u"Out"), UString(u"Aus"));
  Orvanta::WriteItemFile(
      Orvanta::FileSpecification(resources + UString(u"\\LocalizableStrings.xml")), table);
  Orvanta::ResourceAccess::Instance().Initialize(UString(u"ModelTests"));
  Orvanta::ResourceAccess::Instance().SetLanguage(Orvanta::LanguageCode("enUS"));
  Orvanta::ForgetLocalizableStrings();
}

// Entries of the log that start with `prefix`.
inline CallLog Only(const CallLog& log, const std::string& prefix) {
  CallLog out;
  for (const std::string& entry : log)
    if (entry.rfind(prefix, 0) == 0) out.push_back(entry);
  return out;
}

}  // namespace model_test
