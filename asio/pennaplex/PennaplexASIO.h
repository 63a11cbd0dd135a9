// The USB interface family's stream driver: one object per host, on a
// connection to the family's audio service. The service host is the
// streaming engine: the driver registers one shared block of double
// buffers and an event with it, the service host moves the samples and
// sets the event once per period, and the connection's buffer thread calls
// the host's buffer switch. There is no acknowledgement and no copying:
// the host reads its inputs and writes its outputs in the shared block.
#pragma once

#include <cstdint>
#include <memory>

#include "asio/kit/KitUnknown.h"
#include "mixer/Source/Device/usb/ServicePnPListener.h"
#include "platform/asio/asio.h"
#include "platform/win32/sync.h"

class PennaplexAudioUserClient;

namespace zarnasio {

// {EFEDBA18-60E3-4C87-9004-972D8B4E8366}
inline constexpr CLSID kPennaplexClassID = {0xEFEDBA18, 0x60E3, 0x4C87, {0x90, 0x04, 0x97, 0x2D, 0x8B, 0x4E, 0x83, 0x66}};
inline constexpr char kPennaplexObjectName[] = "ZARNPennaplexASIO";
inline constexpr char kPennaplexDriverName[] = "ZARN Pennaplex ASIO";
inline constexpr char16_t kPennaplexModulePath[] = u"C:\\Program Files\\ZARN\\ASIO\\ZARNPennaplexASIO.dll";
inline constexpr char16_t kPennaplexListName[] = u"ZARN Pennaplex ASIO";
inline constexpr char16_t kMixerConsolePath[] = u"\\ZARN\\Audio\\Quorla FX.exe";
inline constexpr char16_t kMixerConsoleMessageName[] = u"Zarn_RunQuorlaFXFromPXASIO";

class PennaplexASIO final : public IASIO, public zarnkit::KitUnknown, public ServicePnPListener {
 public:
  static constexpr uint32_t kModelFirst = 50;
  static constexpr uint32_t kModelSecond = 73;
  static constexpr int32_t kMaxInputs = 6;
  static constexpr int32_t kMaxOutputs = 8;

  // The class table's creation function: the object's own unknown, or
  // null when out of memory.
  static IUnknown* Create(IUnknown* outer);

  ZARN_KIT_FORWARD_UNKNOWN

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

  // A period of the connection's buffer thread: only the driver's own
  // connection reaches the host.
  static void OnBuffer(PennaplexAudioUserClient* connection, void* driver, uint32_t index);
  // The connection's notifications (the service host's notification
  // thread): 0 reset, 1 rate changed to value, 2 latencies changed.
  static void OnServiceNotification(void* driver, uint32_t kind, uint32_t value);
  // The service list changed: the host is asked for a reset.
  void OnServiceCountChanged(uint32_t count) override;

  // What tests read.
  PennaplexAudioUserClient* Connection() const { return fConnection.get(); }
  uint32_t Model() const { return fModel; }
  const ASIOTime& TimeRecord() const { return fTime; }

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

 private:
  explicit PennaplexASIO(IUnknown* outer);
  ~PennaplexASIO() override;

  void Buffer(uint32_t index);
  void ServiceNotification(uint32_t kind, uint32_t value);
  // A message to the host, only while its callbacks are set.
  int32_t HostMessage(int32_t selector, int32_t value);
  // Property 6, 48000 when it cannot be read.
  uint32_t ServiceRate() const;

  std::unique_ptr<PennaplexAudioUserClient> fConnection;
  uint32_t fModel = kModelFirst;
  void* fHostWindow = nullptr;
  uint64_t fSamplePosition = 0;
  uint32_t fPeriodTime = 0;
  CRITICAL_SECTION fLock;
  uint32_t fMinimumFrames = 96;
  uint32_t fBufferMultiple = 2;
  uint32_t fBufferFrames = 192;
  int32_t fInputs = 4;
  int32_t fOutputs = 2;
  uint32_t fInputActive[kMaxInputs] = {};
  uint32_t fOutputActive[kMaxOutputs] = {};
  ASIOCallbacks* fCallbacks = nullptr;
  ASIOTime fTime{};
  char fErrorText[128] = {};
  bool fHostTakesTimeInfo = false;
  bool fStarted = false;
};

}  // namespace zarnasio
