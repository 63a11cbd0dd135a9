// What the MIDI console's fuzz targets share: the console's application on
// the manual clock with its message boxes answered, the model's message
// loop stepping that clock, the simulated interfaces and synchroniser on
// their virtual ports (made once for the program), and a byte stream in
// memory for the setup files.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/app/Application.h"
#include "hardware/midiinterface/MultiportInterface.h"
#include "hardware/synchroniser/Synchroniser.h"
#include "midiconsole/model/CStream.h"
#include "midiconsole/model/MIDIMediatorAV.h"
#include "midiconsole/model/MidiPort.h"
#include "platform/ui/messages.h"
#include "platform/ui/testing/ScriptedDialogs.h"
#include "platform/win32/clock.h"
#include "platform/winmm/mmsystem.h"
#include "platform/winmm/virtual_ports.h"

namespace fuzz {

using Bytes = std::vector<uint8_t>;

// Lets the ports deliver, moves the clock on and dispatches what is due.
inline void MidiStep(int64_t ms = 10) {
  platform::winmm::WaitForDelivery();
  platform::Clock::AdvanceMs(ms);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  platform::winmm::WaitForDelivery();
}

// The location of the unit whose ports carry `name`.
inline InterfaceLocation MidiLocationOf(const std::string& name, uint32_t model) {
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

class MidiWorld {
 public:
  class App : public Orvanta::Application {
   public:
    App() : Application(StartRecord{}) {}
  };

  MidiWorld() {
    platform::Clock::SetManual(true);
    fApp = std::make_unique<App>();
    fBoxes = std::make_unique<platform::ui::testing::ScriptedMessageBoxes>();
    MIDIMediatorAV::SetMessageLoop([](unsigned ms) {
      for (unsigned t = 0; t < ms; t += 10) MidiStep(10);
    });
    for (uint32_t model : {kModelChronvaleAV, kModelFerrowXT, kModelMicroFerrow}) {
      hardware::midiinterface::MultiportIdentity identity;
      identity.model = model;
      fInterfaces.push_back(std::make_unique<hardware::midiinterface::MultiportInterface>(identity));
    }
    fSynchroniser = std::make_unique<hardware::synchroniser::Synchroniser>();
  }

  static MidiWorld& Get() {
    static MidiWorld world;
    return world;
  }

  // 0 the AV, 1 the XT, 2 the Micro.
  hardware::midiinterface::MultiportInterface& Interface(int i) { return *fInterfaces[static_cast<size_t>(i)]; }
  hardware::synchroniser::Synchroniser& Synchroniser() { return *fSynchroniser; }
  size_t MessageBoxes() const { return fBoxes->Boxes().size(); }
  const platform::ui::testing::ScriptedMessageBoxes& Boxes() const { return *fBoxes; }

 private:
  std::unique_ptr<App> fApp;
  std::unique_ptr<platform::ui::testing::ScriptedMessageBoxes> fBoxes;
  std::vector<std::unique_ptr<hardware::midiinterface::MultiportInterface>> fInterfaces;
  std::unique_ptr<hardware::synchroniser::Synchroniser> fSynchroniser;
};

// A setup file in memory: what is written replaces the bytes when the
// stream closes, as a file's save does.
class MemoryStream : public CStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(Bytes bytes) : fBytes(std::move(bytes)) {}
  void Open(uint32_t mode) override {
    CStream::Open(mode);
    fAt = 0;
    fWritten.clear();
    fWrote = false;
  }
  void Close() override {
    if (fWrote) fBytes = fWritten;
    fWrote = false;
    fMode = 0;
  }
  bool AtEnd() override { return fAt >= fBytes.size(); }
  size_t Position() override { return fAt; }
  size_t Length() override { return fBytes.size(); }
  void Seek(size_t position) override { fAt = position; }
  void Write(const uint8_t* bytes, size_t count) override {
    fWritten.insert(fWritten.end(), bytes, bytes + count);
    fWrote = true;
  }
  size_t Read(uint8_t* buffer, size_t count) override {
    const size_t n = fAt < fBytes.size() ? std::min(count, fBytes.size() - fAt) : 0;
    if (n) std::memcpy(buffer, fBytes.data() + fAt, n);
    fAt += n;
    return n;
  }
  const Bytes& Contents() const { return fBytes; }

 private:
  Bytes fBytes;
  Bytes fWritten;
  size_t fAt = 0;
  bool fWrote = false;
};

}  // namespace fuzz
