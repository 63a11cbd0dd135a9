// The Quiven4 units' audio driver object as the Avid host's machine offers
// it: the stream interface with its driver extension, and the audio
// control interface (banks present and enabled, the phones assignment,
// option lists and version texts). The real object belongs to the unit's
// own driver package, not to this one, so it stands beside the Avid tests
// that meet it rather than in the host's harness: they register this one
// for its class in process.
//
// It streams the unit's audio through the interface driver on the machine,
// as a client of that driver's numbered API: each buffer switch the driver
// posts names the half of its shared block the unit's inputs just filled
// and the half whose outputs the unit plays next. The host's ASIO halves
// are copied out of the one and into the other around the host's buffer
// switch. The unit's banks are the driver's (the banks its channels lie
// in); the object presents two of them, chosen through the control
// interface, as 16 channels a direction, eight a bank.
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
  static constexpr int32_t kChannelsPerBank = 8;
  static constexpr int32_t kMaxChannels = 16;  // each direction: two banks
  // The interface driver's model code of the unit's audio side.
  static constexpr uint32_t kQuiven4ModelCode = 11;

  Quiven4AudioDriver();
  ~Quiven4AudioDriver();
  Quiven4AudioDriver(const Quiven4AudioDriver&) = delete;
  Quiven4AudioDriver& operator=(const Quiven4AudioDriver&) = delete;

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

  // Quiven4AudioControl. Bank types are 0 analog, 1 AES/EBU, 2 ADAT, 3 SDI;
  // directions 1 input, 0 output. A bank is present when the unit's
  // stream carries it.
  LONG STDMETHODCALLTYPE IsBankEnabled(uint32_t bankType, uint32_t direction, uint8_t* enabled) override;
  LONG STDMETHODCALLTYPE SetEnabledBanks(uint32_t inputTypes, uint32_t outputTypes) override;
  LONG STDMETHODCALLTYPE GetPhonesAssign(uint32_t* value) override;
  LONG STDMETHODCALLTYPE SetPhonesAssign(uint32_t value) override;
  LONG STDMETHODCALLTYPE GetOptionItemName(uint32_t option, uint32_t index, WCHAR* name, uint32_t capacity) override;
  LONG STDMETHODCALLTYPE GetOptionValue(uint32_t option, uint32_t* index) override;
  LONG STDMETHODCALLTYPE SetOptionValue(uint32_t option, uint32_t index) override;
  LONG STDMETHODCALLTYPE SetListener(ZARNAsio::Quiven4AudioAPI::Listener* listener) override;
  LONG STDMETHODCALLTYPE GetVersionString(uint32_t kind, WCHAR* text, uint32_t capacity) override;

  // What tests read.
  // The banks enabled for the host, as bank-type bits, by direction.
  uint32_t EnabledBanks(uint32_t direction) const;
  bool IsRunning() const;
  // Buffer switches handed to the host since the last start, and those of
  // the interface driver's periods that never reached the object (its
  // period positions jumped).
  uint64_t Switches() const;
  uint64_t LostPeriods() const;
  uint32_t RefCount() const { return fRefs; }

 private:
  struct Record {
    bool input;
    int32_t channel;
    int32_t blockChannel;  // the interface driver's channel index, or -1
    std::vector<int32_t> halves[2];
  };
  // The unit's channels as the interface driver lists them: bank and
  // index within it, by direction (0 output, 1 input), and the totals of
  // the driver's shared block.
  struct UnitLayout {
    bool found = false;
    std::vector<uint32_t> bank[2], index[2];
    uint32_t totals[2] = {0, 0};
  };
  static UnitLayout ReadUnitLayout();
  // The layout read at the last init or start (`fresh`: read it now).
  UnitLayout Layout(bool fresh);
  static uint32_t PresentBanks(const UnitLayout& layout, uint32_t direction);
  // The driver channel that carries ASIO channel `channel` of a direction
  // under the enabled banks, or -1.
  static int32_t BlockChannel(const UnitLayout& layout, uint32_t enabled, uint32_t direction, int32_t channel);
  static uint32_t ChannelsOf(uint32_t enabled);
  static void OnBufferSwitch(uint64_t context, const void* stamp, uint64_t current, uint64_t other);
  void HandleBufferSwitch(uint64_t run, const void* stamp, uint64_t current, uint64_t other);
  void StopStreaming();
  // Switches of the run reach no object any more; the interface driver's
  // client (0: none) lets its buffers and audio go and leaves.
  static void EndRun(uint64_t run, uint32_t client);
  void Notify();

  std::atomic<uint32_t> fRefs{0};
  mutable std::mutex fLock;
  uint32_t fEnabled[2] = {0x1, 0x1};  // by direction
  uint32_t fPhones = 1;
  uint32_t fOptions[4] = {0, 0, 0, 0};
  bool fRunning = false;
  int32_t fBufferFrames = 0;
  int32_t fHalf = 0;
  bool fHalfWritten = false;
  std::vector<Record> fRecords;
  ASIOCallbacks* fCallbacks = nullptr;
  bool fTimeInfo = false;
  // The interface driver's side of a run: its client, the run's token
  // (what its switches carry), the block's row width in words and the
  // outputs before the inputs in a row.
  uint32_t fClient = 0;
  uint64_t fRun = 0;
  uint32_t fRowWords = 0;
  uint32_t fOutputTotal = 0;
  uint64_t fLastStamp = 0;
  int64_t fPosition = 0;
  uint64_t fSystemTime = 0;
  double fRate = 0;
  uint64_t fSwitches = 0;
  uint64_t fLost = 0;
  UnitLayout fLayout;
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
