// The protocol engine on the booted machine: a simulated MIDI Ferrow XT on
// the USB bus, zarnusb64 and ZarnMidi64 under it, and the engine reaching
// the interface's SysEx responder through WINMM's driver-backed devices,
// as the console does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "drivers/midi/port/ZarnMidiDriver.h"
#include "drivers/midi/tests/UsbMidiMachine.h"
#include "midiconsole/model/MidiInterfaceAV.h"
#include "midiconsole/model/SMPTEEngineAV.h"
#include "midiconsole/model/tests/EngineTestSupport.h"
#include "platform/winmm/driver_devices.h"

namespace {

using hardware::UsbMidiUnit;
using hardware::midiinterface::MultiportProtocol;
using midimodel_testing::Bytes;

class RoutingRecorder : public MIDIMediatorAV::ChannelRoutingListener {
 public:
  void ChannelRoutingReceived() override { ++fCount; }
  int fCount = 0;
};

class MediatorOnDrivers : public usbmiditest::UsbMidiMachine {
 protected:
  void InstallMidiFunctionDriver() override { InstallZarnMidiDriver(*fMachine); }
  void SetUp() override {
    UsbMidiMachine::SetUp();
    platform::winmm::UseDriverMidiDevices();
    // The 250 ms waits of the start-up run the machine as the application's
    // loop would.
    MIDIMediatorAV::SetMessageLoop([this](unsigned ms) { Pump(static_cast<int>(ms)); });
  }
  void TearDown() override {
    if (fEngine) {
      fEngine->RemoveDependent(&fRecorder);
      fEngine->RemoveDependent(&fRoutings);
      fRecorder.RemoveProvider(fEngine);
      fRoutings.RemoveProvider(fEngine);
      fEngine->Release();
      fEngine = nullptr;
    }
    MIDIMediatorAV::SetMessageLoop(nullptr);
    platform::winmm::SetDriverMidiDevices(nullptr);
    UsbMidiMachine::TearDown();
  }
  // Machine time a millisecond at a time: the bus frames, the drivers'
  // DPCs, WINMM's deliveries (threads of their own) and the port's 10 ms
  // timer on this thread.
  void Pump(int ms) {
    for (int i = 0; i < ms; ++i) {
      Tick(1);
      platform::winmm::WaitForDelivery();
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }
  template <typename Done>
  bool PumpUntil(Done done, int ms) {
    for (int k = 0; k < ms; k += 10) {
      if (done()) return true;
      Pump(10);
    }
    return done();
  }
  std::vector<Bytes> Heard(const std::shared_ptr<UsbMidiUnit>& unit) {
    return unit->WithProtocol([](MultiportProtocol& p) { return p.Received(); });
  }

  midimodel_testing::ModelApp fApp;
  platform::ui::testing::ScriptedMessageBoxes fBoxes;
  midimodel_testing::Recorder fRecorder;
  RoutingRecorder fRoutings;
  MIDIMediatorAV* fEngine = nullptr;
};

TEST_F(MediatorOnDrivers, TheStartUpRunsToItsEndAndARoutingGoesAndComesBackWhole) {
  auto unit = Plug(UsbMidiUnit::kProductXt);
  const InterfaceLocation location = midimodel_testing::LocationOf("MFRXT: Sync In - Out All", kModelFerrowXT);
  MIDIOUTCAPSA out{};
  ASSERT_EQ(midiOutGetDevCapsA(location.outputDevice, &out, sizeof out), MMSYSERR_NOERROR);
  ASSERT_STREQ(out.szPname, "MFRXT: Sync In - Out All");
  MIDIINCAPSA in{};
  ASSERT_EQ(midiInGetDevCapsA(location.inputDevice, &in, sizeof in), MMSYSERR_NOERROR);
  ASSERT_STREQ(in.szPname, "MFRXT: Sync In - Out All");

  fEngine = new MIDIMediatorAV(location);
  fEngine->AddDependent(&fRecorder);
  fEngine->AddDependent(&fRoutings);
  fEngine->Open();
  ASSERT_TRUE(fEngine->IsOpen());
  unit->WithProtocol([](MultiportProtocol& p) {
    p.ClearReceived();
    return 0;
  });
  fEngine->RefreshData();
  ASSERT_TRUE(PumpUntil([&] { return fRecorder.Count("current") > 0; }, 5000))
      << "start-up state " << fEngine->StartupState();
  EXPECT_EQ(fEngine->StartupState(), 0u);
  EXPECT_TRUE(fBoxes.Boxes().empty());
  // The closing MMC command leaves with the data-is-current notice: a few
  // frames more take it to the interface.
  Pump(50);
  // The interface heard the whole pass, in the table's order, through both
  // drivers.
  std::vector<std::string> requests;
  for (const Bytes& m : Heard(unit)) requests.push_back(midimodel_testing::Label(m));
  const std::vector<std::string> pass = {"07 33", "02 30 0", "02 1B 0", "02 1C", "07 26", "02 1D", "02 1F",
                                         "mmc 42 01 03"};
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front(), "identity");
  auto at = requests.begin();
  for (const std::string& r : pass) {
    at = std::find(at, requests.end(), r);
    EXPECT_NE(at, requests.end()) << r;
  }
  // The data image holds what the interface keeps.
  const Bytes sync = unit->WithProtocol([](MultiportProtocol& p) { return p.Stored(1, 0x02, 0x0F); });
  ASSERT_EQ(sync.size(), fEngine->CurrentRecord().fSync.Length());
  EXPECT_EQ(Bytes(fEngine->CurrentRecord().fSync.Bytes(), fEngine->CurrentRecord().fSync.Bytes() + sync.size()), sync);

  // A routing request arrives byte for byte; the interface's reply comes
  // back as one long message, stored whole.
  unit->WithProtocol([](MultiportProtocol& p) {
    p.ClearReceived();
    return 0;
  });
  const int routingsBefore = fRoutings.fCount;
  const Bytes request = {0xF0, 0x00, 0x00, 0x33, 0x02, 0x1B, 0x02, 0xF7};
  fEngine->SendSysEx(request.data(), request.size());
  ASSERT_TRUE(PumpUntil([&] { return fRoutings.fCount > routingsBefore; }, 1000));
  EXPECT_EQ(Heard(unit), std::vector<Bytes>{request});
  const Bytes routing = unit->WithProtocol([](MultiportProtocol& p) { return p.Stored(1, 0x02, 0x0B, 2); });
  ASSERT_EQ(routing.size(), 11u);
  const MidiMsg& stored = fEngine->CurrentRecord().fRouting2;
  ASSERT_EQ(stored.Length(), routing.size());
  EXPECT_EQ(Bytes(stored.Bytes(), stored.Bytes() + stored.Length()), routing);
  fEngine->Close();
}

// The AV answers on its sync port: its driver's own start-up exchange
// before, then the console's whole pass; its time code read by MMC is the
// time it stands at, its start time, and after play its MTC runs on.
TEST_F(MediatorOnDrivers, TheAvsStartUpRunsOnItsSyncPortAndItsTimeComesBack) {
  auto unit = std::make_shared<UsbMidiUnit>(
      "av", UsbMidiUnit::DescriptorOf(UsbMidiUnit::kProductAv, UsbMidiUnit::ProfileOf(UsbMidiUnit::kProductAv)),
      0x5A524E0000000301ull, UsbMidiUnit::ProfileOf(UsbMidiUnit::kProductAv));
  PlugThroughStart(unit);
  const InterfaceLocation location = midimodel_testing::LocationOf("MCVAV: SYNC/ADAT", kModelChronvaleAV);
  MIDIOUTCAPSA out{};
  ASSERT_EQ(midiOutGetDevCapsA(location.outputDevice, &out, sizeof out), MMSYSERR_NOERROR);
  ASSERT_STREQ(out.szPname, "MCVAV: SYNC/ADAT");
  fEngine = new MIDIMediatorAV(location);
  fEngine->AddDependent(&fRecorder);
  fEngine->Open();
  ASSERT_TRUE(fEngine->IsOpen());
  fEngine->RefreshData();
  ASSERT_TRUE(PumpUntil([&] { return fRecorder.Count("current") > 0; }, 5000))
      << "start-up state " << fEngine->StartupState();
  EXPECT_EQ(fEngine->StartupState(), 0u);
  EXPECT_TRUE(fBoxes.Boxes().empty());
  // The model-3 branch: the pedal curve, the port-2 routing, both bulk
  // dumps.
  EXPECT_EQ(fRecorder.Count("curve 1"), 1u);
  EXPECT_EQ(fRecorder.Count("bulk 0"), 1u);
  fRecorder.Reset();
  const Bytes read = {0xF0, 0x7F, 0x7F, 0x06, 0x42, 0x01, 0x01, 0xF7};
  fEngine->SendSysEx(read.data(), read.size());
  // The answer to the start-up's own MMC read (field 03) may come first.
  auto timecode = [&]() -> const Bytes* {
    for (const Bytes& m : fRecorder.fUnknown)
      if (m.size() > 4 && m[3] == 0x07 && m[4] == 0x01) return &m;
    return nullptr;
  };
  ASSERT_TRUE(PumpUntil([&] { return timecode() != nullptr; }, 1000));
  const Bytes smpte = unit->WithProtocol([](MultiportProtocol& p) { return p.Stored(1, 0x02, 0x0D); });
  ASSERT_EQ(smpte.size(), 22u);
  const Bytes expected = {0xF0, 0x7F, 0x7F, 0x07, 0x01, static_cast<uint8_t>(0x20 | smpte[10]), smpte[11], smpte[12],
                          smpte[13], 0x00, 0xF7};
  EXPECT_EQ(*timecode(), expected);
  // Play: the generator's quarter frames come back on the sync port and
  // give the engine the running time.
  const Bytes play = {0xF0, 0x7F, 0x7F, 0x06, 0x03, 0xF7};
  fEngine->SendSysEx(play.data(), play.size());
  ASSERT_TRUE(PumpUntil([&] { return fRecorder.fTimes.size() >= 3; }, 1000));
  const SYNCCOUNT first = fRecorder.fTimes.front(), last = fRecorder.fTimes.back();
  EXPECT_EQ(first.hours & 0x1F, smpte[10]);  // with the rate in the bits above
  EXPECT_EQ(first.minutes, smpte[11]);
  EXPECT_GT(last.Value(), first.Value());
  fEngine->Close();
}

// A window's destruction takes its interface's whole model at once: the
// SMPTE engine's write that clears its flag in the global parameters is
// the last the port sends, and the port closes right after it. Through
// zarnusb64 and ZarnMidi64 the write still reaches the interface whole:
// the last stream's close lets the queued bytes go to the device, and the
// USB write pipe lets its writes in flight complete before it goes.
TEST_F(MediatorOnDrivers, TheSmpteEnginesClearingWriteReachesTheInterfaceWhenTheModelGoesAtOnce) {
  auto unit = Plug(UsbMidiUnit::kProductXt);
  auto global = [&] { return unit->WithProtocol([](MultiportProtocol& p) { return p.Stored(0, 0x02, 0x0C); }); };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    auto* av = new MidiInterfaceAV(midimodel_testing::LocationOf("MFRXT: Sync In - Out All", kModelFerrowXT));
    MIDIMediatorAV* engine = av->GetMediator();
    engine->AddReference();
    engine->AddDependent(&fRecorder);
    engine->Open();
    ASSERT_TRUE(engine->IsOpen());
    fRecorder.Reset();
    engine->RefreshData();
    ASSERT_TRUE(PumpUntil([&] { return fRecorder.Count("current") > 0; }, 5000))
        << "start-up state " << engine->StartupState();
    Pump(50);
    ASSERT_EQ(global().size(), 18u);
    ASSERT_EQ(global()[14] & SMPTEEngineAV::kEnginePresentFlag, SMPTEEngineAV::kEnginePresentFlag);
    unit->WithProtocol([](MultiportProtocol& p) {
      p.ClearReceived();
      return 0;
    });
    engine->RemoveDependent(&fRecorder);
    fRecorder.RemoveProvider(engine);
    // The close waits in the drivers on the machine clock: meanwhile a
    // thread of the test moves the clock and the bus while a timed wait
    // stands.
    {
      std::atomic<bool> done{false};
      std::thread mover([&] {
        while (!done) {
          if (platform::Clock::NextDeadline() != platform::kNever)
            Tick(1);
          else
            std::this_thread::yield();
        }
      });
      av->Release();
      engine->Release();
      done = true;
      mover.join();
    }
    Pump(20);
    const Bytes stored = global();
    ASSERT_EQ(stored.size(), 18u);
    EXPECT_EQ(stored[14] & SMPTEEngineAV::kEnginePresentFlag, 0) << "the clearing write did not reach the interface";
    const std::vector<Bytes> heard = Heard(unit);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), stored);
  }
}

}  // namespace
