// The port class's own objects behind the interfaces of portcls.h: the
// service group, the WaveCyclic and WaveRT ports and the WaveRT port's
// stream pages. The port side of a filter (the audio engine's view) reaches
// them here: a WaveCyclic port counts the Notify calls per service group
// and hands them to the group's members.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ks/portcls.h"
#include "platform/wdm/irql.h"

struct KEVENT;

namespace platform::ks {

class ServiceGroup : public IServiceGroup, public CUnknown {
 public:
  explicit ServiceGroup(PUNKNOWN outer) : CUnknown(outer) {}
  ~ServiceGroup() override;
  IMP_UNKNOWN_FORWARDING
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;
  void RequestService() override;
  NTSTATUS AddMember(PSERVICESINK sink) override;
  void RemoveMember(PSERVICESINK sink) override;
  void SupportDelayedService() override {}
  void RequestDelayedService(ULONGLONG) override {}
  void CancelDelayedService() override {}
  // Times the group was served (Notify or RequestService).
  ULONG Requests() const { return static_cast<ULONG>(fRequests); }

 private:
  KSPIN_LOCK fLock = 0;
  PSERVICESINK fMembers[8] = {};
  volatile LONG fRequests = 0;
};

class PortWaveCyclic : public IPortWaveCyclic, public CUnknown {
 public:
  PortWaveCyclic() : CUnknown(nullptr) {}
  ~PortWaveCyclic() override;
  IMP_UNKNOWN_FORWARDING
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;
  NTSTATUS Init(PDEVICE_OBJECT deviceObject, PIRP irp, PUNKNOWN unknownMiniport, PUNKNOWN unknownAdapter,
                PRESOURCELIST resourceList) override;
  void Notify(PSERVICEGROUP serviceGroup) override;
  // The subdevice goes: the port lets go of its miniport, which breaks the
  // miniport's reference back to the port.
  void Disconnect();
  PMINIPORTWAVECYCLIC Miniport() const { return fMiniport; }
  PPCFILTER_DESCRIPTOR Description() const { return fDescription; }
  ULONG Notifications() const { return static_cast<ULONG>(fNotifications); }

 private:
  PMINIPORTWAVECYCLIC fMiniport = nullptr;
  PPCFILTER_DESCRIPTOR fDescription = nullptr;
  volatile LONG fNotifications = 0;
};

class PortWaveRT : public IPortWaveRT, public CUnknown {
 public:
  PortWaveRT() : CUnknown(nullptr) {}
  ~PortWaveRT() override;
  IMP_UNKNOWN_FORWARDING
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;
  NTSTATUS Init(PDEVICE_OBJECT deviceObject, PIRP irp, PUNKNOWN unknownMiniport, PUNKNOWN unknownAdapter,
                PRESOURCELIST resourceList) override;
  void Disconnect();
  PMINIPORTWAVERT Miniport() const { return fMiniport; }
  PPCFILTER_DESCRIPTOR Description() const { return fDescription; }

 private:
  PMINIPORTWAVERT fMiniport = nullptr;
  PPCFILTER_DESCRIPTOR fDescription = nullptr;
};

// One open MIDI pin as its port serves it: a capture pin's received bytes
// wait here for the program (the event is set when some arrive), a render
// pin's bytes wait here until the stream takes them. Bounded both ways:
// a program that stops reading loses the newest input (counted), one that
// writes faster than the stream takes is told to wait.
struct MidiPinQueue {
  static constexpr size_t kLimit = 64u << 10;
  PMINIPORTMIDISTREAM stream = nullptr;  // not referenced: the pin file holds it
  bool capture = false;
  KEVENT* event = nullptr;
  std::mutex lock;
  std::deque<uint8_t> bytes;
  uint64_t dropped = 0;
};

class PortMidi : public IPortMidi, public CUnknown {
 public:
  PortMidi() : CUnknown(nullptr) {}
  ~PortMidi() override;
  IMP_UNKNOWN_FORWARDING
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;
  NTSTATUS Init(PDEVICE_OBJECT deviceObject, PIRP irp, PUNKNOWN unknownMiniport, PUNKNOWN unknownAdapter,
                PRESOURCELIST resourceList) override;
  void Notify(PSERVICEGROUP serviceGroup) override;
  void RegisterServiceGroup(PSERVICEGROUP) override {}
  void Disconnect();
  PMINIPORTMIDI Miniport() const { return fMiniport; }
  PPCFILTER_DESCRIPTOR Description() const { return fDescription; }
  void AddPin(const std::shared_ptr<MidiPinQueue>& pin);
  void RemovePin(const MidiPinQueue* pin);
  // Serves every pin: at dispatch level for a Notify from dispatch level,
  // at the caller's level for a Notify from passive level and for a
  // program's read or write (a stream may take render bytes only at
  // passive level, and takes none above it). A call while another thread
  // serves leaves the work to that thread, which goes round once more.
  void Serve(bool atDispatch = false);
  ULONG Notifications() const { return static_cast<ULONG>(fNotifications); }

 private:
  void ServeOnce(bool atDispatch);

  PMINIPORTMIDI fMiniport = nullptr;
  PPCFILTER_DESCRIPTOR fDescription = nullptr;
  std::mutex fPinsLock;
  std::vector<std::shared_ptr<MidiPinQueue>> fPins;
  std::atomic<bool> fServing{false};
  std::atomic<bool> fAgain{false};
  std::atomic<bool> fAgainAtDispatch{false};
  volatile LONG fNotifications = 0;
};

// The pages of one WaveRT pin: pool pages described by an MDL, mapped to a
// system address.
class PortWaveRTStream : public IPortWaveRTStream, public CUnknown {
 public:
  PortWaveRTStream() : CUnknown(nullptr) {}
  IMP_UNKNOWN_FORWARDING
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;
  PMDL AllocatePagesForMdl(PHYSICAL_ADDRESS highAddress, SIZE_T totalBytes) override;
  PVOID MapAllocatedPages(PMDL mdl, MEMORY_CACHING_TYPE cacheType) override;
  void UnmapAllocatedPages(PVOID baseAddress, PMDL mdl) override;
  void FreePagesFromMdl(PMDL mdl) override;
  ULONG GetPhysicalPagesCount(PMDL mdl) override;
};

}  // namespace platform::ks
