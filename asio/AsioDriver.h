// The PCI card's stream driver: one object per host, signed in to the card
// driver as a client. Each buffer period of the card reaches it on the PCI
// API session's notification thread: it copies the card's inputs into the
// host's half, calls the host's buffer switch, and when the host's outputs
// are ready adds them into the card buffer and acknowledges the period.
// Changes that need the card's engine stopped (another rate multiple,
// settings accepted in the console) wait until the host releases it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "asio/BufferRecord.h"
#include "clientapi/sl/ZARN_Exception.h"
#include "platform/asio/asio.h"

namespace zarnasio {

// {35E63F41-C4BD-11D1-85B2-00104B2EDC4D}
inline constexpr CLSID kDriverClassID = {0x35E63F41, 0xC4BD, 0x11D1, {0x85, 0xB2, 0x00, 0x10, 0x4B, 0x2E, 0xDC, 0x4D}};
inline constexpr char kDriverName[] = "ZARN PCI ASIO Driver";

// The card driver's settings blob as it stood at one moment.
struct SettingsSnapshot {
  uint32_t size = 0;
  std::unique_ptr<uint8_t[]> bytes;
};

struct ClockSourceEntry {
  int32_t index;
  char name[32];
};

class AsioDriver;

// A failure the driver's own checks raise: its result as it stands.
struct AsioFailure {
  ASIOError code;
};

struct ClientSignIn {
  std::atomic<uint8_t> signedIn{0};
  AsioDriver* owner = nullptr;
  std::atomic<int32_t>* countdown = nullptr;
  uint32_t clientId = 0;
};

class AsioDriver final : public IASIO {
 public:
  AsioDriver();
  AsioDriver(const AsioDriver&) = delete;
  AsioDriver& operator=(const AsioDriver&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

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

  // The console's handshake (owner window, optional text): the console's
  // result code, or 5 when the launcher failed.
  static int32_t LaunchConsole(void* owner, const char* text);
  // The host program's version check: false for the hosts the driver
  // cannot serve.
  static bool CheckHostVersion();
  // The card driver's error code as a stream driver result.
  static ASIOError MapDriverError(int32_t code);
  // The monitor gain and pan bytes for a host's gain and pan.
  static void MonitorBytes(int32_t gain, int32_t pan, uint8_t* gainByte, uint8_t* panByte);

  // The notification targets (the session's notification thread).
  static void OnBufferNotification(uint64_t context, const void* timing, uint64_t inputBase, uint64_t outputBase);
  static void OnDriverEvent(uint64_t context, uint32_t code, uint32_t value, uint32_t third);

  // What tests of the buffer step read.
  double EstimatedRate() const { return fEstimatedRate; }
  bool ClockTrusted() const { return fClockTrusted; }
  bool TimeCodeValid() const { return fTimeCodeValid; }
  uint64_t SamplePosition() const { return fSamplePosition; }
  const ASIOTime& TimeRecord() const { return fTime; }
  bool Offline() const { return fOffline; }
  // The measurement step as the buffer step runs it.
  void EstimateSampleRate();
  // The buffer step's fields a test sets to drive the measurement.
  void SetMeasurementState(uint32_t periodTime, uint64_t samplePosition, uint32_t multiple, bool consoleOpen) {
    fPeriodTime = periodTime;
    fSamplePosition = samplePosition;
    fRateMultiple = multiple;
    fConsoleOpen = consoleOpen;
  }
  void SetEstimate(double estimated, double lastMeasured) {
    fEstimatedRate = estimated;
    fLastMeasuredRate = lastMeasured;
  }

  // One buffer step with the given card addresses (the buffer
  // notification's, under the driver lock).
  void ProcessBuffer(const void* timing, const uint32_t* inputBase, uint32_t* outputBase);
  // For the buffer step's benchmark, without a card: records for the first
  // `channels` inputs and outputs of a card with that many enabled, as
  // createBuffers makes them, the callbacks set, started and running.
  void PrepareStream(uint32_t channels, uint32_t frames, bool packed, const ASIOCallbacks& callbacks);

 private:
  ~AsioDriver();

  // Each slot's body: its own failures as they stand, a card driver error
  // mapped, anything else not present.
  template <class Body>
  ASIOError Guarded(bool needsSignIn, Body body) {
    try {
      if (needsSignIn && !fSignIn.signedIn.load()) return ASE_NotPresent;
      return body();
    } catch (const AsioFailure& failure) {
      return failure.code;
    } catch (const zarn::ZARN_Exception& error) {
      return MapDriverError(error.code);
    } catch (...) {
      return ASE_NotPresent;
    }
  }
  void Destroy();
  void StartStreaming();
  void StopStreaming();
  void RecheckClock();
  bool IsClockTrusted();
  uint32_t BufferFrames();
  std::vector<ClockSourceEntry> BuildClockSourceList();
  int32_t CurrentClockSourceIndex();
  bool TakeSnapshot(SettingsSnapshot* snapshot);
  void ApplySnapshot(const SettingsSnapshot& snapshot);
  void SetMonitorFromHost(const BufferRecord& input, const BufferRecord& output, bool on, uint8_t gain, uint8_t pan);
  int32_t HostMessage(int32_t selector, int32_t value);
  void FreeBuffers();
  static void ShowOfflineWarning();
  static void ShowConsoleResult(void* owner, int32_t code);

  std::atomic<ULONG> fRefs{0};
  void* fHostWindow = nullptr;
  ClientSignIn fSignIn;
  std::atomic<bool> fCallbacksSet{false};
  ASIOCallbacks fCallbacks{};
  std::vector<std::unique_ptr<BufferRecord>> fInputs;
  std::vector<std::unique_ptr<BufferRecord>> fOutputs;
  std::recursive_mutex fLock;
  // Written by the host's threads and read by the notification thread (and
  // the other way round): each one word, read and written whole.
  std::atomic<bool> fRunning{false};
  std::atomic<bool> fStarted{false};
  std::atomic<uint64_t> fSamplePosition{0};
  std::atomic<uint32_t> fPeriodTime{0};
  uint32_t fBufferFrames = 0;
  int32_t fBufferIndex = 0;
  std::atomic<uint32_t*> fOutputBase{nullptr};
  std::unique_ptr<SettingsSnapshot> fSavedSettings;
  bool fOffline = false;
  uint32_t fRateMultiple = 1;
  double fPendingRate = 0;
  bool fTimeCodeRead = false;
  ASIOTime fTime{};
  bool fTimeCodeValid = false;
  bool fHostTakesTimeInfo = false;
  double fReportedRate = 0;
  std::atomic<uint64_t> fTimeCodeValidFrom{0};
  bool fClockTrusted = true;
  double fLastMeasuredRate = 0;
  double fEstimatedRate = 0;
  uint64_t fWindowStartTime = 0;
  uint64_t fWindowStartPosition = 0;
  bool fStartedOnce = false;
  std::atomic<int32_t> fCountdown{0};
  bool fConsoleOpen = false;
  bool fMonitorTakeover = false;
  int32_t fDoubledInputLatency = 0;
  int32_t fConsoleGuard = 0;
};

// The module's count of live driver objects, class factories and server
// locks: the module may be unloaded only while it is 0.
std::atomic<int32_t>& ModuleObjectCount();

}  // namespace zarnasio
