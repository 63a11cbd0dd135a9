#include "drivers/pcicard/SLDriver.h"

#include <algorithm>
#include <cstring>

#include "drivers/interface/shell/MdlHelpers.h"
#include "drivers/interface/shell/NotifySink.h"
#include "drivers/pcicard/CardMixer.h"
#include "drivers/pcicard/PciConfig.h"
#include "drivers/pcicard/SLHalvek.h"
#include "drivers/pcicard/SLNanoInterface.h"
#include "drivers/pcicard/SLPyrrin.h"
#include "drivers/pcicard/SLStatus.h"
#include "drivers/pcicard/SLTrosk.h"
#include "drivers/pcicard/SLUnknownInterface.h"
#include "drivers/pcicard/SampleLayout.h"

namespace sl {

namespace {

constexpr const char* kSource = "..\\SLdrvr";
constexpr const char* kStreamSource = "..\\SLdrupts";
constexpr uint32_t kChannelTableWord = 20;
SLDriver* gInstance = nullptr;

// Lets the boxes settle on a new multiple: 100 ms, six ticks of 1/60 s.
void SleepTicks(int ticks) {
  LARGE_INTEGER t;
  t.QuadPart = -166667LL * ticks;
  KeDelayExecutionThread(KernelMode, FALSE, &t);
}

int64_t Microseconds() {
  LARGE_INTEGER t;
  KeQuerySystemTime(&t);
  return t.QuadPart / 10;
}

PeriodStamp AsStamp(const TimeStamp& t) {
  PeriodStamp s;
  static_assert(sizeof s == sizeof t);
  std::memcpy(&s, &t, sizeof s);
  return s;
}

}  // namespace

SLDriver* SLDriver::GetCardObject() { return __atomic_load_n(&gInstance, __ATOMIC_SEQ_CST); }

SLDriver::SLDriver(PDEVICE_OBJECT cardDevice, PDEVICE_OBJECT physicalDevice, StatusBlock* status,
                   const CM_PARTIAL_RESOURCE_LIST* resources, uint32_t slotCount)
    : fCardDevice(cardDevice), fPhysical(physicalDevice), fStatus(status), fResources(resources),
      fSlotCount(slotCount) {
  KeInitializeMutex(&fApiMutex, 0);
  KeInitializeSpinLock(&fClientLock);
  if (GetCardObject()) {
    SetDriverError(status, 15, kSource, __LINE__);
    return;
  }
  fLinks = new (std::nothrow) LinkManager(this);
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    fPyrrins[slot] = new (std::nothrow) SLPyrrin();
    fTrosks[slot] = new (std::nothrow) SLTrosk();
    fNanos[slot] = new (std::nothrow) SLNanoInterface();
    fHalveks[slot] = new (std::nothrow) SLHalvek();
    fUnknowns[slot] = new (std::nothrow) SLUnknownInterface();
    if (!fPyrrins[slot] || !fTrosks[slot] || !fNanos[slot] || !fHalveks[slot] || !fUnknowns[slot]) fLinks = (delete fLinks, nullptr);
  }
  if (!fLinks) {
    SetDriverError(status, 13, kSource, __LINE__);
    return;
  }
  for (uint32_t c = 0; c < kChannelCount; ++c) {
    fOutputs[c].enabled = 0xFE;
    fMonitors[c] = MonitorBlock{1, -1, 0, 0};
    fTrims[c] = 64;
  }
  fMixer = static_cast<uint8_t*>(DriverPool::Allocate(kMixerBytes));
  fStore = static_cast<uint8_t*>(DriverPool::Allocate(kMixerStoreBytes));
  if (!fMixer || !fStore) {
    SetDriverError(status, 13, kSource, __LINE__);
    return;
  }
  std::memset(fMixer, 0, kMixerBytes);
  // Balance and width planes at 64, the preference plane clear, every
  // input paired with itself.
  std::memset(fStore, 64, 2 * 4608);
  std::memset(fStore + 2 * 4608, 0, 4608);
  for (uint32_t i = 0; i < kChannelCount; ++i) std::memcpy(fStore + 3 * 4608 + 4 * i, &i, 4);
  KeInitializeDpc(&fDpc, PeriodDpc, this);
  __atomic_store_n(&gInstance, this, __ATOMIC_SEQ_CST);
  fInstance = true;
}

SLDriver::~SLDriver() {
  if (fInstance) {
    StopStream();
    KeRemoveQueueDpc(&fDpc);
    KeFlushQueuedDpcs();
    __atomic_store_n(&gInstance, static_cast<SLDriver*>(nullptr), __ATOMIC_SEQ_CST);
  }
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    delete fPyrrins[slot];
    delete fTrosks[slot];
    delete fNanos[slot];
    delete fHalveks[slot];
    delete fUnknowns[slot];
  }
  delete fLinks;
  if (fMixer) DriverPool::Free(fMixer);
  if (fStore) DriverPool::Free(fStore);
  FreeStaging();
}

void SLDriver::Lock() { KeWaitForSingleObject(&fApiMutex, Executive, KernelMode, FALSE, nullptr); }
void SLDriver::Unlock() { KeReleaseMutex(&fApiMutex, FALSE); }

bool SLDriver::Initialise() {
  SetPciCommandBits(fCardDevice, 7);
  fHardware = CreateHardware();
  if (CardMixer* mixer = Mixer()) mixer->ResetTalkback();
  return fHardware != nullptr;
}

void SLDriver::LoadHardware(StatusBlock* status, bool force) {
  if (fLoaded && !force) return;
  if (!fHardware || HasError(status)) return;
  BeginConfigChange(status);
  if (HasError(status)) return;
  StatusBlock scratch{};
  if (IsFeatureSupported(4, &scratch) > 0) fBlockLength = 12;
  fLoaded = true;
  ReallocateBuffers();
  EndConfigChange(status);
  // The stored settings; a stream the card cannot take leaves it as it is.
  // The interfaces they name are attached from their records and the
  // settings read once more, so that a rate only those interfaces run
  // (96 kHz on a Pyrrin) and their states are taken before the boxes
  // answer over their links.
  StatusBlock stored{};
  if (LoadSettingsFromRegistry(&stored) && CreateInterfaces()) {
    StatusBlock again{};
    LoadSettingsFromRegistry(&again);
  }
}

// ---- clients ----

uint32_t SLDriver::RegisterClient(StatusBlock* status, uint32_t kind, const ClientTarget& target, uint64_t sessionId) {
  if (!fLoaded) {
    LoadHardware(status, false);
    if (HasError(status)) return 0;
    if (!fLoaded) {
      SetDriverError(status, 4, kSource, __LINE__);
      return 0;
    }
  }
  auto* c = static_cast<ClientRecord*>(DriverPool::Allocate(sizeof(ClientRecord)));
  if (!c) {
    SetDriverError(status, 13, kSource, __LINE__);
    return 0;
  }
  std::memset(c, 0, sizeof *c);
  c->id = fNextClientId;
  fNextClientId = fNextClientId >= 0x7FFFFFFF ? 1 : fNextClientId + 1;
  c->kind = kind;
  c->eventTarget = target;
  c->sessionId = sessionId;
  KIRQL old;
  KeAcquireSpinLock(&fClientLock, &old);
  c->next = fClients;
  fClients = c;
  KeReleaseSpinLock(&fClientLock, old);
  return c->id;
}

ClientRecord* SLDriver::FindClient(uint32_t id, uint64_t sessionId, bool anySession) {
  for (ClientRecord* c = fClients; c; c = c->next)
    if (c->id == id) return anySession || c->sessionId == sessionId ? c : nullptr;
  return nullptr;
}

uint32_t SLDriver::ClientCount() {
  uint32_t n = 0;
  for (ClientRecord* c = fClients; c; c = c->next) ++n;
  return n;
}

void SLDriver::BindClient(uint32_t id, PFILE_OBJECT fileObject) {
  for (ClientRecord* c = fClients; c; c = c->next)
    if (c->id == id) c->fileObject = fileObject;
}

void SLDriver::UnregisterClient(ClientRecord* client) {
  if (!client) return;
  if (fTimecodeOwner == static_cast<int64_t>(client->id)) fTimecodeOwner = -1;
  SetClientTickTarget(client, ClientTarget{});
  StopClientAudio(client);
  KIRQL old;
  KeAcquireSpinLock(&fClientLock, &old);
  for (ClientRecord** p = &fClients; *p; p = &(*p)->next)
    if (*p == client) {
      *p = client->next;
      break;
    }
  KeReleaseSpinLock(&fClientLock, old);
  DriverPool::Free(client);
}

void SLDriver::UnregisterClientsOf(PFILE_OBJECT fileObject, uint64_t sessionId) {
  for (;;) {
    ClientRecord* found = nullptr;
    for (ClientRecord* c = fClients; c && !found; c = c->next)
      if ((fileObject && c->fileObject == fileObject) || (!fileObject && c->sessionId == sessionId)) found = c;
    if (!found) return;
    UnregisterClient(found);
  }
}

bool SLDriver::WaveTakenBy(PFILE_OBJECT fileObject, uint64_t sessionId) const {
  for (const ClientRecord* c = fClients; c; c = c->next)
    if (c->waveTaken && ((fileObject && c->fileObject == fileObject) || (!fileObject && c->sessionId == sessionId)))
      return true;
  return false;
}

void SLDriver::SetClientTickTarget(ClientRecord* client, const ClientTarget& target) {
  const bool had = client->tickTarget.session != 0;
  const bool has = target.session != 0;
  KIRQL old;
  KeAcquireSpinLock(&fClientLock, &old);
  client->tickTarget = target;
  KeReleaseSpinLock(&fClientLock, old);
  if (has && !had) ++fTickClients;
  if (!has && had && fTickClients) --fTickClients;
}

void SLDriver::StartClientAudio(StatusBlock* status, ClientRecord* c) {
  if (c->audioRunning) return;
  // In double-rate DMA mode the clients map the staging buffer, one period
  // in their full-rate layout, in place of the split DMA layout.
  void* buffer = fDoubleRate ? static_cast<void*>(fStaging) : fHardware ? fHardware->GetBufferAddress() : nullptr;
  const uint32_t length = fDoubleRate ? fStagingLength : fHardware ? fHardware->GetBufferLength() : 0;
  if (!buffer || !length) {
    SetDriverError(status, 16, kSource, __LINE__);
    return;
  }
  PMDL mdl = BuildNonPagedMdl(buffer, length);
  void* view = mdl ? MapMdl(mdl, c->kind == 1 ? UserMode : KernelMode) : nullptr;
  if (!view) {
    if (mdl) FreeNonPagedMdl(mdl);
    SetDriverError(status, 16, kSource, __LINE__);
    return;
  }
  KIRQL old;
  KeAcquireSpinLock(&fClientLock, &old);
  c->mdl = mdl;
  c->view = view;
  c->audioRunning = true;
  KeReleaseSpinLock(&fClientLock, old);
  if (fStreaming) {
    InterlockedIncrement(&fStreamingClients);
    return;
  }
  if (fConfigChanges > 0) {
    SetDriverError(status, 8, kSource, __LINE__);
    StopClientAudio(c);
    return;
  }
  StopStream();
  InterlockedIncrement(&fStreamingClients);
  StartStreaming(status);
  if (HasError(status)) {
    InterlockedExchange(&fStreamingClients, 1);
    StopClientAudio(c);
    InterlockedExchange(&fStreamingClients, 0);
    RunIdle();
  }
}

void SLDriver::StopClientAudio(ClientRecord* c) {
  if (!c->audioRunning) return;
  KIRQL old;
  KeAcquireSpinLock(&fClientLock, &old);
  c->audioRunning = false;
  PMDL mdl = c->mdl;
  void* view = c->view;
  c->mdl = nullptr;
  c->view = nullptr;
  KeReleaseSpinLock(&fClientLock, old);
  if (InterlockedDecrement(&fStreamingClients) < 0) InterlockedExchange(&fStreamingClients, 0);
  if (mdl) {
    if (view) MmUnmapLockedPages(view, mdl);
    FreeNonPagedMdl(mdl);
  }
}

void SLDriver::ResetDriverState() {
  PostEvent(3, 0);
  if (fLoaded) {
    StopStream();
    fLoaded = false;
  }
  // Each client goes as UnregisterClient takes it: its view is stopped
  // and unmapped before the record is freed.
  while (fClients) UnregisterClient(fClients);
  fNextClientId = 1;
  fTickClients = 0;
  InterlockedExchange(&fStreamingClients, 0);
  fConfigChanges = 0;
  if (fHardware) fHardware->FreeAudioBuffer();
  FreeStaging();
}

void SLDriver::FreeStaging() {
  if (fStaging) DriverPool::Free(fStaging);
  fStaging = nullptr;
  fStagingLength = 0;
}

uint32_t SLDriver::StagingBytes() const {
  const uint64_t slots = EnabledInputs() + EnabledOutputs() + 2;
  const uint64_t bytes = 4 * slots * fBufferMultiple * fBufferSize * fBlockLength * (fQuadRate ? 4 : 2);
  return bytes > 0x7FFF0000ull ? 0 : static_cast<uint32_t>(bytes);
}

void SLDriver::SetTimecodeFormat(uint32_t rate, uint32_t format) {
  if (rate == fFrameRate && format == fFrameFormat) return;
  fFrameRate = rate;
  fFrameFormat = format;
  if (format == 3) fLastDropRate = rate;
  // The generator's frame rates in hundredths of a frame per second.
  static constexpr uint32_t kRates[4] = {2400, 2500, 2997, 3000};
  if (fHardware) fHardware->SetFrameRates(kRates[rate & 3], kRates[format & 3]);
  ApplyTimecodeOutput();
  PostEvent(6, 0);
}

void SLDriver::PostEvent(uint32_t code, uint32_t value) {
  KIRQL old;
  KeAcquireSpinLock(&fClientLock, &old);
  for (ClientRecord* c = fClients; c; c = c->next) NotifySink::PostEvent(c->eventTarget, code, value, 0);
  KeReleaseSpinLock(&fClientLock, old);
}

// ---- configuration, rate and buffers ----

uint32_t SLDriver::BeginConfigChange(StatusBlock* status) {
  if (fStreamingClients > 0) {
    SetDriverError(status, 7, kSource, __LINE__);
    return 0;
  }
  if (fStreaming) {
    StopStream();
    RunIdle();
  }
  return static_cast<uint32_t>(++fConfigChanges);
}

void SLDriver::GetMixerMeters(StatusBlock* status, const uint8_t*, uint8_t*) {
  SetDriverError(status, 14, kSource, __LINE__);
}

void SLDriver::GetDSPResourcePercent(StatusBlock* status, uint32_t*, uint32_t*) {
  SetDriverError(status, 14, kSource, __LINE__);
}

void SLDriver::EndConfigChange(StatusBlock*) {
  const LONG was = fConfigChanges;
  if (fConfigChanges > 0) --fConfigChanges;
  if (was == 1) {
    ReloadMixer();
    ApplyInputTrims();
    ReallocateBuffers();
  }
  PostEvent(5, 0);
}

uint32_t SLDriver::RequiredBufferWords() const {
  const uint64_t slots = EnabledInputs() + ExtraInputs() + EnabledOutputs() + ExtraOutputs() + 2;
  uint64_t words = std::max<uint64_t>(2048, 2 * slots * fBufferMultiple * fBufferSize * fBlockLength);
  if (fQuadRate) words *= 2;
  return words > 0x3FFFFFFFull ? 0 : static_cast<uint32_t>(words);
}

void SLDriver::ReallocateBuffers() {
  if (!fLoaded || !fHardware) return;
  StopStream();
  fHardware->FreeAudioBuffer();
  FreeStaging();
  if (!fInputOrder.valid) BuildOrder(fInputOrder, fInputs, false);
  if (!fOutputOrder.valid) BuildOrder(fOutputOrder, fOutputs, true);
  StatusBlock scratch{};
  StartEngine(&scratch, false);
  const uint32_t words = RequiredBufferWords();
  if (!words || fHardware->AllocateAudioBuffer(4 * words) != 0) {
    if (fHardware->AllocateAudioBuffer(8192) != 0) DbgPrintEx(0, 0, "Error 13: no audio buffer\n");
  }
  if (fDoubleRate) {
    const uint32_t bytes = StagingBytes();
    fStaging = bytes ? static_cast<uint32_t*>(DriverPool::Allocate(bytes)) : nullptr;
    if (fStaging) {
      fStagingLength = bytes;
      std::memset(fStaging, 0, bytes);
    } else {
      DbgPrintEx(0, 0, "Error 13: no staging buffer\n");
    }
  }
  PostEvent(2, 0);
  RunIdle();
}

uint32_t SLDriver::GetSampleRate() const {
  const uint32_t base = fHardware && fHardware->Is48kFamily() ? 48000 : 44100;
  return base * fRateMultiple;
}

bool SLDriver::IsSupportedRate(uint32_t rate) const {
  if (rate == 44100 || rate == 48000) return true;
  for (uint32_t m : {2u, 4u}) {
    if (rate != 44100 * m && rate != 48000 * m) continue;
    for (uint32_t slot = 0; slot < kSlots; ++slot)
      if (fSlotInterface[slot] && fSlotInterface[slot]->SupportsRateMultiple(m)) return true;
  }
  return false;
}

void SLDriver::SetSampleRate(StatusBlock* status, uint32_t rate, bool allowMultipleChange) {
  if (rate == GetSampleRate()) return;
  if (!IsSupportedRate(rate)) {
    SetDriverError(status, 14, kSource, __LINE__);
    return;
  }
  const uint32_t multiple = rate <= 48000 ? 1 : rate <= 96000 ? 2 : 4;
  const uint32_t base = rate / multiple;
  if (multiple == fRateMultiple) {
    SetBaseRate(status, base);
    return;
  }
  // Another multiple changes the stream's layout: refused while a client
  // streams whatever the rate.
  if (fStreamingClients > 0 || !allowMultipleChange) {
    SetDriverError(status, 7, kSource, __LINE__);
    return;
  }
  if (!BeginConfigChange(status)) return;
  fRateMultiple = multiple;
  // The boxes follow first, over links that are still at the old speed.
  if (fLinks) fLinks->WaitIdle();
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    fLinkState[slot] = 0;
    SLInterface* i = fSlotInterface[slot];
    StatusBlock ignored{};
    if (i && i->SupportsRateMultiple(multiple)) i->SetRateMultiple(&ignored, multiple);
  }
  if (fLinks) fLinks->WaitIdle();
  SleepTicks(6);
  // A multiple the card cannot run natively carries every channel as two
  // slots at half that multiple.
  fDoubleRate = !IsNativeRateMultiple(multiple);
  const uint32_t dmaMultiple = fDoubleRate ? multiple / 2 : multiple;
  fQuadRate = dmaMultiple == 2;
  uint32_t mask = 0;
  for (uint32_t slot = 0; slot < kSlots && fQuadRate; ++slot) {
    SLInterface* i = fSlotInterface[slot];
    if (!i || fSlotLost[slot] || !i->SupportsLinkMultiple(dmaMultiple)) mask |= 1u << slot;
  }
  // The mix lets go of every voice before the pool takes its new size.
  ApplyRateMultiple();
  SetHardwareRateMultiple(multiple, mask);
  fListsDirty = true;
  fInputOrder.valid = fOutputOrder.valid = false;
  SetBaseRate(status, base);
  EndConfigChange(status);
}

void SLDriver::SetHardwareRateMultiple(uint32_t multiple, uint32_t halfRateMask) {
  if (fHardware) fHardware->SetRateMultipleAndLinks(multiple, halfRateMask);
  if (fLinks) {
    fLinks->SetQuadRate(fQuadRate);
    fLinks->SetHalfRate(halfRateMask, multiple);
  }
}

void SLDriver::SetBaseRate(StatusBlock* status, uint32_t rate) {
  if (rate != 44100 && rate != 48000) {
    SetDriverError(status, 11, kSource, __LINE__);
    return;
  }
  if (fHardware) fHardware->SetRateFamily48k(rate == 48000);
  PostEvent(5, 0);
}

void SLDriver::SetClockSource(uint32_t source) {
  if (fHardware) fHardware->SelectClockSource(source);
  PostEvent(5, 0);
}

// ---- the stream ----

void SLDriver::StartEngine(StatusBlock* status, bool reuse) {
  if (!fHardware) return;
  if (!reuse) {
    for (ClientRecord* c = fClients; c; c = c->next)
      if (c->view) {
        SetDriverError(status, 7, "PCIKQRDriver", __LINE__);
        return;
      }
  }
  if (!fInputOrder.valid) BuildOrder(fInputOrder, fInputs, false);
  if (!fOutputOrder.valid) BuildOrder(fOutputOrder, fOutputs, true);
  // The channel table: byte n (stored at index n XOR 3) is the n-th input
  // of the order, channel + channel / 24.
  uint8_t map[96] = {};
  uint32_t n = 0;
  for (uint32_t p = 0; p < fInputOrder.enabled + fInputOrder.extra && p < kChannelCount; ++p) {
    const uint32_t c = fInputOrder.channels[p];
    map[n++ ^ 3] = static_cast<uint8_t>(c + c / SLInterface::kChannels);
  }
  const uint32_t table = fHardware->ReadControl(kChannelTableWord);
  for (uint32_t w = 0; w < 24 && table; ++w) {
    uint32_t word;
    std::memcpy(&word, map + 4 * w, 4);
    fHardware->WriteDsp(table + 4 * w, word);
  }
  // Each output pair's target in the mixer: a pair the host plays starts
  // from its samples.
  RefreshMixerOutputs();
  fHardware->WriteControl(PCIKQRNanoDriver::kStreamFlag, reuse ? 0 : 1);
  fHardware->WriteControl(PCIKQRNanoDriver::kInputSlotsWord, reuse ? EnabledInputs() + ExtraInputs() : 0);
  fHardware->WriteControl(PCIKQRNanoDriver::kOutputSlotsWord, reuse ? EnabledOutputs() + ExtraOutputs() : 0);
}

void SLDriver::StartStreaming(StatusBlock* status) {
  if (!fHardware) return;
  if (fHardware->GetBufferLength() != 4ull * RequiredBufferWords()) {
    SetDriverError(status, 16, kStreamSource, __LINE__);
    return;
  }
  StartEngine(status, true);
  if (HasError(status)) return;
  const uint32_t m = fBufferMultiple;
  fHardware->SetPeriodSize(m == 1 ? 0 : m == 4 ? 1 : m == 16 ? 2 : 3);
  fHardware->SetPeriodCount(2 * fBufferSize);
  if (fDoubleRate && (!fStaging || fStagingLength < StagingBytes())) {
    SetDriverError(status, 16, kStreamSource, __LINE__);
    return;
  }
  ConfigureStream(EnabledOutputs(), EnabledInputs(), EnabledOutputs() + ExtraOutputs(), EnabledInputs() + ExtraInputs(),
                  m, fBufferSize, 2);
  fStreaming = true;
  fArmed = true;
  fHardware->SetRunning(true);
}

void SLDriver::RunIdle() {
  if (!fHardware || !fHardware->GetBufferAddress() || fHardware->GetBufferLength() < 8192) return;
  fStreaming = false;
  InterlockedExchange(&fStreamingClients, 0);
  fHardware->SetPeriodSize(2);
  fHardware->SetPeriodCount(4);
  StatusBlock scratch{};
  StartEngine(&scratch, false);
  ConfigureStream(0, 0, 0, 0, 16, 1, 4);
  fArmed = true;
  fHardware->SetRunning(true);
}

void SLDriver::Suspend() {
  if (fSuspended) return;
  StopStream();
  if (fHardware) fHardware->Shutdown();
  fSuspended = true;
}

namespace {

struct ResumeWork : PoolObject {
  SLDriver* card;
  PIO_WORKITEM item;
};

void ResumeLater(PDEVICE_OBJECT, PVOID context) {
  auto* work = static_cast<ResumeWork*>(context);
  // The card may have gone while the item waited.
  if (SLDriver::GetCardObject() == work->card) work->card->Resume();
  IoFreeWorkItem(work->item);
  delete work;
}

}  // namespace

void SLDriver::Resume() {
  if (KeGetCurrentIrql() > PASSIVE_LEVEL) {
    auto* work = new (std::nothrow) ResumeWork;
    if (!work) return;
    work->card = this;
    work->item = IoAllocateWorkItem(fCardDevice);
    if (!work->item) {
      delete work;
      return;
    }
    IoQueueWorkItem(work->item, ResumeLater, DelayedWorkQueue, work);
    return;
  }
  if (!fSuspended) return;
  SetPciCommandBits(fCardDevice, 7);
  if (fHardware) fHardware->Reboot();
  RunIdle();
  fSuspended = false;
  RestoreHardware();
}

void SLDriver::StopStream() {
  fArmed = false;
  fStreaming = false;
  if (fHardware) fHardware->SetRunning(false);
  fArmed = false;
  fStreaming = false;
}

void SLDriver::ConfigureStream(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f, uint32_t g) {
  fArmed = false;
  if (fQuadRate) e *= 2;
  fF = f * e;
  fClientF = fDoubleRate ? 2 * fF : fF;
  fG = static_cast<int32_t>(fBlockLength * (c + d + 2));
  fClientG = static_cast<int32_t>(fBlockLength * (a + b + 2));
  fP = fG * static_cast<int32_t>(e * f);
  fL = fP * static_cast<int32_t>(g);
  fReadHead = fL - fP;
  fDmaPoint = -2;
  InterlockedExchange(&fPositionLost, 0);
  InterlockedExchange(&fOverlap, 0);
  fStamp = TimeStamp{};
  if (fHardware && fHardware->GetBufferAddress())
    std::memset(fHardware->GetBufferAddress(), 0, fHardware->GetBufferLength());
}

void SLDriver::OnDmaPointAt(int32_t dmaPoint) {
  if (!fArmed || fP <= 0) return;
  const int32_t start = fP * (dmaPoint / fP);
  int32_t readHead = start - fP;
  if (readHead < 0) readHead = fL - fP;
  if (readHead == fReadHead) return;
  if (readHead < 0 || readHead >= fL) {
    const int32_t writeHead = start + fP >= fL ? 0 : start + fP;
    DbgPrintEx(0, 0, "ReadHead out of bounds: dmaPoint %08x, readHead %08x, writeHead %08x, len %08x\n", dmaPoint,
               readHead, writeHead, fL);
    return;
  }
  fDmaPoint = dmaPoint;
  fReadHead = readHead;
  fStamp.offset = static_cast<int64_t>((dmaPoint % fP) / fG) * 16;
  fStamp.interruptMicroseconds = Microseconds();
  if (fDpcQueued || fPeriodOutstanding) InterlockedExchange(&fOverlap, 1);
  if (!fDpcQueued) {
    InterlockedExchange(&fDpcQueued, 1);
    InterlockedExchange(&fPeriodOutstanding, 1);
    KeInsertQueueDpc(&fDpc, nullptr, this);
  }
}

void SLDriver::PeriodDpc(PKDPC, PVOID context, PVOID, PVOID) { static_cast<SLDriver*>(context)->RunPeriod(); }

int64_t SLDriver::GetFramePosition(const uint32_t* lastSlot) const {
  int64_t position;
  if (fHardware && fHardware->ClockSource() == 2) position = static_cast<int64_t>(lastSlot[7]) - 5760000 - 45;
  else position = static_cast<int64_t>((static_cast<uint64_t>(lastSlot[5]) << 32) | lastSlot[6]);
  return position * fRateMultiple;
}

void SLDriver::RunPeriod() {
  InterlockedExchange(&fDpcQueued, 0);
  if (!fArmed) return;
  const bool lost = fDmaPoint == -1;
  int32_t readOffset = 0, writeOffset = 0;
  if (lost) {
    InterlockedExchange(&fPositionLost, 1);
  } else {
    const int32_t start = fP * (fDmaPoint / fP);
    readOffset = start - fP < 0 ? fL - fP : start - fP;
    writeOffset = start + fP >= fL ? 0 : start + fP;
  }
  InterlockedExchange(&fInProgress, 1);
  auto* ring = static_cast<uint32_t*>(fHardware->GetBufferAddress());
  if (!lost && ring) {
    fStamp.dpcMicroseconds = Microseconds();
    const uint32_t* lastSlot = ring + readOffset + fG - static_cast<int32_t>(fBlockLength);
    fStamp.position = GetFramePosition(lastSlot) + 16 * static_cast<int64_t>(fF);
    const PeriodStamp stamp = AsStamp(fStamp);
    KeAcquireSpinLockAtDpcLevel(&fClientLock);
    for (ClientRecord* c = fClients; c; c = c->next)
      if (c->tickTarget.session) NotifySink::PostTick(c->tickTarget, stamp);
    if (fStreaming) {
      int32_t clientRead = readOffset, clientWrite = writeOffset;
      if (fDoubleRate && fStaging) {
        // The clients' period: each input's two DSP slots (the even and
        // the odd samples) merged into its one full-rate slot, the outputs
        // silent until the clients add theirs.
        std::memset(fStaging, 0, fStagingLength);
        const uint32_t inputs = EnabledInputs(), outputs = EnabledOutputs();
        const uint32_t outputSlots = outputs + ExtraOutputs();
        for (uint32_t i = 0; i < inputs && i < ExtraInputs(); ++i)
          MergeSplitPair(fStaging + fBlockLength * (1 + outputs + i),
                         ring + readOffset + fBlockLength * (1 + outputSlots + i), static_cast<uint32_t>(fClientG),
                         static_cast<uint32_t>(fG), fBlockLength * inputs, fF);
        clientRead = clientWrite = 0;
      } else {
        // The outputs of the region the DSP fetches next start silent.
        for (uint32_t g = 0; g < fF; ++g)
          std::memset(ring + writeOffset + g * fG + fBlockLength, 0, 4ull * fBlockLength * EnabledOutputs());
      }
      for (ClientRecord* c = fClients; c; c = c->next) {
        if (!c->audioRunning || !c->view) continue;
        InterlockedIncrement(&fInProgress);
        const uint64_t base = reinterpret_cast<uintptr_t>(c->view);
        NotifySink::PostBufferSwitch(c->bufferTarget, stamp, base + 4ull * clientRead, base + 4ull * clientWrite);
      }
    }
    KeReleaseSpinLockFromDpcLevel(&fClientLock);
    // The link bytes: the boxes' from the groups the DSP wrote, ours into
    // the groups it fetches next.
    if (fLinks)
      for (uint32_t g = 0; g < fF; ++g)
        fLinks->ExchangeFrame(ring + readOffset + g * fG + fG - static_cast<int32_t>(fBlockLength),
                              ring + writeOffset + g * fG);
    SendSyncKeepAlive();
  }
  OnPeriod(static_cast<uint32_t>(writeOffset));
  ServiceBuffers();
}

void SLDriver::ServiceBuffers() {
  if (InterlockedDecrement(&fInProgress) != 0) return;
  InterlockedExchange(&fInProgress, 0);
  auto* ring = fHardware ? static_cast<uint32_t*>(fHardware->GetBufferAddress()) : nullptr;
  // The region the DSP fetches next: the period after the DMA point's.
  auto nextRegion = [&]() -> uint32_t* {
    if (!ring || fP <= 0) return nullptr;
    if (fDmaPoint == -1) {
      InterlockedExchange(&fPositionLost, 1);
      return ring;
    }
    int32_t start = fP * (fDmaPoint / fP + 1);
    if (start >= fL) start = 0;
    return ring + start;
  };
  const bool streaming = fStreaming && fStreamingClients > 0 && fPositionLost == 0;
  if (streaming && fDoubleRate && fStaging) {
    // Dimmed in the clients' layout, where each output has its one slot,
    // then split into the DSP's two slots per output.
    ApplyOutputGains(fStaging, fClientF, static_cast<uint32_t>(fClientG));
    if (uint32_t* region = nextRegion()) {
      const uint32_t outputs = EnabledOutputs();
      for (uint32_t i = 0; i < outputs && i < ExtraOutputs(); ++i)
        SplitMergedPair(region + fBlockLength * (i + 1), fStaging + fBlockLength * (1 + i), static_cast<uint32_t>(fG),
                        fBlockLength * outputs, static_cast<uint32_t>(fClientG), fF);
    }
  }
  if (streaming && !fDoubleRate)
    if (uint32_t* region = nextRegion()) ApplyOutputGains(region, fF, static_cast<uint32_t>(fG));
  // Outstanding until the region the DSP fetches next is whole, dimmed
  // too: an interrupt before then is an overlap.
  InterlockedExchange(&fPeriodOutstanding, 0);
  const bool lost = InterlockedExchange(&fPositionLost, 0) != 0;
  const bool overlap = InterlockedExchange(&fOverlap, 0) != 0;
  if (lost) PostEvent(0, 25);
  if (overlap) PostEvent(0, 29);
}

void SLDriver::ApplyOutputGains(uint32_t* region, uint32_t groups, uint32_t groupWords) {
  CardMixer* mixer = Mixer();
  if (!mixer || !region || !fStreaming || fBlockLength != 12 || !mixer->AnyDimEngaged()) return;
  uint32_t gains[kChannelCount];
  const uint32_t outputs = EnabledOutputs();
  bool any = false;
  for (uint32_t j = 0; j < outputs && j < kChannelCount; ++j) {
    gains[j] = mixer->DimGain(fOutputOrder.channels[j] / 2);
    any = any || gains[j] != 256;
  }
  if (any) ScaleOutputSlots(region, groups, groupWords, outputs, gains);
}

void SLDriver::OnPeriod(uint32_t writeOffset) {
  if (!fHardware) return;
  // The reader's sync status while the card's clock comes from timecode.
  if (const uint32_t clock = fHardware->ClockSource(); clock >= 3 && clock <= 7) {
    const uint32_t status = fHardware->ReadSyncStatus();
    if (status != fSyncState) SetSyncState(status);
  }
  fHardware->WriteTimecodeOutput(fStamp.position);
  RunTimecodeGenerator(writeOffset);
  // The frames a second the reader counted: 24, 25, 29 (drop frame), 30.
  switch (fHardware->ReadSmpteRate()) {
    case 24: SetSMPTEFormatFromReader(0); break;
    case 25: SetSMPTEFormatFromReader(1); break;
    case 29: SetSMPTEFormatFromReader(2); break;
    case 30: SetSMPTEFormatFromReader(3); break;
  }
  // A link that fell silent at the double rate goes to half rate; its bytes
  // are then read from every other frame group.
  if (fHardware->UpdateLinkLock(GetLinkStatus()) && fLinks)
    fLinks->SetHalfRate(fHardware->HalfRateMask(), fHardware->RateMultiple());
}

}  // namespace sl
