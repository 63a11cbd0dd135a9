// Parents for the wave drivers' tests. FakeCardParent loads a small driver
// with the PCI card driver's control device ("\DosDevices\ZARNSL"): its
// gateway opens kernel sessions, answers the version check with a value the
// test sets, records every numbered operation with the level it was called
// at and answers from a table. InterfaceParent is the interface driver's
// shell with its recording switch, answering the channel counts, period
// length and rate a test gives it. Both forget the wave driver's kernel
// clients and sessions when they go.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/interface/testing/InterfaceDriverMachine.h"
#include "drivers/wave/client/KernelClient.h"
#include "platform/wdm/Machine.h"

namespace wave_test {

struct CardCall {
  uint32_t selector;
  KIRQL irql;
  std::vector<uint32_t> args;  // the 32-bit words after the StatusBlock address
};

class FakeCardParent {
 public:
  FakeCardParent();
  ~FakeCardParent();
  void SetAnswer(uint32_t selector, uint32_t result) {
    std::lock_guard<std::mutex> hold(fLock);
    fAnswers[selector] = result;
  }
  void SetVersionAnswer(uint32_t answer) { fVersionAnswer = answer; }
  // The answer of `selector` when its first argument is `arg` (before the
  // plain answer).
  void SetAnswerFor(uint32_t selector, uint32_t arg, uint32_t result) {
    std::lock_guard<std::mutex> hold(fLock);
    fAnswersFor[{selector, arg}] = result;
  }
  // SetSampleRate (23) changes the rate GetSampleRate (21) answers.
  void SetRateFollows(bool follows) { fRateFollows = follows; }
  // The operation writes `code` into its caller's StatusBlock.
  void SetError(uint32_t selector, uint32_t code) {
    std::lock_guard<std::mutex> hold(fLock);
    fErrors[selector] = code;
  }
  // GetCardModelName (4) writes `name`; GetInputChannelName (63) and
  // GetOutputChannelName (77) of `channel` write `name` (cut to the
  // caller's buffer).
  void SetModelName(const std::u16string& name) { SetText(4, 0, name); }
  void SetChannelName(uint32_t selector, uint32_t channel, const std::u16string& name) {
    SetText(selector, channel, name);
  }
  std::vector<CardCall> Calls();
  std::vector<uint32_t> Selectors();
  int Opens() const { return fOpens; }
  int Closes() const { return fCloses; }
  // The buffer target of the last SetClientBufferTarget.
  ClientTarget BufferTarget() const { return fTarget; }
  static FakeCardParent* Current();
  platform::wdm::Machine& Machine() { return *fMachine; }

  uint32_t Gateway(uint64_t block, uint32_t type, uint32_t selector, uint64_t argument);

 private:
  void SetText(uint32_t selector, uint32_t arg, const std::u16string& text) {
    std::lock_guard<std::mutex> hold(fLock);
    fTexts[{selector, arg}] = text;
  }

  std::unique_ptr<platform::wdm::Machine> fMachine;
  std::mutex fLock;
  std::map<uint32_t, uint32_t> fAnswers;
  std::map<uint32_t, uint32_t> fErrors;
  std::map<std::pair<uint32_t, uint32_t>, std::u16string> fTexts;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> fAnswersFor;
  bool fRateFollows = false;
  std::vector<CardCall> fCalls;
  uint32_t fVersionAnswer = 0;
  int fOpens = 0;
  int fCloses = 0;
  ClientTarget fTarget{};
  uint32_t fNextId = 0x8000;
};

// The interface driver's shell; operations answer from a table.
class InterfaceParent {
 public:
  InterfaceParent();
  ~InterfaceParent();
  void SetAnswer(uint32_t selector, uint32_t result);
  std::vector<uint32_t> Selectors();
  interface_testing::InterfaceDriverMachine& Machine() { return *fMachine; }
  // The last buffer target the wave session set.
  ClientTarget BufferTarget();

 private:
  std::unique_ptr<interface_testing::InterfaceDriverMachine> fMachine;
  std::mutex fLock;
  std::map<uint32_t, uint32_t> fAnswers;
  ClientTarget fTarget{};
};

// The device-interface classes the wave driver registers its filters under,
// and the registry folder that lists each class's interfaces.
inline const std::u16string kDeviceClasses =
    u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\DeviceClasses\\";
inline const std::u16string kRenderClass = u"{65E8773E-8F56-11D0-A3B9-00A0C9223196}";
inline const std::u16string kCaptureClass = u"{65E8773D-8F56-11D0-A3B9-00A0C9223196}";
inline const std::u16string kAudioClass = u"{6994AD04-93EF-11D0-A3CC-00A0C9223196}";
inline const std::u16string kRealtimeClass = u"{EB115FFC-10C8-4964-831D-6DCB02E6F23F}";

// A registry value as text, "<missing>" when it is not there.
std::u16string RegistryText(const std::u16string& key, const std::u16string& value);

// Resets the driver-wide client state of both dispatchers.
void ForgetKernelClients();

// Sets the interface driver's rate and saves it as its preference, until
// it holds across the settling that follows (the driver loads its stored
// preferences again when arrivals settle, and one that settles between
// the set and the save brings the stored rate back). False when it never
// held.
bool HoldInterfaceRate(uint32_t rate);

// Stores the wave driver's WAVE_FLAGS under its service key.
void SetWaveFlags(uint32_t flags);

// Adds a unit to the interface driver's host (the audio-device creator
// installed makes its device) and settles until the first test unit is
// connected. False when it is not within 10 real seconds.
bool AddConnectedInterface(uint64_t uniqueId);

// A parent block laid out as the interface driver's: `subBlocks` rows of
// (outputs + inputs) channels of 16 samples.
struct InterfaceBlock {
  InterfaceBlock(uint32_t inputs, uint32_t outputs, uint32_t subBlocks);
  int32_t& Output(uint32_t channel, uint32_t subBlock, uint32_t frame);
  int32_t& Input(uint32_t channel, uint32_t subBlock, uint32_t frame);
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(words.data()); }
  uint32_t inputs, outputs, subBlocks;
  std::vector<int32_t> words;
};

}  // namespace wave_test
