// A whole synchroniser model (MidiInterfaceDQV, its engine and sub-models)
// on a simulated synchroniser, with one log of every notification of the
// engine and the models. Every message sent by the tests of a suite is read
// by mido at the suite's end (one reading for all: python's start is the
// dearest part of the check).
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hardware/synchroniser/Synchroniser.h"
#include "midiconsole/model/DestListProvider.h"
#include "midiconsole/model/MIDIMediatorAV.h"
#include "midiconsole/model/MIDIMediatorDQV.h"
#include "midiconsole/model/MidiInterfaceDQV.h"
#include "midiconsole/model/SMPTEEngineProvider.h"
#include "midiconsole/model/SourceListProvider.h"
#include "midiconsole/model/TransportProvider.h"
#include "midiconsole/model/VideoProvider.h"
#include "midiconsole/model/tests/EngineTestSupport.h"
#include "midiconsole/model/tests/MidoCheck.h"

namespace midimodel_testing {

using hardware::synchroniser::ChainedMachine;
using hardware::synchroniser::Synchroniser;
using hardware::synchroniser::SynchroniserIdentity;
using hardware::synchroniser::SynchroniserProtocol;

inline std::string Hex(const Bytes& bytes) {
  std::string text;
  char b[4];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02X ", v);
    text += b;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

class DQVLog : public MIDIMediatorDQV::DataIsCurrentListener,
               public MIDIMediatorDQV::GSPropertyListener,
               public MIDIMediatorDQV::MTCListener,
               public MIDIMediatorDQV::UnknownMsgListener,
               public MidiInterfaceProvider::Listener,
               public SMPTEEngineProvider::Listener,
               public TransportProvider::Listener,
               public VideoProvider::Listener {
 public:
  // The engine's.
  void DataIsCurrent(INTERFACE_MSGS m) override { Add("engine current " + std::to_string(m)); }
  void GSPropertyReceived(GSProperty* p) override { Add("property " + Hex(p->key) + " = " + Hex(p->value)); }
  void MtcTimeReceived(SYNCCOUNT t) override { Add("mtc " + std::to_string(t.Value())); }
  void UnknownMsgReceived(const uint8_t* bytes, unsigned long length) override {
    Add("unknown " + Hex(Bytes(bytes, bytes + length)));
  }
  // The interface model's.
  void ConfigurationSaved(CStream*) override { Add("saved"); }
  void DataIsCurrent(unsigned long m) override { Add("current " + std::to_string(m)); }
  void MemoryRemainingChanged(uint16_t) override { Add("memory"); }
  void RemoteControlPanicChanged(bool) override { Add("panic"); }
  // The sub-models'.
  void FrameFormatChanged(uint8_t v) override { Add("format " + std::to_string(v)); }
  void SyncSourceChanged(uint8_t v) override { Add("sync source " + std::to_string(v)); }
  void TimecodeReceived(SYNCCOUNT t) override { Add("timecode " + std::to_string(t.Value())); }
  void SyncStatusChanged() override { Add("sync status"); }
  void DevicesChanged() override { Add("devices"); }
  void RecordModeChanged(RecordMode m) override { Add("record mode " + std::to_string(m)); }
  void TimecodeChanged(SYNCCOUNT t) override { Add("transport time " + std::to_string(t.Value())); }
  void RegisterChanged(uint8_t n, SYNCCOUNT t) override {
    Add("register " + std::to_string(n) + "=" + std::to_string(t.Value()));
  }
  void DeviceTimeChanged(uint8_t d, SYNCCOUNT t) override {
    Add("device time " + std::to_string(d) + "=" + std::to_string(t.Value()));
  }
  void DeviceTrackRecordChanged(uint8_t d, uint8_t t, bool on) override {
    Add("track " + std::to_string(d) + "/" + std::to_string(t) + "=" + std::to_string(on));
  }
  void VersionsChanged(uint32_t v, uint32_t n) override {
    Add("versions " + std::to_string(v) + " " + std::to_string(n));
  }
  void VideoChanged() override { Add("video"); }

  void Add(const std::string& entry) { fLog.push_back(entry); }
  size_t Count(const std::string& entry) const {
    size_t n = 0;
    for (const auto& e : fLog) n += e == entry;
    return n;
  }
  // The entries that start with `prefix`, in order.
  std::vector<std::string> Starting(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& e : fLog)
      if (e.compare(0, prefix.size(), prefix) == 0) found.push_back(e);
    return found;
  }
  std::vector<std::string> fLog;
};

class DQVModelTest : public ::testing::Test {
 protected:
  DQVModelTest() {
    platform::Clock::SetManual(true);
    MIDIMediatorAV::SetMessageLoop([this](unsigned ms) {
      fLoopCalls.push_back(ms);
      for (unsigned t = 0; t < ms; t += 10) Step(10);
    });
  }
  ~DQVModelTest() override {
    Detach();
    MIDIMediatorAV::SetMessageLoop(nullptr);
  }
  void TearDown() override {
    Collect();
    SuiteSent().insert(SuiteSent().end(), fAllSent.begin(), fAllSent.end());
  }
  static void TearDownTestSuite() {
    if (!SuiteSent().empty()) ExpectCompleteSysEx(SuiteSent());
    SuiteSent().clear();
  }
  static std::vector<Bytes>& SuiteSent() {
    static std::vector<Bytes> sent;
    return sent;
  }

  // A box and its model on the box's ports, opened; nothing sent yet.
  void Attach(const SynchroniserIdentity& identity = SynchroniserIdentity{}) {
    Detach();
    fBox = std::make_unique<Synchroniser>(identity);
    fModel = new MidiInterfaceDQV(LocationOf(fBox->PortName(), kModelDigitalChronvale));
    fEngine = fModel->GetMediator();
    fEngine->AddDependent(&fLog);
    fModel->AddDependent(&fLog);
    for (Provider* p : std::initializer_list<Provider*>{fModel->GetSMPTEEngineProvider(),
                                                       fModel->GetTransportProvider(), fModel->GetVideoProvider()})
      p->AddDependent(&fLog);
    fEngine->Open();
  }
  // Attached, identified, subscribed and reported in full.
  void StartUp(const SynchroniserIdentity& identity = SynchroniserIdentity{}) {
    Attach(identity);
    fModel->RefreshData();
    ASSERT_TRUE(RunUntil("current 0"));
    Step();
    Forget();
  }
  void Detach() {
    if (!fModel) return;
    Collect();
    fModel->Release();  // the log unregisters itself when it goes
    fModel = nullptr;
    fEngine = nullptr;
  }
  bool RunUntil(const std::string& entry, size_t count = 1) {
    for (int k = 0; k < 500; ++k) {
      if (fLog.Count(entry) >= count) return true;
      Step();
    }
    return fLog.Count(entry) >= count;
  }
  // What the host sent since the last call (kept for the final mido check).
  std::vector<Bytes> Sent() {
    platform::winmm::WaitForDelivery();
    std::vector<Bytes> sent = fBox->With([](SynchroniserProtocol& p) {
      std::vector<Bytes> copy = p.Received();
      p.ClearReceived();
      return copy;
    });
    fAllSent.insert(fAllSent.end(), sent.begin(), sent.end());
    return sent;
  }
  std::vector<std::string> SentHex() {
    std::vector<std::string> hex;
    for (const Bytes& m : Sent()) hex.push_back(Hex(m));
    return hex;
  }
  void Collect() {
    if (fBox) Sent();
  }
  void Forget() {
    Collect();
    fLog.fLog.clear();
    fLoopCalls.clear();
  }
  // Bytes from the box, handled by the engine's next timer tick.
  void FromBox(const Bytes& bytes) {
    fBox->SendToHost(bytes);
    Step();
  }
  // A report of the box with these records (type, key, count, value...).
  Bytes Report(std::initializer_list<uint8_t> records) const {
    Bytes m{0xF0, 0x00, 0x00, 0x33, 0x20, fEngine->BoxNumber(), 0x01};
    for (uint8_t b : records) m.push_back(b);
    m.push_back(0xF7);
    return m;
  }
  // A message of the box's property group with this box number.
  Bytes ToBox(std::initializer_list<uint8_t> body) const {
    Bytes m{0xF0, 0x00, 0x00, 0x33, 0x20, fEngine->BoxNumber()};
    for (uint8_t b : body) m.push_back(b);
    m.push_back(0xF7);
    return m;
  }
  Bytes BoxProperty(const Bytes& key) {
    return fBox->With([&](SynchroniserProtocol& p) { return p.Property(key); });
  }
  SMPTEEngineProvider* Smpte() { return fModel->GetSMPTEEngineProvider(); }
  TransportProvider* Transport() { return fModel->GetTransportProvider(); }
  VideoProvider* Video() { return fModel->GetVideoProvider(); }

  platform::testing::ScopedManualClock fClock;
  ModelApp fApp;
  platform::ui::testing::ScriptedMessageBoxes fBoxes;
  std::unique_ptr<Synchroniser> fBox;
  MidiInterfaceDQV* fModel = nullptr;
  MIDIMediatorDQV* fEngine = nullptr;
  DQVLog fLog;
  std::vector<Bytes> fAllSent;
  std::vector<unsigned> fLoopCalls;
};

}  // namespace midimodel_testing
