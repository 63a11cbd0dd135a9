// The PCI video device's stream driver: one object per host, on the video
// library's audio connection of the first PCI video card. The connection
// owns the device's audio block (inputs, then outputs, two halves of a
// period each) and tells the driver of every completed half on its buffer
// thread. The host reads its inputs in the block directly; it writes its
// outputs into a double buffer of the driver's, which outputReady moves
// into the block, straight or, while the video library lines the audio up
// with its video (A/V sync), through a delay line per output.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "asio/kit/KitUnknown.h"
#include "platform/asio/asio.h"
#include "platform/win32/sync.h"
#include "video/lib/pci/PCIVideoAudioClient.h"

class AVSyncDelayLine;

namespace zarnasio {

// {31E1525E-34AE-4C91-8B29-3BC74A1E681D}
inline constexpr CLSID kPCIVideoClassID = {0x31E1525E, 0x34AE, 0x4C91, {0x8B, 0x29, 0x3B, 0xC7, 0x4A, 0x1E, 0x68, 0x1D}};
// {C047CCC9-F25F-4E7E-A3F5-46B461922FBB}
inline constexpr IID kASIOExtensionsID = {0xC047CCC9, 0xF25F, 0x4E7E, {0xA3, 0xF5, 0x46, 0xB4, 0x61, 0x92, 0x2F, 0xBB}};
inline constexpr char kPCIVideoObjectName[] = "PCIVideoASIO";
inline constexpr char kPCIVideoDriverName[] = "ZARN PCI Video ASIO";
// The video library finds the driver's A/V sync exports by this file name.
inline constexpr char16_t kPCIVideoModulePath[] = u"C:\\Program Files\\ZARN\\Video\\ZARNPCIVideoASIO.drv";
inline constexpr char16_t kPCIVideoListName[] = u"ZARN PCI Video ASIO";
// The host's answer to the time-info question that asks for system times
// in performance-counter ticks: "ZARN", first letter most significant.
inline constexpr int32_t kExtendedTimeAnswer = ('Z' << 24) | ('A' << 16) | ('R' << 8) | 'N';

}  // namespace zarnasio

namespace ZARNAsio {

// The driver's own interface next to the stream interface.
struct ASIOExtensions : IUnknown {
  // The card's input-to-output mix: gains[i + inputs x j] from input i to
  // output j, at most 16 by 16.
  virtual ASIOError SetMixMatrix(int32_t inputs, int32_t outputs, const float* gains) = 0;
  virtual int32_t Reserved() = 0;

 protected:
  ~ASIOExtensions() = default;
};

}  // namespace ZARNAsio

namespace zarnasio {

class PCIVideoASIO final : public IASIO,
                           public ZARNAsio::ASIOExtensions,
                           public zarnkit::KitUnknown,
                           public PCIVideoAudioClient::Client {
 public:
  static constexpr int32_t kMaxChannels = 16;
  // The A/V sync modes.
  enum AVSyncMode : uint32_t { kAVSyncOff = 0, kAVSyncEnabled = 1, kAVSyncStarted = 2, kAVSyncDelaying = 3 };

  // One output's path to the card.
  struct OutputDelayRecord {
    // 2 x buffer frames samples, zeroed; null until the host asks for the output.
    std::unique_ptr<int32_t[]> doubleBuffer;
    // The output's area in the connection's block.
    int32_t* cardOutput = nullptr;
    // Only while A/V sync is on.
    std::unique_ptr<AVSyncDelayLine> delayLine;

    OutputDelayRecord();
    ~OutputDelayRecord();
    OutputDelayRecord(OutputDelayRecord&&) noexcept;
    OutputDelayRecord& operator=(OutputDelayRecord&&) noexcept;
  };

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

  ASIOError SetMixMatrix(int32_t inputs, int32_t outputs, const float* gains) override;
  int32_t Reserved() override { return 0; }

  // The connection's callbacks: a property notification (notification
  // thread) and a completed half (buffer thread).
  void Notify(const PCIVideoUserClientNotificationMessage* message, uint32_t size) override;
  void BufferReady(PCIVideoAudioClient* client, const PCIAudioPositionRecord* record) override;
  void OnServiceNotification(const void* record, uint32_t size);
  void OnBuffer(const PCIAudioPositionRecord& record);

  // What the A/V sync exports do to the live driver.
  void EnableAVSyncDelay(bool on);
  void PrepareAVSyncDelay(int32_t buffers);
  void StartAVSyncDelay(uint32_t time, uint32_t frames);
  void MuteCallbacks(bool mute);
  void OverrideSampleRate(int32_t rate);
  // What tests read.
  PCIVideoAudioClient* AudioClient() const { return fClient.get(); }
  uint32_t BufferFrames() const { return fBufferFrames; }
  uint32_t AVSyncState() const { return fAVSyncMode; }
  int64_t AVSyncDelayCount() const { return fDelayCount; }
  uint32_t AVSyncTarget() const { return fTargetTime; }
  bool Muted() const { return fMuted; }
  const std::vector<OutputDelayRecord>& Outputs() const { return fOutputRecords; }
  const ASIOTime& TimeRecord() const { return fTime; }
  uint8_t* AudioBlock() const { return fBlock; }

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

 private:
  explicit PCIVideoASIO(IUnknown* outer);
  ~PCIVideoASIO() override;

  // One period of counting towards the A/V sync target (under the lock).
  void CountAVSyncDelay(uint32_t clockTime);
  // A message to the host, only while its callbacks are set (under the lock).
  int32_t HostMessage(int32_t selector, int32_t value);

  std::unique_ptr<PCIVideoAudioClient> fClient;
  void* fHostWindow = nullptr;
  uint64_t fSamplePosition = 0;
  uint32_t fPeriodTime = 0;
  CRITICAL_SECTION fLock;
  uint32_t fBufferFrames = 1;
  uint32_t fExtraInputLatency = 0;
  uint32_t fExtraOutputLatency = 0;
  int32_t fInputs = 1;
  int32_t fOutputs = 1;
  uint32_t fInputActive[kMaxChannels] = {};
  uint32_t fOutputActive[kMaxChannels] = {};
  ASIOCallbacks* fCallbacks = nullptr;
  ASIOTime fTime{};
  char fErrorText[128] = {};
  bool fHostTakesTimeInfo = false;
  bool fExtendedTime = false;
  bool fStarted = false;
  uint32_t fCurrentHalf = 0;
  uint32_t fAVSyncMode = kAVSyncOff;
  uint32_t fTargetTime = 0;
  int64_t fDelayCount = 0;
  bool fMuted = false;
  std::vector<OutputDelayRecord> fOutputRecords;
  uint8_t* fBlock = nullptr;
};

}  // namespace zarnasio
