// The core object of the card driver, one per card: the registered clients
// and their buffer mappings, the clock, rate and buffer geometry, the
// stream (idle periods, streaming, the buffer-period chain from the
// interrupt to the clients) and the events the clients hear. The card
// classes (PCIKQRDriver, PCIKQRDriver2) supply the hardware.
//
// Every API operation runs under one kernel mutex; the client list is also
// guarded by the client spin lock, under which the period DPC walks it, and
// a record leaves the list under that lock before it is freed, so no period
// ever sees a freed client.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/ControlProtocol.h"
#include "drivers/interface/shell/DriverPool.h"
#include "drivers/pcicard/ByteStream.h"
#include "drivers/pcicard/LinkManager.h"
#include "drivers/pcicard/LinkQuery.h"
#include "drivers/pcicard/NameTally.h"
#include "drivers/pcicard/PCIKQRNanoDriver.h"
#include "drivers/pcicard/SLInterface.h"
#include "platform/wdm/wdm.h"

namespace sl {

struct ClientRecord {
  ClientRecord* next;
  uint32_t id;
  PFILE_OBJECT fileObject;  // the handle a user client was registered through
  uint64_t sessionId;       // the session it was registered on
  bool audioRunning;
  bool waveTaken;
  ClientTarget bufferTarget;
  ClientTarget eventTarget;
  ClientTarget tickTarget;
  uint32_t kind;  // 0 kernel, 1 user
  PMDL mdl;
  void* view;
};

// The period's time stamp as the notifications carry it.
struct TimeStamp {
  int64_t position;
  int64_t offset;
  int64_t interruptMicroseconds;
  int64_t dpcMicroseconds;
};
static_assert(sizeof(TimeStamp) == 32);

class SLPyrrin;
class SLTrosk;
class SLNanoInterface;
class SLHalvek;
class SLUnknownInterface;

// One channel of the card's 96 inputs or outputs (24 per interface slot).
struct ChannelRecord {
  char16_t name[SLInterface::kNameChars];
  bool active;
  uint8_t enabled;  // inputs: nonzero; outputs: 0xFF enabled, 0xFE not
  bool analog;
  uint8_t pairRole;  // double-rate DMA: 1 first half, 2 second half
  uint8_t bankPosition;
};

// An input's monitor: on, the output channel it goes to (-1: none), gain
// and pan.
struct MonitorBlock {
  uint8_t on;
  int32_t output;
  uint8_t gain;
  uint8_t pan;
};

struct Settings;

class CardMixer;

class SLDriver : public PoolObject, public LinkListener, public IdentityListener {
 public:
  // The settings stream's blocks: the card mixer (48 pairs of a fader, a
  // mute and 96 cells of 5 bytes), kept as it was read, and the talkback
  // block, written from and read into the card mixer's live talkback.
  static constexpr uint32_t kMixerBytes = 48 * (3 + 5 * 96);
  static constexpr uint32_t kTalkbackBytes = 5 * 4 + 2 * 48 * 4;
  static constexpr uint32_t kMixerStoreBytes = 3 * 4608 + 96 * 4;
  static constexpr uint32_t kChunkBytes = 4096;

  static constexpr uint32_t kSlots = 4;
  static constexpr uint32_t kChannelCount = kSlots * SLInterface::kChannels;
  // The settings stream with four empty slots, and the longest one: every
  // slot with a stored interface state of the 20 bytes a record holds.
  static constexpr uint32_t kEmptySettingsBytes = 39420;
  static constexpr uint32_t kMaxSettingsBytes = kEmptySettingsBytes + kSlots * (4 + 20);

  SLDriver(PDEVICE_OBJECT cardDevice, PDEVICE_OBJECT physicalDevice, StatusBlock* status,
           const CM_PARTIAL_RESOURCE_LIST* resources, uint32_t slotCount);
  virtual ~SLDriver();
  SLDriver(const SLDriver&) = delete;
  SLDriver& operator=(const SLDriver&) = delete;

  // The driver-wide card object, null when none.
  static SLDriver* GetCardObject();

  // Card slots.
  virtual uint32_t GetCardType() const = 0;
  virtual const char16_t* GetCardModelName() const = 0;
  virtual int IsFeatureSupported(uint32_t feature, StatusBlock* status) const = 0;
  virtual bool InitMixerVoices() = 0;
  virtual PCIKQRNanoDriver* CreateHardware() = 0;
  virtual bool IsClockSourceAvailable(uint32_t source) const = 0;
  virtual uint32_t GetInputLatency() const = 0;
  virtual uint32_t GetOutputLatency() const = 0;
  virtual uint32_t GetWordOut() const { return 0; }
  virtual void SetWordOut(uint32_t) {}
  virtual uint32_t HasWordOut() const { return 0; }
  virtual void OnPeriod(uint32_t writeOffset);
  // The rate multiples the card's DSP runs without splitting channels over
  // two slots; a card core knows only the base rate.
  virtual bool IsNativeRateMultiple(uint32_t multiple) const { return multiple == 1; }
  // The card mixer (null on a card without one) and the card's steps that
  // bring it up to date after a configuration change.
  virtual CardMixer* Mixer() const { return nullptr; }
  virtual void ReloadMixer() {}
  // The engine starts on new channel orders: the mixer's pairs follow.
  virtual void RefreshMixerOutputs() {}
  virtual void ApplyInputTrims() {}
  virtual void ApplyRateMultiple() {}
  // After a wake: the rebooted DSP gets the mix back.
  virtual void RestoreHardware() {}
  // After the interfaces resynced: the card's meters start afresh.
  virtual void ResyncCard() {}
  // Host input monitoring taken over (on): every input's monitor goes off
  // until the host turns it on.
  virtual void ApplyMonitorTakeover(bool) {}
  virtual class MeterBank* Meters() const { return nullptr; }
  // A card without meters or a load figure answers error 14.
  virtual void GetMixerMeters(StatusBlock* status, const uint8_t*, uint8_t*);
  virtual void GetDSPResourcePercent(StatusBlock* status, uint32_t*, uint32_t*);

  bool Initialise();
  void LoadHardware(StatusBlock* status, bool force);
  bool IsLoaded() const { return fLoaded; }
  PCIKQRNanoDriver* Hardware() const { return fHardware; }
  StatusBlock* ConstructionStatus() { return fStatus; }
  PDEVICE_OBJECT PhysicalDevice() const { return fPhysical; }

  // The API's serialisation.
  void Lock();
  void Unlock();

  // Clients.
  uint32_t RegisterClient(StatusBlock* status, uint32_t kind, const ClientTarget& target, uint64_t sessionId);
  // The record of an id registered on the session (any session for a
  // kernel caller), null otherwise.
  ClientRecord* FindClient(uint32_t id, uint64_t sessionId, bool anySession);
  void UnregisterClient(ClientRecord* client);
  void BindClient(uint32_t id, PFILE_OBJECT fileObject);
  void UnregisterClientsOf(PFILE_OBJECT fileObject, uint64_t sessionId);
  // Whether a client of the handle (or, without one, of the session) has
  // taken the wave devices.
  bool WaveTakenBy(PFILE_OBJECT fileObject, uint64_t sessionId) const;
  void StartClientAudio(StatusBlock* status, ClientRecord* client);
  void StopClientAudio(ClientRecord* client);
  void SetClientTickTarget(ClientRecord* client, const ClientTarget& target);
  void ResetDriverState();
  // System sleep: unless already suspended, the stream stops and the
  // hardware object stops; waking, Resume sets the card's command bits,
  // restarts the hardware object and runs idle again (above passive level
  // it queues itself on the delayed work queue).
  void Suspend();
  void Resume();
  bool IsSuspended() const { return fSuspended; }
  uint32_t ClientCount();
  bool AnyClientStreams() const { return fStreamingClients > 0; }

  // Configuration and rate.
  uint32_t BeginConfigChange(StatusBlock* status);
  void EndConfigChange(StatusBlock* status);
  uint32_t ConfigChangeCount() const { return fConfigChanges; }
  void SetSampleRate(StatusBlock* status, uint32_t rate, bool allowMultipleChange);
  void SetBaseRate(StatusBlock* status, uint32_t rate);
  // 44100 and 48000, and their multiples 2 and 4 that an attached
  // interface carries.
  bool IsSupportedRate(uint32_t rate) const;
  // The card and its links at a new multiple, the given links at half rate.
  virtual void SetHardwareRateMultiple(uint32_t multiple, uint32_t halfRateMask);
  bool QuadRate() const { return fQuadRate; }
  uint32_t GetSampleRate() const;
  uint32_t RateMultiple() const { return fRateMultiple; }
  uint32_t BufferMultiple() const { return fBufferMultiple; }
  uint32_t BufferSize() const { return fBufferSize; }
  void SetBufferMultiple(uint32_t m) { fBufferMultiple = m; }
  void SetBufferSize(uint32_t s) { fBufferSize = s; }
  bool DoubleRateDma() const { return fDoubleRate; }
  void SetClockSource(uint32_t source);
  int32_t ExternalRate() const { return fExternalRate; }
  void PostEvent(uint32_t code, uint32_t value);
  void ReallocateBuffers();

  // The stream.
  void StartStreaming(StatusBlock* status);
  void RunIdle();
  void StopStream();
  void StartEngine(StatusBlock* status, bool reuse);
  void ConfigureStream(uint32_t outputs, uint32_t inputs, uint32_t outputsExtra, uint32_t inputsExtra,
                       uint32_t multiple, uint32_t size, uint32_t periods);
  void OnDmaPointAt(int32_t dmaPoint);
  void ServiceBuffers();
  // The host-side dimming of talkback and listenback: while streaming with
  // either engaged, every output slot of the region (`groups` frame groups
  // of `groupWords` words, the output slots in output-order positions) is
  // scaled by the dim gain of its channel's pair.
  void ApplyOutputGains(uint32_t* region, uint32_t groups, uint32_t groupWords);
  bool Streaming() const { return fStreaming; }
  // A period handed to the clients that has not completed yet.
  bool PeriodOutstanding() const { return __atomic_load_n(&fPeriodOutstanding, __ATOMIC_ACQUIRE) != 0; }
  int32_t ReadHead() const { return fReadHead; }
  int32_t PeriodWords() const { return fP; }
  int32_t RingWords() const { return fL; }
  uint32_t FrameGroupsPerPeriod() const { return fF; }
  uint32_t RequiredBufferWords() const;
  uint32_t BlockLength() const { return fBlockLength; }
  // Double-rate DMA mode: the clients' full-rate layout of one period,
  // mapped by the clients in place of the DMA buffer (null when none).
  uint32_t StagingBytes() const;
  const uint32_t* StagingBuffer() const { return fStaging; }
  // Frame groups of the clients' period and their group length in words.
  uint32_t ClientFrameGroups() const { return fClientF; }
  int32_t ClientGroupWords() const { return fClientG; }

  // Geometry of the enabled channels, as the current orders list them.
  uint32_t EnabledInputs() const { return fInputOrder.enabled; }
  uint32_t EnabledOutputs() const { return fOutputOrder.enabled; }
  // Double-rate second halves listed after the enabled channels: one for
  // each enabled channel, at its position plus the enabled count.
  uint32_t ExtraInputs() const { return fInputOrder.extra; }
  uint32_t ExtraOutputs() const { return fOutputOrder.extra; }
  uint32_t InputAtOrderPosition(uint32_t p) const { return p < kChannelCount ? fInputOrder.channels[p] : 0; }
  uint32_t OutputAtOrderPosition(uint32_t p) const { return p < kChannelCount ? fOutputOrder.channels[p] : 0; }

  // Breakout interfaces on the links.
  LinkManager* Links() const { return fLinks; }
  void OnLinkMessage(uint32_t link, const uint8_t* message, uint32_t length) override;
  bool AnyInterfaceBusy() override;
  void AttachInterface(uint32_t slot, uint32_t family, uint32_t modelType, const uint8_t* identity,
                       uint32_t length) override;
  SLInterface* Interface(uint32_t slot) const { return slot < kSlots ? fSlotInterface[slot] : nullptr; }
  SLInterface* InterfaceById(uint64_t id) const;
  bool IsInterfaceLost(uint32_t slot) const { return slot < kSlots && fSlotLost[slot]; }
  uint32_t LinkState(uint32_t slot) const { return slot < kSlots ? fLinkState[slot] : 0; }
  const char16_t* SlotName(uint32_t slot) const { return fSlotNames[slot]; }
  // Re-queries lost links and links without an interface with back-off
  // (60 x 2^n ticks, n up to 4); frees the links' spent copies.
  void PollInterfaceConnections(StatusBlock* status);
  // Finds the interfaces again: every slot emptied, three rounds of
  // identity queries, waiting for the links between them.
  void DetectInterfaces();
  // At load, with every slot empty: the interfaces the stored settings name
  // by model code are attached from their records (before their boxes
  // answer over the links), so the rates and states the settings hold
  // find them. False when a slot was taken already.
  bool CreateInterfaces();
  uint32_t RefreshInterfaceState(StatusBlock* status, bool force);
  bool IsClockLocked() const;
  uint32_t GetLinkStatus() const { return fLinks ? fLinks->LinkActivity() : 0; }
  void MarkChannelListsDirty() { fListsDirty = true; }
  // Rebuilds the lists when they are marked dirty (not while a client
  // streams); the getters call it.
  void EnsureChannelLists(StatusBlock* status);
  void RebuildChannelLists(StatusBlock* status);
  const ChannelRecord& Input(uint32_t channel) const { return fInputs[channel]; }
  const ChannelRecord& Output(uint32_t channel) const { return fOutputs[channel]; }
  void SetInputEnabled(StatusBlock* status, uint32_t channel, bool on);
  void SetOutputEnabled(StatusBlock* status, uint32_t channel, uint8_t value);
  // The channel at `position` of the order; its position (-1: absent).
  uint32_t InputAt(uint32_t position) const;
  uint32_t OutputAt(uint32_t position) const;
  int32_t InputPosition(uint32_t channel) const;
  int32_t OutputPosition(uint32_t channel) const;
  // The channel's position within its bank, -1 when no bank holds it.
  int32_t ChannelIndexInBank(uint32_t channel) const;
  virtual bool UsesPairedOutputs() const { return false; }
  // The settings stream (version 14): written into a counting or memory
  // stream, applied from a buffer by flags (bit 0 general, bit 1 channel
  // enables, bit 2 monitors and mixer). A stream that ends early or holds
  // a buffer geometry the card cannot take is refused whole (error 14).
  void WriteSettings(StatusBlock* status, ByteStream& stream);
  uint32_t ApplySettings(StatusBlock* status, const void* buffer, uint32_t size, uint32_t flags);
  void SaveSettingsToRegistry(StatusBlock* status);
  bool LoadSettingsFromRegistry(StatusBlock* status);
  // "PersistentDataSize" and the "PersistentData<n>" chunks of 4096 bytes.
  bool WritePersistentData(const void* data, uint32_t length);
  bool ReadPersistentData(void* buffer, uint32_t capacity, uint32_t* length);
  // The service key the settings live in (set by the driver shell).
  static void SetSettingsKey(PUNICODE_STRING path);
  const MonitorBlock& Monitor(uint32_t channel) const { return fMonitors[channel]; }
  uint32_t StoredCardValue() const { return fStoredCardValue; }
  void SetStoredCardValue(uint32_t v) { fStoredCardValue = v; }
  bool MonitorTakeover() const { return fMonitorTakeover != 0; }
  void SetMonitorTakeover(bool on) { fMonitorTakeover = on ? 1 : 0; }
  uint16_t StoredChannel(uint32_t k) const { return fChannelPairs[k & 3]; }
  void SetStoredChannel(uint32_t k, uint16_t channel) { fChannelPairs[k & 3] = channel; }
  uint8_t InputTrim(uint32_t channel) const { return fTrims[channel]; }
  void SetInputTrim(uint32_t channel, uint8_t trim) { fTrims[channel] = trim; }
  uint8_t InputSwitch(uint32_t channel) const { return fSwitches[channel]; }
  void SetInputSwitch(uint32_t channel, bool on) { fSwitches[channel] = on ? 1 : 0; }
  void SetMonitor(uint32_t channel, const MonitorBlock& m) { fMonitors[channel] = m; }
  // Timecode generator and reader settings kept for the stream.
  uint32_t FreewheelAddress() const { return fFreewheelAddress; }
  uint32_t FreewheelClock() const { return fFreewheelClock; }
  void SetFreewheel(uint32_t address, uint32_t clock);
  uint32_t GenerationMode() const { return fGenerationMode; }
  void SetGenerationMode(uint32_t mode);
  uint32_t TimecodeLevel() const { return fTimecodeLevel; }
  void SetTimecodeLevel(StatusBlock* status, uint32_t level);
  const uint8_t* MixerBlock() const { return fMixer; }
  uint8_t* MixerCells() { return fMixer; }
  // The mixer store: per cell (pair p, input i: byte (p / 2) x 96 + i of
  // each plane) balance, width and the preference bit; per input its
  // pairing value. Kept for the clients only.
  uint8_t* MixerStore() { return fStore; }

  // Timecode settings: the owner role (-1: none) and the frame rate and
  // format (0 to 3).
  int64_t TimecodeOwner() const { return fTimecodeOwner; }
  void SetTimecodeOwner(int64_t id) { fTimecodeOwner = id; }
  uint32_t FrameRate() const { return fFrameRate; }
  uint32_t FrameFormat() const { return fFrameFormat; }
  void SetTimecodeFormat(uint32_t rate, uint32_t format);
  // Timecode sources (readers) and destinations (generator outputs): a
  // dedicated connector is slot << 8 | connector | 0x10000, an analog
  // input or any output channel slot << 8 | channel | 0x20000; sorted.
  void BuildTimecodeLists();
  uint32_t TimecodeSourceAt(uint32_t index) const { return index < fTcSourceCount ? fTcSources[index] : 0; }
  uint32_t TimecodeDestinationAt(uint32_t index) const { return index < fTcDestCount ? fTcDests[index] : 0; }
  bool IsTimecodeSource(uint32_t code) const;
  bool IsTimecodeDestination(uint32_t code) const;
  // The name of a source (outputs false) or destination; error 14 for a
  // slot without an interface or a channel past the interface's 24.
  void TimecodeName(StatusBlock* status, uint32_t code, bool outputs, char16_t* buffer) const;
  uint32_t TimecodeSource() const { return IsTimecodeSource(fTcSource) ? fTcSource : 0; }
  uint32_t TimecodeDestination() const { return IsTimecodeDestination(fTcDest) ? fTcDest : 0; }
  void SetTimecodeSource(StatusBlock* status, uint32_t code);
  void SetTimecodeDestination(StatusBlock* status, uint32_t code);
  // The transport state the machine-control messages and the timecode
  // reader set (0 stopped, 1 playing, 2 moving); posts event 1.
  void SetSyncState(uint32_t state);
  uint32_t SyncState() const { return fSyncState; }
  // Every period: with clock source 1, the sync port's keep-alive once per
  // 180 ticks.
  void SendSyncKeepAlive();

  // The timecode generator and reader (operations 45 to 48). Without a
  // timecode card they record error 30.
  virtual void StartSMPTEGenerator(StatusBlock* status, uint64_t position);
  virtual void StopSMPTEGenerator(StatusBlock* status);
  virtual uint32_t IsSMPTEReaderLocked(StatusBlock* status);
  virtual uint32_t GetSMPTEReaderTime(StatusBlock* status);
  // The stored timecode settings into the hardware object's words.
  void ApplyFreewheel();
  void ApplyTimecodeSource();
  void ApplyTimecodeOutput();
  void ApplyTimecodeLevel();
  void ApplyTimecodeSettings();
  void OnSyncStateChanged(uint32_t state);
  // The format the reader counted (0 to 3), taken while nobody owns the
  // timecode settings.
  void SetSMPTEFormatFromReader(uint32_t format);
  bool GeneratorRunning() const { return fGeneratorRunning; }
  // A timecode card's start (on) or stop of the generator: error 7 while
  // it regenerates (generation mode 1), else the period work serves it.
  void ServeGeneratorRequest(StatusBlock* status, bool on, uint64_t position);

 protected:
  struct Order {
    uint32_t channels[kChannelCount];
    uint32_t enabled;
    uint32_t extra;
    bool valid;
  };
  void BuildOrder(Order& order, const ChannelRecord* records, bool outputs);
  void SetDefaultEnables();
  void StartQuery(uint32_t slot);
  // Rebuilds the orders and, when the enabled counts changed and no
  // client streams, the buffers.
  void UpdateOrders();

  static void PeriodDpc(PKDPC dpc, PVOID context, PVOID argument1, PVOID argument2);
  void RunPeriod();
  int64_t GetFramePosition(const uint32_t* lastSlot) const;

  PDEVICE_OBJECT fCardDevice;
  PDEVICE_OBJECT fPhysical;
  StatusBlock* fStatus;
  const CM_PARTIAL_RESOURCE_LIST* fResources;
  uint32_t fSlotCount;
  PCIKQRNanoDriver* fHardware = nullptr;
  bool fInstance = false;

 private:
  KMUTEX fApiMutex;
  KDPC fDpc;
  bool fLoaded = false;
  bool fSuspended = false;
  uint32_t fBlockLength = 16;
  ClientRecord* fClients = nullptr;
  KSPIN_LOCK fClientLock = 0;
  uint32_t fNextClientId = 1;
  uint32_t fTickClients = 0;
  volatile LONG fStreamingClients = 0;
  LONG fConfigChanges = 0;
  int32_t fExternalRate = 0;
  uint32_t fBufferSize = 4;
  uint32_t fBufferMultiple = 16;
  uint32_t fRateMultiple = 1;
  bool fDoubleRate = false;
  bool fQuadRate = false;

  // The stream.
  volatile bool fArmed = false;
  volatile bool fStreaming = false;
  int32_t fG = 0, fClientG = 0, fP = 0, fL = 0;
  uint32_t fF = 0, fClientF = 0;
  int32_t fDmaPoint = -2;
  int32_t fReadHead = 0;
  TimeStamp fStamp{};
  volatile LONG fInProgress = 0;
  volatile LONG fPositionLost = 0;
  volatile LONG fOverlap = 0;
  volatile LONG fDpcQueued = 0;
  volatile LONG fPeriodOutstanding = 0;

  // Interfaces and channel lists.
  LinkManager* fLinks = nullptr;
  LinkQuery fQueries[kSlots];
  SLPyrrin* fPyrrins[kSlots] = {};
  SLTrosk* fTrosks[kSlots] = {};
  SLNanoInterface* fNanos[kSlots] = {};
  SLHalvek* fHalveks[kSlots] = {};
  SLUnknownInterface* fUnknowns[kSlots] = {};
  SLInterface* volatile fSlotInterface[kSlots] = {};
  volatile bool fSlotLost[kSlots] = {};
  uint32_t fLinkState[kSlots] = {};
  uint32_t fBackoff[kSlots] = {};
  int64_t fLastAttempt[kSlots] = {};
  volatile bool fInterfacesChanged = false;
  volatile bool fListsDirty = true;
  volatile bool fResyncPending = false;
  bool fEnablesChosen = false;
  char16_t fSlotNames[kSlots][SLInterface::kNameChars] = {};
  ChannelRecord fInputs[kChannelCount] = {};
  ChannelRecord fOutputs[kChannelCount] = {};
  Order fInputOrder = {};
  Order fOutputOrder = {};
  volatile uint32_t fSyncState = 0;
  bool ReadSettingsStream(ByteStream& stream, Settings& s);
  // The slot's interface state into its 20-byte record and back.
  void SaveInterfaceState(uint32_t slot);
  void RestoreInterfaceState(uint32_t slot);
  void ApplyStream(StatusBlock* status, const Settings& s, uint32_t flags);
  uint8_t fMonitorTakeover = 0;
  uint16_t fChannelPairs[4] = {0, 1, 0, 1};
  uint32_t fStoredCardValue = 128;
  MonitorBlock fMonitors[kChannelCount] = {};
  uint8_t fTrims[kChannelCount] = {};
  uint8_t fSwitches[kChannelCount] = {};
  uint8_t fGenerationMode = 1;
  uint32_t fFreewheelAddress = 0;
  uint32_t fFreewheelClock = 0;
  uint32_t fTimecodeLevel = 0;
  uint8_t* fMixer = nullptr;
  uint8_t* fStore = nullptr;
  // The double-rate staging buffer (one period in the clients' layout).
  uint32_t* fStaging = nullptr;
  uint32_t fStagingLength = 0;
  void FreeStaging();
  void WriteTalkback(ByteStream& out);
  void ApplyTalkback(const uint8_t* block);
  uint32_t fSlotCodes[kSlots] = {};
  uint32_t fSlotStateLength[kSlots] = {};
  uint8_t fSlotState[kSlots][20] = {};
  int64_t fTimecodeOwner = -1;
  uint32_t fTcSources[kChannelCount + 4 * kSlots] = {};
  uint32_t fTcDests[kChannelCount + 4 * kSlots] = {};
  uint32_t fTcSourceCount = 0;
  uint32_t fTcDestCount = 0;
  uint32_t fTcSource = 0;
  uint32_t fTcDest = 0;
  uint32_t fFrameRate = 3;
  uint32_t fFrameFormat = 3;
  uint32_t fLastDropRate = 3;
  bool fDeferredPlay = false;
  // The generator: the clients' request (counted, so a new start while it
  // runs starts it again) against what the period work started.
  void RequestGenerator(bool on, uint64_t position);
  void RunTimecodeGenerator(uint32_t writeOffset);
  volatile bool fGeneratorRequested = false;
  volatile uint32_t fGeneratorRequests = 0;
  volatile uint64_t fGeneratorRequestPosition = 0;
  uint32_t fGeneratorStarted = 0;
  volatile bool fGeneratorRunning = false;
  int64_t fGeneratorPosition = 0;
  int64_t fLastKeepAlive = 0;
  uint8_t fLocateReply[10] = {};
  NameTally fNames;
  NameTally fFormats;
};

}  // namespace sl
