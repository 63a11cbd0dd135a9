// A whole interface model (MidiInterfaceAV and its sub-models) on a
// simulated interface, started up, with a log of the sub-models'
// notifications. Every message sent during a test is read by mido at its
// end.
#pragma once

#include <cstring>

#include "midiconsole/model/BaseSetupProvider.h"
#include "midiconsole/model/DestListProvider.h"
#include "midiconsole/model/KnobListProvider.h"
#include "midiconsole/model/MidiInterfaceAV.h"
#include "midiconsole/model/PedalProvider.h"
#include "midiconsole/model/SMPTEEngineProvider.h"
#include "midiconsole/model/SourceListProvider.h"
#include "midiconsole/model/TransportProvider.h"
#include "midiconsole/model/tests/EngineTestSupport.h"
#include "midiconsole/model/tests/MidoCheck.h"

namespace midimodel_testing {

class ModelLog : public BaseSetupProvider::Listener,
                 public DestListProvider::Listener,
                 public KnobListProvider::Listener,
                 public SourceListProvider::Listener,
                 public SMPTEEngineProvider::Listener,
                 public TransportProvider::Listener,
                 public PedalListProvider::Listener {
 public:
  void CurrentBaseSetupChanged(uint8_t setup) override { Add("current setup " + std::to_string(setup)); }
  void BaseSetupNameChanged(uint8_t setup) override { Add("name " + std::to_string(setup)); }
  void PresetTriggersChanged() override { Add("triggers"); }
  void ChannelizeChanged() override { Add("channelize"); }
  void ChannelMutesChanged() override { Add("channel mutes"); }
  void SystemMutesChanged() override { Add("system mutes"); }
  void KnobAdded(KnobProvider* knob) override { Add("knob added " + std::to_string(knob->GetKnobId())); }
  void KnobChanged(KnobProvider* knob) override { Add("knob changed " + std::to_string(knob->GetKnobId())); }

  void InputChannelizeChanged() override { Add("input channelize"); }
  void InputChannelMutesChanged() override { Add("input channel mutes"); }
  void InputSystemMutesChanged() override { Add("input system mutes"); }
  void RoutingsChanged() override { Add("routings"); }

  void FrameFormatChanged(uint8_t v) override { Add("format " + std::to_string(v)); }
  void FreewheelChanged(uint8_t v) override { Add("freewheel " + std::to_string(v)); }
  void LTCOutputLevelChanged(uint8_t v) override { Add("level " + std::to_string(v)); }
  void StartTimeChanged(SYNCCOUNT t) override { Add("start " + std::to_string(t.Value())); }
  void SyncSourceChanged(uint8_t v) override { Add("sync source " + std::to_string(v)); }
  void SyncFlagChanged(int v) override { Add("sync flag " + std::to_string(v)); }
  void SyncOptionsChanged() override { Add("sync options"); }
  void StillFrameSensitivityChanged(uint8_t v) override { Add("still frame " + std::to_string(v)); }
  void MMCIDChanged(uint8_t v) override { Add("mmc id " + std::to_string(v)); }
  void TimecodeReceived(SYNCCOUNT t) override { Add("timecode " + std::to_string(t.Value())); }
  void SyncStatusChanged() override { Add("sync status"); }
  void SyncRoutingChanged(uint8_t i, uint8_t v) override { Add("sync routing " + std::to_string(i) + "=" + std::to_string(v)); }
  void MMCRoutingChanged(uint8_t i, uint8_t v) override { Add("mmc routing " + std::to_string(i) + "=" + std::to_string(v)); }

  void DevicesChanged() override { Add("devices"); }
  void RecordModeChanged(RecordMode m) override { Add("record mode " + std::to_string(m)); }
  void TimecodeChanged(SYNCCOUNT t) override { Add("transport time " + std::to_string(t.Value())); }
  void RegisterChanged(uint8_t n, SYNCCOUNT t) override {
    Add("register " + std::to_string(n) + "=" + std::to_string(t.Value()));
  }
  void DeviceTimeChanged(uint8_t d, SYNCCOUNT t) override {
    Add("device time " + std::to_string(d) + "=" + std::to_string(t.Value()));
  }
  void TrackRecordEnableChanged() override { Add("track record enable"); }

  void PedalAdded(PedalProvider* p) override { Add("pedal added " + std::to_string(p->GetPedalKey())); }
  void PedalChanged(PedalProvider* p) override { Add("pedal changed " + std::to_string(p->GetPedalKey())); }
  void PedalCurveChanged(PedalProvider* p) override { Add("curve changed " + std::to_string(p->GetPedalKey())); }

  void Add(const std::string& entry) { fLog.push_back(entry); }
  std::vector<std::string> fLog;
};

class AVModelTest : public EngineTest {
 protected:
  ~AVModelTest() override {
    if (fAV) fAV->Release();
  }
  void TearDown() override {
    if (!fInterface) return;
    Collect();
    ExpectCompleteSysEx(fAllSent);
  }

  // Lets the current model go (before a second one in the same test).
  void Detach() {
    if (!fAV) return;
    Collect();
    fAV->Release();
    fEngine->RemoveDependent(&fRecorder);
    fRecorder.RemoveProvider(fEngine);
    fEngine->Release();
    fAV = nullptr;
    fEngine = nullptr;
  }
  void StartUp(uint32_t model, bool networked = false) {
    Detach();
    MultiportIdentity identity;
    identity.model = model;
    identity.networked = networked;
    fInterface = std::make_unique<hardware::midiinterface::MultiportInterface>(identity);
    fAV = new MidiInterfaceAV(LocationOf(fInterface->PortName(), model));
    fEngine = fAV->GetMediator();
    fEngine->AddReference();
    fEngine->AddDependent(&fRecorder);
    fAV->GetBaseSetupProvider()->AddDependent(&fModels);
    fAV->GetDestListProvider()->AddDependent(&fModels);
    fAV->GetKnobListProvider()->AddDependent(&fModels);
    fAV->GetSourceListProvider()->AddDependent(&fModels);
    fAV->GetSMPTEEngineProvider()->AddDependent(&fModels);
    fAV->GetTransportProvider()->AddDependent(&fModels);
    fAV->GetPedalListProvider()->AddDependent(&fModels);
    fEngine->Open();
    fEngine->RefreshData();
    ASSERT_TRUE(RunUntil("current"));
    Step();
    Forget();
  }
  // What the host sent since the last call, kept for the final mido check.
  std::vector<Bytes> Sent() {
    platform::winmm::WaitForDelivery();
    std::vector<Bytes> sent = fInterface->With([](hardware::midiinterface::MultiportProtocol& p) {
      std::vector<Bytes> copy = p.Received();
      p.ClearReceived();
      return copy;
    });
    fAllSent.insert(fAllSent.end(), sent.begin(), sent.end());
    return sent;
  }
  void Collect() { Sent(); }
  // Starts the next step of a test with empty logs.
  void Forget() {
    Collect();
    fRecorder.Reset();
    fModels.fLog.clear();
  }
  void FromInterface(const Bytes& bytes) {
    fInterface->SendToHost(bytes);
    Step();
  }
  Bytes Stored(uint8_t setup, uint8_t group, uint8_t sub, uint8_t index = 0) {
    return fInterface->With(
        [&](hardware::midiinterface::MultiportProtocol& p) { return p.Stored(setup, group, sub, index); });
  }
  // The interface's global parameters with some bytes changed, reported
  // to the host as the interface does.
  void ReportGlobals(std::initializer_list<std::pair<size_t, uint8_t>> changes) {
    Bytes global = Stored(0, 0x02, 0x0C);
    for (const auto& [position, value] : changes) global[position] = value;
    fInterface->With([&](hardware::midiinterface::MultiportProtocol& p) {
      return p.Take(global.data(), global.size()).size();
    });
    Sent();  // the write above is the test's, not the console's
    FromInterface(global);
  }
  static Bytes Of(const MidiMsg& m) { return Bytes(m.Bytes(), m.Bytes() + m.Length()); }

  using MultiportIdentity = hardware::midiinterface::MultiportIdentity;
  MidiInterfaceAV* fAV = nullptr;
  ModelLog fModels;
  std::vector<Bytes> fAllSent;
};

}  // namespace midimodel_testing
