// The base of the driver models whose unit exchanges its mixer state with
// the host as mixer messages (the mk3 generation): messages from the unit
// arrive in status blocks and are queued for the clients, client messages
// go to the unit as block writes; front-panel commands are register writes
// coded with two letters; the unit's meter stream rides one byte per frame
// in the device packets and its analysis samples are collected into two
// rings; the status word drives link supervision and engine resets; the
// configuration register's word-clock-output bit is watched.
//
// Device packets and status blocks arrive in the transport's completion and
// stream contexts, the API operations under the shell's mutex. The rings
// have spin locks of their own; the message queue has none, so every queue
// operation here takes the model's queue lock. fMeterCapture is exchanged
// atomically, since the packet path reads it.
#pragma once

#include <cstdint>

#include "drivers/interface/models/DriverDSP.h"

class ByteFifo;
class MessageQueue;

class Driverfx : public DriverDSP {
 public:
  static constexpr uint32_t kWordClockOutBit = 0x8000000;
  static constexpr uint32_t kRingBytes = 196608;
  static constexpr uint32_t kQueueMessages = 1000;
  static constexpr uint32_t kMaxMessage = 248;
  static constexpr uint32_t kMeterBlockBytes = 192;
  static constexpr uint64_t kMessagePort = 0xFFFF00010000ull;
  static constexpr uint64_t kControlAddress = 0xFFFFF0000B00ull;
  static constexpr uint64_t kStreamFormatAddress = 0xFFFFF0000B10ull;
  static constexpr uint64_t kBlockNotifyHigh = 0xFFFFF0000B38ull;
  static constexpr uint64_t kBlockNotifyLow = 0xFFFFF0000B3Cull;
  // The 32-bit form of the panel command register.
  static constexpr uint64_t kPanelCommandAddress = 0xF0000B30ull;
  static constexpr uint32_t kStreamConditionWord = 0x20000;
  static constexpr uint32_t kSendRetries = 10;
  static constexpr uint32_t kSendRetryMs = 35;
  static constexpr uint32_t kErrorWordsBeforeReset = 40;
  static constexpr uint32_t kErrorResetReason = 621;
  static constexpr uint32_t kLinkResetReason = 123;
  // Panel command codes (two letters in the top 16 bits).
  static constexpr uint32_t kPanelClaimed = 0x53650000;
  static constexpr uint32_t kPanelReleased = 0x53640000;
  static constexpr uint32_t kPanelRefresh = 0x53720000;
  static constexpr uint32_t kPanelEventStrip = 0x53610000;
  static constexpr uint32_t kPanelEventFirst = 0x53660000;
  static constexpr uint32_t kPanelEventSecond = 0x53700000;

  Driverfx(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
           uint32_t busKind);
  ~Driverfx() override;
  void ReleaseModelRequests() override;

  // ---- model hooks ----
  void HandleDevicePacket(const uint8_t* packet) override;
  void ApplyTalkbackListenback(bool, bool) override {}
  void HandleStatusWord(uint32_t word) override;
  void HandleStatusBlock(const uint8_t* bytes, uint32_t length) override;
  NTSTATUS WriteStreamFormat(uint32_t value) override;
  void NotifyStreamCondition(bool flag) override;
  bool IsStreamReady() override { return false; }
  uint32_t GetTransmitLatency() override { return 4; }
  uint32_t ComposeControlQuadlet(uint32_t flags) override;
  NTSTATUS InitializeHardware() override;
  bool HandleStatusFlags(uint32_t) override { return false; }
  void PrepareStart(StatusBlock* status, uint32_t blockCount, const void* layout) override;
  void AfterNotifyAddress(StatusBlock* status) override;
  void OnRateMultiplierChanged(uint32_t multiplier) override = 0;
  // The mix writes of the older units: the mixer travels as messages here.
  void WriteMixerChanges(uint8_t*) override {}
  void WriteMixes(uint8_t*) override {}
  virtual void CaptureMeters(const uint8_t* packet);
  // Whether the status word's bit 24 is a foot pedal.
  virtual bool TracksPedal() { return false; }
  virtual void WritePanelCommand(uint32_t value);
  // A panel position's mixer strip and a panel output index's output pair
  // (255: none); false past the end of the map.
  virtual bool MapPanelStrip(int32_t position, uint32_t* strip, uint32_t extra);
  virtual bool MapPanelChannel(int32_t index, uint32_t* pair);
  virtual void OnStatusBit30() = 0;
  virtual uint32_t GetLinkStateValue() = 0;

  // ---- services ----
  void GetMixerMeters(const uint8_t*, uint8_t*) override {}
  void CommitMixer(uint8_t*) override {}
  uint32_t GetOutputDimGain(uint32_t) override { return 0; }
  void SetTalkbackOutput(uint32_t, uint32_t) override {}
  void SetListenbackOutput(uint32_t, uint32_t) override {}
  void SetPanelOwner(uint32_t owner, uint32_t on, uint32_t second) override;
  void RefreshPanels() override;
  void SendPanelEvent(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override;
  uint32_t GetDeviceFeatureWord() override { return 0; }
  uint32_t GetReturnAssign() override { return 0; }
  uint32_t GetWordClockOut() override { return fWordClockOut != 0; }
  void SetWordClockOut(uint32_t on) override { fWordClockOut = on ? kWordClockOutBit : 0; }
  void OnLayoutChanged() override {}
  uint32_t GetMixerMessageMaxSize() override { return kMaxMessage; }
  void ReadMixerMessage(MixerMessageRecord* record) override;
  void SendMixerMessage(const MixerMessageRecord& record) override;
  void PeekMixerMessage(const PeekRequest& request, MixerMessageRecord* result) override;
  void ReadMeterBlock(MeterQueueBlock* block) override;

  uint32_t GetErrorCount() const { return fErrorCount; }
  bool IsMeterCaptureOn() const { return __atomic_load_n(&fMeterCapture, __ATOMIC_SEQ_CST) == 1; }
  uint32_t GetMeterOffset() const { return fMeterOffset; }
  uint32_t GetStatusByteIndex() const { return fStatusByteIndex; }
  uint32_t GetLinkStateTarget() const { return fLinkStateValue; }
  bool IsMixerListening() const { return fMixerListening != 0; }
  ByteFifo* GetByteRing() const { return fByteRing; }
  ByteFifo* GetMeterRing(bool second) const { return second ? fMeterRingB : fMeterRingA; }
  uint32_t QueuedMessages();

 protected:
  // Meter capture on or off (atomic, the packet path reads it), and the
  // offset of its bytes, set before capture goes on.
  void SetMeterCapture(bool on, uint32_t offset);
  void SetMeterCapture(bool on) { SetMeterCapture(on, fMeterOffset); }
  static NTSTATUS WatchDone(PDEVICE_OBJECT device, void* context, NTSTATUS status);
  // Empties the queue and the three rings.
  void ClearQueues();

  uint32_t fWordClockOut = 0;
  AsyncRequest* fControlRequest = nullptr;
  AsyncRequest* fConfigWatchRequest = nullptr;
  volatile LONG fMeterCapture = 0;
  uint32_t fMeterOffset = 0;
  uint32_t fStatusByteIndex;
  uint32_t fLinkStateValue = 0;
  ByteFifo* fMeterRingA = nullptr;
  ByteFifo* fMeterRingB = nullptr;
  uint32_t fErrorCount = 0;
  MessageQueue* fMessageQueue = nullptr;
  ByteFifo* fByteRing = nullptr;
  uint8_t fMixerListening = 0;
  // Guards every operation on fMessageQueue (the status-block path fills
  // it, ReadMixerMessage empties it).
  KSPIN_LOCK fQueueLock;
};
