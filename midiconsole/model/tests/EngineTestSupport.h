// Test support of the model's engine tests: an application on the manual
// clock, a simulated interface on virtual ports, steps of the machine that
// let the ports deliver and the 10 ms timers drain, and a recorder of the
// engine's notifications.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/Application.h"
#include "hardware/midiinterface/MultiportInterface.h"
#include "midiconsole/model/MIDIMediatorAV.h"
#include "midiconsole/model/MidiInterfaceList.h"
#include "platform/ui/messages.h"
#include "platform/ui/testing/ScriptedDialogs.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"
#include "platform/winmm/virtual_ports.h"

namespace midimodel_testing {

using Bytes = std::vector<uint8_t>;

class ModelApp : public Orvanta::Application {
 public:
  ModelApp() : Application(StartRecord{}) {}
};

// Lets every queued port delivery finish, moves the clock on by `ms` and
// dispatches what is due (the ports' timers among it).
inline void Step(int64_t ms = 10) {
  platform::winmm::WaitForDelivery();
  platform::Clock::AdvanceMs(ms);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  platform::winmm::WaitForDelivery();
}

// Every notification the engine sends, as text, in order.
class Recorder : public MIDIMediatorAV::DataIsCurrentListener,
                 public MIDIMediatorAV::BulkDumpListener,
                 public MIDIMediatorAV::GlobalParametersListener,
                 public MIDIMediatorAV::ActiveBaseSetupListener,
                 public MIDIMediatorAV::PedalCurveTableListener,
                 public MIDIMediatorAV::UnknownMsgListener,
                 public MIDIMediatorAV::SmpteMsgListener,
                 public MIDIMediatorAV::SyncMsgListener {
 public:
  void DataIsCurrent(INTERFACE_MSGS message) override {
    if (message == kInterfaceActivity)
      ++fActivity;
    else
      fLog.push_back(message == kInterfaceDataCurrent    ? "current"
                     : message == kInterfaceSaveWalkDone ? "walk done"
                                                         : "walk failed");
  }
  void BulkDumpReceived(BulkDump* dump) override { fLog.push_back("bulk " + std::to_string(dump->Byte(6))); }
  void GlobalParametersReceived() override { fLog.push_back("global"); }
  void ActiveBaseSetupChanged() override { fLog.push_back("setup"); }
  void PedalCurveTableReceived(PedalCurveTableMsg* table) override {
    fLog.push_back("curve " + std::to_string(table->Byte(6)));
  }
  void UnknownMsgReceived(const uint8_t* bytes, unsigned long length) override {
    fUnknown.emplace_back(bytes, bytes + length);
  }
  void SmpteMsgReceived() override { fLog.push_back("smpte"); }
  void MtcTimeReceived(SYNCCOUNT time) override { fTimes.push_back(time); }
  void SyncMsgReceived() override { fLog.push_back("sync"); }

  void Reset() {
    fLog.clear();
    fUnknown.clear();
    fTimes.clear();
    fActivity = 0;
  }
  size_t Count(const std::string& entry) const {
    size_t n = 0;
    for (const auto& e : fLog) n += e == entry;
    return n;
  }

  std::vector<std::string> fLog;
  std::vector<Bytes> fUnknown;
  std::vector<SYNCCOUNT> fTimes;
  int fActivity = 0;
};

// The location of the interface whose ports carry `name`.
inline InterfaceLocation LocationOf(const std::string& name, uint32_t model) {
  InterfaceLocation location;
  location.modelId = model;
  for (UINT i = 0; i < midiInGetNumDevs(); ++i) {
    MIDIINCAPSA caps{};
    if (midiInGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR && name == caps.szPname) location.inputDevice = i;
  }
  for (UINT i = 0; i < midiOutGetNumDevs(); ++i) {
    MIDIOUTCAPSA caps{};
    if (midiOutGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR && name == caps.szPname)
      location.outputDevice = i;
  }
  location.found = 1;
  return location;
}

// A short name per host message, for comparing request sequences.
inline std::string Label(const Bytes& m) {
  auto hex = [](int v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", v);
    return std::string(text);
  };
  if (m.size() == 6 && m[1] == 0x7E) return "identity";
  if (m.size() > 4 && m[1] == 0x7F) {
    std::string label = "mmc";
    for (size_t k = 4; k + 1 < m.size(); ++k) label += " " + hex(m[k]);
    return label;
  }
  if (m.size() > 8 && m[4] == 0x20) return m[7] == 0x01 ? "write id" : m[8] == 0x50 ? "gsid?" : "id?";
  if (m.size() < 8) return "?";
  std::string label = hex(m[4]) + " " + hex(m[5]);
  // The bytes that tell requests of one class apart.
  if (m[4] == 0x07 && (m[5] == 0x28 || m[5] == 0x22)) label += " " + std::to_string(m[8]);
  if (m[4] == 0x02 && (m[5] == 0x1B || m[5] == 0x30)) label += " " + std::to_string(m[6]);
  return label;
}

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() {
    platform::Clock::SetManual(true);
    MIDIMediatorAV::SetMessageLoop([this](unsigned ms) {
      fLoopCalls.push_back(ms);
      for (unsigned t = 0; t < ms; t += 10) Step(10);
    });
  }
  ~EngineTest() override {
    if (fEngine) {
      fEngine->RemoveDependent(&fRecorder);
      fRecorder.RemoveProvider(fEngine);
      fEngine->Release();
    }
    MIDIMediatorAV::SetMessageLoop(nullptr);
  }

  // A simulated interface and its engine, opened.
  void Attach(const hardware::midiinterface::MultiportIdentity& identity) {
    fInterface = std::make_unique<hardware::midiinterface::MultiportInterface>(identity);
    fEngine = new MIDIMediatorAV(LocationOf(fInterface->PortName(), identity.model));
    fEngine->AddDependent(&fRecorder);
    fEngine->Open();
  }
  std::vector<std::string> Requests() {
    platform::winmm::WaitForDelivery();
    std::vector<std::string> labels;
    fInterface->With([&](hardware::midiinterface::MultiportProtocol& p) {
      for (const Bytes& m : p.Received()) labels.push_back(Label(m));
      return 0;
    });
    return labels;
  }
  void ClearRequests() {
    fInterface->With([](hardware::midiinterface::MultiportProtocol& p) {
      p.ClearReceived();
      return 0;
    });
  }
  // Steps until the recorder's log holds `entry` `count` times (or 10 s
  // of machine time passed).
  bool RunUntil(const std::string& entry, size_t count = 1) {
    for (int k = 0; k < 1000; ++k) {
      if (fRecorder.Count(entry) >= count) return true;
      Step();
    }
    return fRecorder.Count(entry) >= count;
  }

  platform::testing::ScopedManualClock fClock;
  ModelApp fApp;
  platform::ui::testing::ScriptedMessageBoxes fBoxes;
  std::unique_ptr<hardware::midiinterface::MultiportInterface> fInterface;
  MIDIMediatorAV* fEngine = nullptr;
  Recorder fRecorder;
  std::vector<unsigned> fLoopCalls;
};

}  // namespace midimodel_testing
