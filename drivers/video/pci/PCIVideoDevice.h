// The driver's object for one video card. It talks to the card's firmware
// through one page shared with it: commands go into a mailbox, the card
// answers (and reports everything else) with 32-byte status records in a
// 16-slot ring on the same page and raises its interrupt. A status thread
// (priority 27) handles the records, a worker thread (priority 16) what
// they ask for; the card's connections, video ownership, configuration
// keys, frame counter and DMA programs are kept here too.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "drivers/video/pci/DmaReservation.h"
#include "drivers/video/pci/PCIVideoModel.h"
#include "drivers/video/pci/RecursiveLock.h"
#include "drivers/video/pci/RefCountedObject.h"
#include "drivers/video/pci/SerialReceiveRing.h"
#include "platform/bus/pci.h"
#include "platform/wdm/hal.h"

namespace pcivideo {

class AudioEngine;
class HostedService;
class KernelThread;
class UserClient;

// Device event codes of the 32-byte connection message.
enum : uint32_t {
  kEventInputStatus = 2,
  kEventConfigChanged = 3,
  kEventVideoStopped = 5,
  kEventCardLost = 7,
  kEventSampleRate = 8,
  kEventVideoActive = 9,
};

inline constexpr uint32_t kTypeConfiguration = 0x636E6667;  // 'cnfg'
inline constexpr uint32_t kTypeAudio = 0x61756469;          // 'audi'
inline constexpr uint32_t kKeyIsoc = 0x69736F63;            // 'isoc'
inline constexpr uint32_t kKeyVideoActive = 0x76616374;     // 'vact'

class PCIVideoDevice : public RefCountedObject, public ModelHost {
 public:
  static constexpr uint32_t kMaxFrames = 16;
  static constexpr uint32_t kNameUnits = 128;

  PCIVideoDevice();

  // Starts the card on its resources; false leaves it stopped.
  // `engine`: the card's audio engine, initialised here when the model has
  // audio endpoints (the caller keeps its reference).
  virtual NTSTATUS Start(PCM_RESOURCE_LIST translated, PDEVICE_OBJECT physical, PDEVICE_OBJECT top,
                         AudioEngine* engine = nullptr);
  virtual void Stop();
  void PowerDown();
  void PowerUp();
  // The card left the bus: it answers nothing more, so commands end at once
  // as for a lost card.
  void SurpriseRemoved();

  // ---- connections ----
  NTSTATUS AddUserClient(HostedService* service, PFILE_OBJECT file, uint32_t type, UserClient** connection);
  NTSTATUS RemoveUserClient(UserClient* connection);
  void BroadcastEvent(UserClient* originator, uint32_t code, uint64_t a1 = 0, uint64_t a2 = 0, uint32_t a3 = 0,
                      uint32_t a4 = 0);

  // ---- firmware commands ----
  NTSTATUS SendCommand(uint32_t code, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0);
  NTSTATUS QueryCommand(uint32_t code, uint32_t results[4]);
  NTSTATUS QueryKey(uint32_t code, uint32_t* value);
  NTSTATUS SetSampleRate(uint32_t rate);

  // ---- the configuration connection's operations ----
  NTSTATUS MapVideoBuffer(UserClient* c, uint64_t address, uint64_t length, bool write, KPROCESSOR_MODE mode);
  NTSTATUS UnmapVideoBuffer(UserClient* c);
  NTSTATUS StartVideo(UserClient* c, uint32_t frames, uint32_t readyMs, uint64_t counter, KPROCESSOR_MODE mode,
                      uint32_t* notReady);
  NTSTATUS StopVideoDMA(UserClient* c);
  NTSTATUS SendTimecode(UserClient* c, uint32_t low, uint32_t high, uint32_t field);
  NTSTATUS SetVideoActive(UserClient* c, bool active);
  NTSTATUS GetDeviceStatus(UserClient* c, uint32_t* status);
  NTSTATUS ReadConfigQuadlets(uint32_t key, bool wait, uint32_t values[4]);
  NTSTATUS WriteConfigQuadlets(UserClient* writer, uint32_t key, const uint32_t values[4], bool wait);
  NTSTATUS SetIsochPriority(UserClient* c, uint32_t priority, const char16_t* name, uint32_t* outcome);
  NTSTATUS GetVideoClientName(char16_t name[kNameUnits]);
  NTSTATUS WaitForNthFrame(UserClient* c, uint32_t frame, uint32_t timeoutMs);
  NTSTATUS GetFrameTimeInfo(uint32_t* frame, uint64_t* time, uint8_t* valid);
  NTSTATUS QueueSerialMessage(uint64_t message, uint8_t kind, uint32_t due);
  NTSTATUS Receive9Pin(uint8_t* out, uint32_t* count);

  // ---- DMA programs ----
  NTSTATUS BuildVideoProgram(uint32_t frames, uint64_t* address, ULONG* size);
  NTSTATUS StartAudioDMA(PMDL inputRing, PMDL outputRing);
  void StopAudioDMA();

  // ---- what the audio engine asks of the card ----
  NTSTATUS WaitUntilReady();
  // Audio runs with this period (0: stopped); it sets the report period.
  NTSTATUS SetAudioPeriod(uint32_t period);
  // From the status thread: the worker tells the card audio stopped.
  void PostAudioStopped() { PostWork(0x1000); }
  PKEVENT AudioClockEvent() { return &fAudioClockEvent; }
  PKEVENT AudioRunningEvent() { return &fAudioRunningEvent; }
  bool AudioClockFlag() const { return fBit27; }
  bool HasMeters() const { return fModel && fModel->Feature(0); }
  AudioEngine* Engine() const { return fEngine; }
  bool AudioDmaRunning() const { return fAudioDmaRunning; }
  // The frame counter and card time of the last audio report that fell on
  // a video frame.
  void GetAudioFrameInfo(uint32_t* frame, uint32_t* time, bool* valid);

  // ModelHost.
  uint32_t FormatWord() const override { return fFormatWord; }
  uint32_t SampleRate() const override;
  void SetOutputMeterMask(uint32_t mask) override { fOutputMeterMask = mask; }

  // ---- what tests and the adapter read ----
  PCIVideoModel* Model() const { return fModel.get(); }
  uint32_t StatusPeriod() const { return fStatusPeriod; }
  uint32_t WatchdogMs() const { return fWatchdogMs; }
  ULONG MaxReadRequest() const { return fMaxReadRequest; }
  ULONG BlockBytes() const { return fBlockBytes; }
  ULONG PerBlock() const { return fPerBlock; }
  bool MetersWanted() const { return fMetersWanted; }
  uint32_t OutputMeterMask() const { return fOutputMeterMask; }
  uint64_t RecordsHandled() const { return __atomic_load_n(&fRecordsHandled, __ATOMIC_ACQUIRE); }
  uint64_t RecordsSkipped() const { return fRecordsSkipped; }
  bool Lost() const { return fLost; }
  bool Failed() const { return fFailed; }
  // The status thread leaves pending records alone while held (a test's
  // way to let records pile up).
  void HoldStatusThread(bool hold);
  // The last video program: its descriptor count and blocks.
  ULONG ProgramDescriptors() const { return fProgramDescriptors; }
  ULONG ProgramBlocks() const { return fProgramBlocks; }
  // The pieces (buffer offset, length) of the last video program, in order.
  const std::vector<std::pair<ULONG, ULONG>>& ProgramPieces() const { return fProgramPieces; }

 protected:
  ~PCIVideoDevice() override;

 private:
  struct CardCommand;
  struct FrameWaiter;
  struct SerialEntry {
    uint64_t message;
    uint8_t kind;
    uint64_t dueKey;
    bool nextField;
  };

  // PCI side.
  bool MapResources(PCM_RESOURCE_LIST translated);
  bool QueryBusInterface(PDEVICE_OBJECT device, BUS_INTERFACE_STANDARD* bus);
  bool ReadConfig(BUS_INTERFACE_STANDARD& bus, ULONG offset, void* data, ULONG length);
  bool WriteConfig(BUS_INTERFACE_STANDARD& bus, ULONG offset, const void* data, ULONG length);
  ULONG FindExpressCapability(BUS_INTERFACE_STANDARD& bus);
  ULONG ReadMaxReadRequest();
  bool DisableLinkPowerManagement(PDEVICE_OBJECT device);
  bool DisableParentLinkPowerManagement();
  NTSTATUS ConnectInterrupt();
  void DisconnectInterrupt();

  // Commands and status.
  NTSTATUS Submit(CardCommand* command);
  NTSTATUS QueueCommand(CardCommand* command);
  NTSTATUS WriteMailbox();
  void CompleteHead(NTSTATUS status, const uint32_t* results);
  static KSERVICE_ROUTINE InterruptService;
  static KDEFERRED_ROUTINE InterruptDpc;
  static KDEFERRED_ROUTINE CommandTimerDpc;
  static KDEFERRED_ROUTINE WatchdogDpc;
  static KDEFERRED_ROUTINE IdleTimerDpc;
  void StatusThreadWork();
  void ProcessStatus();
  void HandleRecord(const uint8_t* record, int64_t stamp);
  void WorkerThreadWork();
  void PostWork(LONG bits);
  void RefreshKey(uint32_t key);
  void MarkLost();
  void UpdateStatusPeriod();
  NTSTATUS SetStatusReporting(uint32_t set, uint32_t clear, uint32_t period, bool synchronous);
  NTSTATUS InitializeCard();
  void ShutdownCard();
  NTSTATUS BuildAudioProgram(int direction, PMDL ring, ULONG ringBytes, ULONG piece, uint64_t* address, ULONG* size);
  void FreeAudioPrograms();
  void UpdateMeterWatchers();

  // Configuration.
  NTSTATUS SetSampleRateIndex(uint32_t index);
  NTSTATUS ApplyIdleDirection(bool forced);
  NTSTATUS SetVideoFormat(uint32_t word, bool forced, UserClient* writer);
  NTSTATUS RecheckRouting();
  NTSTATUS ReloadDefaults();
  bool CacheFind(uint32_t key, uint32_t values[3]) const;
  void CacheStore(uint32_t key, const uint32_t values[3]);
  bool IsOwner(UserClient* c) const { return c && c == fOwner; }

  // Video.
  NTSTATUS SendRasterGeometry();
  NTSTATUS ProgramDMA(uint64_t address, ULONG size, bool capture, uint32_t base);
  void FreeVideoProgram();
  void UnmapFrameCounter();
  void WakeAllWaiters();
  uint64_t CurrentFieldKey() const;
  void ServeSerialQueues(bool secondFieldTick, bool frameTick);
  void SendSerialToMailbox(const SerialEntry& entry);

  // ---- without lock (set at start) ----
  PDEVICE_OBJECT fPhysical = nullptr;
  PDEVICE_OBJECT fTop = nullptr;
  volatile ULONG* fRegisters = nullptr;
  volatile ULONG* fAcknowledge = nullptr;
  SIZE_T fRegisterBytes[2] = {};
  ULONG fVector = 0;
  KIRQL fIrql = 0;
  KAFFINITY fAffinity = 0;
  KINTERRUPT_MODE fInterruptMode = Latched;
  bool fShared = false;
  bool fHaveInterrupt = false;
  PKINTERRUPT fInterrupt = nullptr;
  uint8_t* fPage = nullptr;
  PHYSICAL_ADDRESS fPagePhysical{};
  PDMA_ADAPTER fCommandAdapter = nullptr;
  std::unique_ptr<DmaReservation> fData;
  uint8_t* fDescriptorAllocation = nullptr;
  uint8_t* fDescriptors = nullptr;
  ULONG fDescriptorBytes = 0;
  PMDL fDescriptorMdl = nullptr;
  // Audio descriptor memories, input and output.
  uint8_t* fAudioAllocation[2] = {};
  uint8_t* fAudioDescriptors[2] = {};
  ULONG fAudioDescriptorBytes[2] = {};
  PMDL fAudioDescriptorMdl[2] = {};
  AudioEngine* fEngine = nullptr;
  ULONG fMaxReadRequest = 512;
  ULONG fBlockBytes = 512;
  ULONG fPerBlock = 31;
  ULONG fPlaybackPiece = 4096;
  bool fLargeRequests = true;
  std::unique_ptr<KernelThread> fStatusThread;
  std::unique_ptr<KernelThread> fWorkerThread;
  KTIMER fCommandTimer, fIdleTimer, fWatchdogTimer;
  KDPC fInterruptDpcObject, fCommandDpc, fIdleDpc, fWatchdogDpc;
  KEVENT fReadyGate, fVideoReady, fVideoStartedEvent, fAudioClockEvent, fAudioRunningEvent;
  int64_t fCounterFactor = 0;

  // ---- interrupt side ----
  uint32_t fInterruptIndex = 0;
  uint8_t fLastSeen[16] = {};
  int64_t fStamps[16] = {};
  volatile LONG fPending = 0;
  volatile LONG fWork = 0;
  volatile LONG fTimedOut = 0;
  volatile LONG fHold = 0;

  // ---- command lock ----
  RecursiveLock fCommandLock;
  uint32_t fFormatWord = 0;
  uint32_t fKey772 = 0;
  UserClient* fOwner = nullptr;
  uint32_t fOwnerPriority = 0;
  char16_t fOwnerName[kNameUnits] = {};
  UserClient* fPendingRequester = nullptr;
  uint32_t fPendingPriority = 0;
  PMDL fVideoMdl = nullptr;
  ULONG fVideoBytes = 0;
  DmaMapping fVideoMapping;
  DmaMapping fDescriptorMapping;
  bool fVideoDmaRunning = false;
  bool fAudioDmaRunning = false;
  uint32_t fAudioPeriod = 0;
  DmaMapping fAudioRingMapping[2];
  DmaMapping fAudioDescriptorMapping[2];
  bool fVideoPlayback = false;
  bool fTimecodeUsed = false;
  bool fVideoActive = false;
  std::vector<UserClient*> fConnections;
  struct CacheEntry {
    uint32_t key;
    uint32_t values[3];
  };
  std::vector<CacheEntry> fCache;
  bool fInitialized = false;
  bool fInterfaceUp = false;
  bool fNoCopy = false;
  std::unique_ptr<PCIVideoModel> fModel;
  uint32_t fRateIndex = 1;
  bool fMetersWanted = false;
  uint32_t fOutputMeterMask = 0;
  uint32_t fStatusPeriod = 0;
  ULONG fProgramDescriptors = 0;
  ULONG fProgramBlocks = 0;
  std::vector<std::pair<ULONG, ULONG>> fProgramPieces;

  // ---- status lock ----
  RecursiveLock fStatusLock;
  std::deque<CardCommand*> fQueue;
  uint32_t fCommandCounter = 0;
  uint32_t fReadIndex = 0;
  bool fFlagA = false, fFlagB = false, fBit10 = false, fBit27 = false;
  PMDL fCounterMdl = nullptr;
  uint32_t* fCounter = nullptr;
  uint32_t fGeneration = 0;
  uint32_t fHalfFrame = 0;
  std::vector<FrameWaiter*> fWaiters;
  bool fFrameTimeValid = false;
  uint32_t fFrameNumber = 0;
  int64_t fFrameStamp = 0;
  int64_t fFrameLatency = 0;
  bool fVideoStarted = false;
  bool fReportSeen = false;
  uint32_t fPreviousH = 0;
  bool fAudioFrameValid = false;
  uint32_t fAudioFrameNumber = 0;
  uint32_t fAudioFrameTime = 0;
  uint32_t fReportFlags = 0;
  uint32_t fReportWord = 0xF3;
  uint32_t fWatchdogMs = 0;
  bool fHasSendQueue = false;
  std::deque<SerialEntry> fSerialQueues[3];
  bool fSerialInFlight = false;
  int64_t fSerialSentAt = 0;
  uint8_t fSerialCounter = 0;
  bool fSecondFieldSeen = false;
  std::unique_ptr<SerialReceiveRing> fReceiveRing;
  uint64_t fRecordsHandled = 0;
  uint64_t fRecordsSkipped = 0;

  // ---- atomics and states ----
  volatile bool fLost = false;
  volatile bool fFailed = false;
};

}  // namespace pcivideo
