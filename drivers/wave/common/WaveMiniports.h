// The WaveCyclic and WaveRT miniports and their streams. A miniport
// describes one channel group in one direction of its parent; a stream
// converts one period per parent buffer switch between its host buffer and
// the parent's block. The WaveCyclic stream then tells the port (Notify on
// its service group), the WaveRT stream keeps a byte count, a position
// register and the program's notification event. Both drivers' forms are
// here: the parent kind marks ZSLWave's differences.
#pragma once

#include <cstdint>

#include "drivers/wave/common/FilterDescriptors.h"
#include "drivers/wave/common/HostBuffers.h"
#include "drivers/wave/common/KeepAlive.h"
#include "platform/ks/portcls.h"

namespace wave {

// A miniport's display text: the subdevice name or the friendly name.
struct NameString {
  char16_t text[64];
  void Set(const char16_t* value);
};

// The adapter's operations on a miniport, after the port class's own.
class WaveMiniportSetup {
 public:
  virtual void SetAdapter(PUNKNOWN adapter) = 0;
  virtual void SetCapture(bool capture) = 0;
  virtual void SetChannels(uint32_t firstChannel, uint32_t channels) = 0;
  virtual void GetNameObjects(NameString** subdeviceName, NameString** friendlyName, uint32_t channelIndex) = 0;

 protected:
  ~WaveMiniportSetup() = default;
};

// The stream states as the streams keep them.
enum WaveStreamState : LONG { kStreamStopped = 0, kStreamPaused = 1, kStreamRunning = 2 };

// What both miniport kinds share: fields, setup, power and descriptors.
class WaveMiniportCore : public WaveMiniportSetup {
 public:
  void SetAdapter(PUNKNOWN adapter) override;
  void SetCapture(bool capture) override { fCapture = capture; }
  void SetChannels(uint32_t firstChannel, uint32_t channels) override {
    fFirstChannel = firstChannel;
    fChannels = channels;
  }
  void GetNameObjects(NameString** subdeviceName, NameString** friendlyName, uint32_t channelIndex) override;

  WaveParent Parent() const { return fParent; }
  bool Capture() const { return fCapture; }
  uint32_t FirstChannel() const { return fFirstChannel; }
  uint32_t Channels() const { return fChannels; }
  KeepAlive* GetKeepAlive() const { return fKeepAlive; }
  FilterDescriptorBlock* Descriptors() const { return fBlock; }
  FilterSettings Settings(bool realTime) const;
  bool PoweredDown() const { return fPoweredDown; }

 protected:
  explicit WaveMiniportCore(WaveParent parent) : fParent(parent) {}
  ~WaveMiniportCore();
  NTSTATUS InitCore(bool realTime);
  void PowerChange(POWER_STATE state);
  // The filter of this miniport's direction, and the format both kinds
  // agree on for a client's range.
  NTSTATUS DescribeFilter(PPCFILTER_DESCRIPTOR* description) const;
  NTSTATUS IntersectRange(bool realTime, PKSDATARANGE clientRange, PKSDATARANGE ownRange, ULONG outputSize,
                          PVOID resultantFormat, PULONG resultantFormatLength) const;

  WaveParent fParent;
  bool fCapture = false;
  uint32_t fFirstChannel = 0;
  uint32_t fChannels = 0;
  uint32_t fNameChannel = 0;
  bool fPoweredDown = false;
  FilterDescriptorBlock* fBlock = nullptr;
  NameString fSubdeviceName{};
  NameString fFriendlyName{};
  PUNKNOWN fAdapter = nullptr;
  KeepAlive* fKeepAlive = nullptr;
};

// SetFormat's checks, common to both stream kinds: the accepted rate and
// bits, or the error with the caller's format corrected as a hint.
NTSTATUS CheckStreamFormat(WaveParent parent, uint32_t channels, PKSDATAFORMAT format, uint32_t* rate,
                           uint32_t* bits);

class WaveCyclicMiniport : public IMiniportWaveCyclic, public WaveMiniportCore, public IPowerNotify, public CUnknown {
 public:
  WaveCyclicMiniport(PUNKNOWN outer, WaveParent parent) : WaveMiniportCore(parent), CUnknown(outer) {}
  ~WaveCyclicMiniport() override;
  IMP_UNKNOWN_FORWARDING
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;
  NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR* description) override;
  NTSTATUS DataRangeIntersection(ULONG pinId, PKSDATARANGE clientRange, PKSDATARANGE ownRange, ULONG outputSize,
                                 PVOID resultantFormat, PULONG resultantFormatLength) override;
  NTSTATUS Init(PUNKNOWN unknownAdapter, PRESOURCELIST resourceList, PPORTWAVECYCLIC port) override;
  NTSTATUS NewStream(PMINIPORTWAVECYCLICSTREAM* stream, PUNKNOWN outerUnknown, POOL_TYPE poolType, ULONG pin,
                     BOOLEAN capture, PKSDATAFORMAT dataFormat, PDMACHANNEL* dmaChannel,
                     PSERVICEGROUP* serviceGroup) override;
  void PowerChangeNotify(POWER_STATE state) override { PowerChange(state); }
  PPORTWAVECYCLIC Port() const { return fPort; }

 private:
  PPORTWAVECYCLIC fPort = nullptr;
};

class WaveCyclicStream : public IMiniportWaveCyclicStream, public PeriodListener, public CUnknown {
 public:
  WaveCyclicStream(PUNKNOWN outer, WaveParent parent) : PeriodListener(parent), CUnknown(outer), fParent(parent) {}
  ~WaveCyclicStream() override;
  IMP_UNKNOWN_FORWARDING
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;
  NTSTATUS Initialize(WaveCyclicMiniport* miniport, PKSDATAFORMAT format, PSERVICEGROUP* serviceGroup,
                      PDMACHANNEL* dmaChannel);
  NTSTATUS SetFormat(PKSDATAFORMAT dataFormat) override;
  ULONG SetNotificationFreq(ULONG interval, PULONG framingSize) override;
  NTSTATUS SetState(KSSTATE state) override;
  NTSTATUS GetPosition(PULONG position) override;
  NTSTATUS NormalizePhysicalPosition(PLONGLONG) override { return STATUS_NOT_SUPPORTED; }
  void Silence(PVOID, ULONG) override {}

  void OnPeriod(uint8_t* input, uint8_t* output, bool someStreamPaused) override;
  void AfterPeriod() override;
  void OnReset() override;

  CyclicBuffer* Buffer() const { return fBuffer; }
  LONG State() const;
  bool WarmingUp() const;

 private:
  WaveParent fParent;
  WaveCyclicMiniport* fMiniport = nullptr;
  PSERVICEGROUP fServiceGroup = nullptr;
  uint32_t fChannels = 0;
  uint32_t fRate = 0;
  uint32_t fBits = 0;
  volatile LONG fState = kStreamStopped;
  volatile LONG fWarmUp = 0;
  volatile LONG fPeriods = 0;
  KeepAlive* fKeepAlive = nullptr;
  bool fListening = false;
  CyclicBuffer* fBuffer = nullptr;
};

class WaveRTMiniport : public IMiniportWaveRT, public WaveMiniportCore, public IPowerNotify, public CUnknown {
 public:
  WaveRTMiniport(PUNKNOWN outer, WaveParent parent) : WaveMiniportCore(parent), CUnknown(outer) {}
  ~WaveRTMiniport() override;
  IMP_UNKNOWN_FORWARDING
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;
  NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR* description) override;
  NTSTATUS DataRangeIntersection(ULONG pinId, PKSDATARANGE clientRange, PKSDATARANGE ownRange, ULONG outputSize,
                                 PVOID resultantFormat, PULONG resultantFormatLength) override;
  NTSTATUS Init(PUNKNOWN unknownAdapter, PRESOURCELIST resourceList, PPORTWAVERT port) override;
  NTSTATUS NewStream(PMINIPORTWAVERTSTREAM* stream, PPORTWAVERTSTREAM portStream, ULONG pin, BOOLEAN capture,
                     PKSDATAFORMAT dataFormat) override;
  NTSTATUS GetDeviceDescription(PDEVICE_DESCRIPTION description) override;
  void PowerChangeNotify(POWER_STATE state) override { PowerChange(state); }

 private:
  PPORTWAVERT fPort = nullptr;
};

class WaveRTStream : public IMiniportWaveRTStreamNotification,
                     public PeriodListener,
                     public FramingSource,
                     public CUnknown {
 public:
  WaveRTStream(PUNKNOWN outer, WaveParent parent) : PeriodListener(parent), CUnknown(outer), fParent(parent) {}
  ~WaveRTStream() override;
  IMP_UNKNOWN_FORWARDING
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;
  NTSTATUS Initialize(WaveRTMiniport* miniport, PPORTWAVERTSTREAM portStream, PKSDATAFORMAT format);

  NTSTATUS SetFormat(PKSDATAFORMAT dataFormat) override;
  NTSTATUS SetState(KSSTATE state) override;
  NTSTATUS GetPosition(PKSAUDIO_POSITION position) override;
  NTSTATUS AllocateAudioBuffer(ULONG requestedSize, PMDL* mdl, ULONG* actualSize, ULONG* offsetFromFirstPage,
                               MEMORY_CACHING_TYPE* cacheType) override;
  void FreeAudioBuffer(PMDL mdl, ULONG size) override;
  void GetHWLatency(PKSRTAUDIO_HWLATENCY latency) override;
  NTSTATUS GetPositionRegister(PKSRTAUDIO_HWREGISTER reg) override;
  NTSTATUS GetClockRegister(PKSRTAUDIO_HWREGISTER) override { return STATUS_UNSUCCESSFUL; }
  NTSTATUS AllocateBufferWithNotification(ULONG notificationCount, ULONG requestedSize, PMDL* mdl, ULONG* actualSize,
                                          ULONG* offsetFromFirstPage, MEMORY_CACHING_TYPE* cacheType) override;
  void FreeBufferWithNotification(PMDL mdl, ULONG size) override { FreeAudioBuffer(mdl, size); }
  NTSTATUS RegisterNotificationEvent(PKEVENT event) override;
  NTSTATUS UnregisterNotificationEvent(PKEVENT event) override;

  void OnPeriod(uint8_t* input, uint8_t* output, bool someStreamPaused) override;
  void AfterPeriod() override;
  void OnReset() override;
  ULONG FramingBytes() override;

  RTBuffer* Buffer() const { return fBuffer; }
  uint64_t PositionRegister() const { return fRegister; }
  LONG State() const { return fState; }

 private:
  WaveParent fParent;
  PPORTWAVERTSTREAM fPortStream = nullptr;
  WaveRTMiniport* fMiniport = nullptr;
  LONGLONG fStamp = 0;
  PKEVENT fEvent = nullptr;
  ULONG fNotificationCount = 0;
  uint32_t fFirstChannel = 0;
  uint32_t fChannels = 0;
  bool fCapture = false;
  uint32_t fRate = 0;
  uint32_t fBits = 0;
  volatile uint64_t fRegister = 0;
  LONG fState = kStreamStopped;
  LONG fPeriods = 0;
  bool fWarmUp = false;
  KeepAlive* fKeepAlive = nullptr;
  bool fListening = false;
  RTBuffer* fBuffer = nullptr;
  KSPIN_LOCK fLock = 0;
};

}  // namespace wave
