// The Quiven4 units' audio driver object as the Avid host's machine offers
// it: the stream interface with its driver extension, and the audio
// control interface (banks present and enabled, the phones assignment,
// option lists and version texts). The real object belongs to the unit's
// own driver package; the harness registers this one for its class in
// process. Its buffer halves run when the harness says, each at a sample
// position and counter time: inputs carry a known pattern per channel,
// and what the host wrote to the outputs is kept per channel.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "asio/pcivideo/PCIVideoASIO.h"
#include "platform/asio/asio.h"
#include "videoconsole/audio/Quiven4AudioControl.h"

namespace avidhost {

class Quiven4AudioDriver final : public IASIO, public ZARNAsio::ASIOExtensions, public Quiven4AudioControl {
 public:
  static constexpr int32_t kChannels = 16;  // each direction: two banks of 8
  static constexpr int32_t kFrames = 256;

  Quiven4AudioDriver();
  ~Quiven4AudioDriver();
  Quiven4AudioDriver(const Quiven4AudioDriver&) = delete;
  Quiven4AudioDriver& operator=(const Quiven4AudioDriver&) = delete;

  // The input pattern: distinct per channel and per sample position.
  static int32_t InputSample(int32_t channel, int64_t position);

  // IUnknown (one for all three interfaces).
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IASIO
  ASIOBool init(void* sysHandle) override;
  void getDriverName(char* name) override;
  int32_t getDriverVersion() override;
  void getErrorMessage(char* text) override;
  ASIOError start() override;
  ASIOError stop() override;
  ASIOError getChannels(int32_t* inputs, int32_t* outputs) override;
  ASIOError getLatencies(int32_t* input, int32_t* output) override;
  ASIOError getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred, int32_t* granularity) override;
  ASIOError canSampleRate(ASIOSampleRate rate) override;
  ASIOError getSampleRate(ASIOSampleRate* rate) override;
  ASIOError setSampleRate(ASIOSampleRate rate) override;
  ASIOError getClockSources(ASIOClockSource* clocks, int32_t* count) override;
  ASIOError setClockSource(int32_t reference) override;
  ASIOError getSamplePosition(ASIOSamples* position, ASIOTimeStamp* time) override;
  ASIOError getChannelInfo(ASIOChannelInfo* info) override;
  ASIOError createBuffers(ASIOBufferInfo* infos, int32_t channels, int32_t bufferSize,
                          ASIOCallbacks* callbacks) override;
  ASIOError disposeBuffers() override;
  ASIOError controlPanel() override;
  ASIOError future(int32_t selector, void* params) override;
  ASIOError outputReady() override;

  // ZARNAsio::ASIOExtensions
  ASIOError SetMixMatrix(int32_t inputs, int32_t outputs, const float* gains) override;
  int32_t Reserved() override;

  // Quiven4AudioControl
  LONG STDMETHODCALLTYPE IsBankEnabled(uint32_t bankType, uint32_t direction, uint8_t* enabled) override;
  LONG STDMETHODCALLTYPE SetEnabledBanks(uint32_t inputTypes, uint32_t outputTypes) override;
  LONG STDMETHODCALLTYPE GetPhonesAssign(uint32_t* value) override;
  LONG STDMETHODCALLTYPE SetPhonesAssign(uint32_t value) override;
  LONG STDMETHODCALLTYPE GetOptionItemName(uint32_t option, uint32_t index, WCHAR* name, uint32_t capacity) override;
  LONG STDMETHODCALLTYPE GetOptionValue(uint32_t option, uint32_t* index) override;
  LONG STDMETHODCALLTYPE SetOptionValue(uint32_t option, uint32_t index) override;
  LONG STDMETHODCALLTYPE SetListener(ZARNAsio::Quiven4AudioAPI::Listener* listener) override;
  LONG STDMETHODCALLTYPE GetVersionString(uint32_t kind, WCHAR* text, uint32_t capacity) override;

  // The machine's side.
  // Banks the unit has, as bank-type bits by direction (1 input, 0 output).
  void SetBanksPresent(uint32_t inputTypes, uint32_t outputTypes);
  uint32_t EnabledBanks(uint32_t direction) const;
  bool IsRunning() const;
  // Runs one buffer half at the sample position and counter time; false
  // when the driver is not running.
  bool RunHalf(int64_t position, uint64_t time);
  // What the host played on an output channel, in order.
  std::vector<int32_t> Played(int32_t channel) const;
  uint32_t RefCount() const { return fRefs; }

 private:
  struct Record {
    bool input;
    int32_t channel;
    std::vector<int32_t> halves[2];
  };
  void Notify();

  std::atomic<uint32_t> fRefs{0};
  mutable std::mutex fLock;
  uint32_t fPresent[2] = {0xF, 0xF};  // by direction
  uint32_t fEnabled[2] = {0x1, 0x1};
  uint32_t fPhones = 1;
  uint32_t fOptions[4] = {0, 0, 0, 0};
  double fRate = 48000;
  bool fRunning = false;
  int32_t fBufferFrames = 0;
  int32_t fHalf = 0;
  bool fHalfWritten = false;
  std::vector<Record> fRecords;
  ASIOCallbacks* fCallbacks = nullptr;
  std::vector<int32_t> fPlayed[kChannels];
  std::vector<float> fMatrix;
  ZARNAsio::Quiven4AudioAPI::Listener* fListener = nullptr;
};

// Registers a driver object for the Quiven4 audio class while it lives, on
// a thread that has COM; every creation hands out the same object.
class Quiven4AudioDriverRegistration {
 public:
  Quiven4AudioDriverRegistration();
  ~Quiven4AudioDriverRegistration();
  Quiven4AudioDriverRegistration(const Quiven4AudioDriverRegistration&) = delete;
  Quiven4AudioDriverRegistration& operator=(const Quiven4AudioDriverRegistration&) = delete;
  bool IsRegistered() const { return fCookie != 0; }
  Quiven4AudioDriver& Driver() { return fDriver; }

 private:
  struct Factory final : IClassFactory {
    explicit Factory(Quiven4AudioDriver& d) : driver(d) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
    Quiven4AudioDriver& driver;
  };
  Quiven4AudioDriver fDriver;
  Factory fFactory{fDriver};
  DWORD fCookie = 0;
};

}  // namespace avidhost
