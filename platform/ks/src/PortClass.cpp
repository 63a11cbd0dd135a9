// The port class's unknown base, identifiers, service groups and ports.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/ks/ports.h"
#include "platform/win32/sync.h"
#include "platform/wdm/irql.h"
#include "platform/wdm/ke.h"
#include "platform/wdm/mm.h"

namespace {
constexpr ULONG kPortTag = ZARN_POOL_TAG("PcPt");
constexpr GUID G(uint32_t d1, uint16_t d2, uint16_t d3, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e,
                 uint8_t f, uint8_t g, uint8_t h) {
  return GUID{d1, d2, d3, {a, b, c, d, e, f, g, h}};
}
}  // namespace

const GUID IID_IMiniport = G(0xB4C90A24, 0x5791, 0x11D0, 0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44);
const GUID IID_IMiniportWaveCyclic = G(0xB4C90A27, 0x5791, 0x11D0, 0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44);
const GUID IID_IMiniportWaveCyclicStream =
    G(0xB4C90A28, 0x5791, 0x11D0, 0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44);
const GUID IID_IMiniportWaveRT = G(0x0F9FC4D6, 0x6061, 0x4F3C, 0xB1, 0xFC, 0x07, 0x5E, 0x35, 0xF7, 0x96, 0x0A);
const GUID IID_IMiniportWaveRTStream = G(0x000AC9AB, 0xFAAB, 0x4F3D, 0x94, 0x55, 0x6F, 0xF8, 0x30, 0x6A, 0x74, 0xA0);
const GUID IID_IMiniportWaveRTStreamNotification =
    G(0x23759128, 0x96F1, 0x423B, 0xAB, 0x4D, 0x81, 0x63, 0x5B, 0xCF, 0x8C, 0xA1);
const GUID IID_IDmaChannel = G(0x22C6AC61, 0x851B, 0x11D0, 0x9A, 0x7F, 0x00, 0xAA, 0x00, 0x38, 0xAC, 0xFE);
const GUID IID_IDmaChannelSlave = G(0x22C6AC64, 0x851B, 0x11D0, 0x9A, 0x7F, 0x00, 0xAA, 0x00, 0x38, 0x08, 0xFE);
const GUID IID_IPowerNotify = G(0x3DD648B8, 0x969F, 0x11D1, 0x95, 0xA9, 0x00, 0xC0, 0x4F, 0xB9, 0x25, 0xD3);
const GUID IID_IAdapterPowerManagement = G(0x793417D0, 0x35FE, 0x11D1, 0xAD, 0x08, 0x00, 0xA0, 0xC9, 0x0A, 0xB1, 0xB0);
const GUID IID_IPort = G(0xB4C90A25, 0x5791, 0x11D0, 0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44);
const GUID IID_IPortWaveCyclic = G(0xB4C90A26, 0x5791, 0x11D0, 0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44);
const GUID IID_IPortWaveRT = G(0x339FF909, 0x68A9, 0x4310, 0xB0, 0x9B, 0x27, 0x4E, 0x96, 0xEE, 0x4C, 0xBD);
const GUID IID_IServiceGroup = G(0x22C6AC65, 0x851B, 0x11D0, 0x9A, 0x7F, 0x00, 0xAA, 0x00, 0x38, 0xAC, 0xFE);
const GUID CLSID_PortWaveCyclic = G(0xB4C90A2A, 0x5791, 0x11D0, 0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44);
const GUID CLSID_PortWaveRT = G(0xCC9BE57A, 0xEB9E, 0x42B4, 0x94, 0xFC, 0x0C, 0xAD, 0x3D, 0xBC, 0xE7, 0xFA);
const GUID IID_IPortMidi = G(0xB4C90A40, 0x5791, 0x11D0, 0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44);
const GUID IID_IMiniportMidi = G(0xB4C90A41, 0x5791, 0x11D0, 0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44);
const GUID IID_IMiniportMidiStream = G(0xB4C90A42, 0x5791, 0x11D0, 0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44);
const GUID CLSID_PortMidi = G(0xB4C90A43, 0x5791, 0x11D0, 0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44);

// ---- CUnknown ----

CUnknown::CUnknown(PUNKNOWN outerUnknown) {
  fSelf.owner = this;
  fOuter = outerUnknown ? outerUnknown : &fSelf;
}

CUnknown::~CUnknown() = default;

NTSTATUS CUnknown::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (!object) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IUnknown) {
    *object = static_cast<PUNKNOWN>(&fSelf);
    NonDelegatingAddRef();
    return STATUS_SUCCESS;
  }
  *object = nullptr;
  return STATUS_INVALID_PARAMETER;
}

ULONG CUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(InterlockedIncrement(&fReferences)); }

ULONG CUnknown::NonDelegatingRelease() {
  const LONG left = InterlockedDecrement(&fReferences);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

void* CUnknown::operator new(size_t bytes, POOL_TYPE type, ULONG tag) noexcept {
  // Null on a short pool, as the kernel's new does; callers test it.
  return ExAllocatePoolZero(type, bytes, tag);
}
void CUnknown::operator delete(void* p) {
  if (p) ExFreePool(p);
}
void CUnknown::operator delete(void* p, POOL_TYPE, ULONG) {
  if (p) ExFreePool(p);
}

namespace platform::ks {

// ---- service group ----

ServiceGroup::~ServiceGroup() {
  for (PSERVICESINK& member : fMembers)
    if (member) member->Release();
}

NTSTATUS ServiceGroup::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (!object) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IServiceGroup) {
    *object = static_cast<IServiceGroup*>(this);
    AddRef();
    return STATUS_SUCCESS;
  }
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

void ServiceGroup::RequestService() {
  InterlockedIncrement(&fRequests);
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  PSERVICESINK members[8];
  std::memcpy(members, fMembers, sizeof(members));
  KeReleaseSpinLock(&fLock, irql);
  for (PSERVICESINK member : members)
    if (member) member->RequestService();
}

NTSTATUS ServiceGroup::AddMember(PSERVICESINK sink) {
  if (!sink) return STATUS_INVALID_PARAMETER;
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  for (PSERVICESINK& member : fMembers) {
    if (!member) {
      member = sink;
      sink->AddRef();
      KeReleaseSpinLock(&fLock, irql);
      return STATUS_SUCCESS;
    }
  }
  KeReleaseSpinLock(&fLock, irql);
  return STATUS_INSUFFICIENT_RESOURCES;
}

void ServiceGroup::RemoveMember(PSERVICESINK sink) {
  PSERVICESINK removed = nullptr;
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  for (PSERVICESINK& member : fMembers)
    if (member == sink) {
      removed = member;
      member = nullptr;
      break;
    }
  KeReleaseSpinLock(&fLock, irql);
  if (removed) removed->Release();
}

// ---- WaveCyclic port ----

PortWaveCyclic::~PortWaveCyclic() {
  if (fMiniport) fMiniport->Release();
}

NTSTATUS PortWaveCyclic::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (!object) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IPort || iid == IID_IPortWaveCyclic) {
    *object = static_cast<IPortWaveCyclic*>(this);
    AddRef();
    return STATUS_SUCCESS;
  }
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS PortWaveCyclic::Init(PDEVICE_OBJECT, PIRP, PUNKNOWN unknownMiniport, PUNKNOWN unknownAdapter,
                              PRESOURCELIST resourceList) {
  if (!unknownMiniport || fMiniport) return STATUS_INVALID_PARAMETER;
  PVOID miniport = nullptr;
  NTSTATUS status = unknownMiniport->QueryInterface(IID_IMiniportWaveCyclic, &miniport);
  if (!NT_SUCCESS(status)) return status;
  fMiniport = static_cast<PMINIPORTWAVECYCLIC>(miniport);
  status = fMiniport->Init(unknownAdapter, resourceList, this);
  if (NT_SUCCESS(status)) status = fMiniport->GetDescription(&fDescription);
  if (!NT_SUCCESS(status)) {
    fMiniport->Release();
    fMiniport = nullptr;
    fDescription = nullptr;
  }
  return status;
}

void PortWaveCyclic::Disconnect() {
  PMINIPORTWAVECYCLIC miniport = fMiniport;
  fMiniport = nullptr;
  fDescription = nullptr;
  if (miniport) miniport->Release();
}

void PortWaveCyclic::Notify(PSERVICEGROUP serviceGroup) {
  InterlockedIncrement(&fNotifications);
  if (serviceGroup) serviceGroup->RequestService();
}

// ---- WaveRT port ----

PortWaveRT::~PortWaveRT() {
  if (fMiniport) fMiniport->Release();
}

NTSTATUS PortWaveRT::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (!object) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IPort || iid == IID_IPortWaveRT) {
    *object = static_cast<IPortWaveRT*>(this);
    AddRef();
    return STATUS_SUCCESS;
  }
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS PortWaveRT::Init(PDEVICE_OBJECT, PIRP, PUNKNOWN unknownMiniport, PUNKNOWN unknownAdapter,
                          PRESOURCELIST resourceList) {
  if (!unknownMiniport || fMiniport) return STATUS_INVALID_PARAMETER;
  PVOID miniport = nullptr;
  NTSTATUS status = unknownMiniport->QueryInterface(IID_IMiniportWaveRT, &miniport);
  if (!NT_SUCCESS(status)) return status;
  fMiniport = static_cast<PMINIPORTWAVERT>(miniport);
  status = fMiniport->Init(unknownAdapter, resourceList, this);
  if (NT_SUCCESS(status)) status = fMiniport->GetDescription(&fDescription);
  if (!NT_SUCCESS(status)) {
    fMiniport->Release();
    fMiniport = nullptr;
    fDescription = nullptr;
  }
  return status;
}

void PortWaveRT::Disconnect() {
  PMINIPORTWAVERT miniport = fMiniport;
  fMiniport = nullptr;
  fDescription = nullptr;
  if (miniport) miniport->Release();
}

// ---- MIDI port ----

PortMidi::~PortMidi() {
  if (fMiniport) fMiniport->Release();
}

NTSTATUS PortMidi::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (!object) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IPort || iid == IID_IPortMidi) {
    *object = static_cast<IPortMidi*>(this);
    AddRef();
    return STATUS_SUCCESS;
  }
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS PortMidi::Init(PDEVICE_OBJECT, PIRP, PUNKNOWN unknownMiniport, PUNKNOWN unknownAdapter,
                        PRESOURCELIST resourceList) {
  if (!unknownMiniport || fMiniport) return STATUS_INVALID_PARAMETER;
  PVOID miniport = nullptr;
  NTSTATUS status = unknownMiniport->QueryInterface(IID_IMiniportMidi, &miniport);
  if (!NT_SUCCESS(status)) return status;
  fMiniport = static_cast<PMINIPORTMIDI>(miniport);
  PSERVICEGROUP group = nullptr;
  status = fMiniport->Init(unknownAdapter, resourceList, this, &group);
  // A group the miniport hands out is the port's to hold; the port serves
  // every stream at each Notify, so it needs none.
  if (group) group->Release();
  if (NT_SUCCESS(status)) status = fMiniport->GetDescription(&fDescription);
  if (!NT_SUCCESS(status)) {
    fMiniport->Release();
    fMiniport = nullptr;
    fDescription = nullptr;
  }
  return status;
}

void PortMidi::Disconnect() {
  {
    std::lock_guard<std::mutex> hold(fPinsLock);
    fPins.clear();
  }
  PMINIPORTMIDI miniport = fMiniport;
  fMiniport = nullptr;
  fDescription = nullptr;
  if (miniport) miniport->Release();
}

void PortMidi::AddPin(const std::shared_ptr<MidiPinQueue>& pin) {
  std::lock_guard<std::mutex> hold(fPinsLock);
  fPins.push_back(pin);
}

void PortMidi::RemovePin(const MidiPinQueue* pin) {
  std::lock_guard<std::mutex> hold(fPinsLock);
  for (auto it = fPins.begin(); it != fPins.end(); ++it)
    if (it->get() == pin) {
      fPins.erase(it);
      return;
    }
}

void PortMidi::Notify(PSERVICEGROUP) {
  InterlockedIncrement(&fNotifications);
  // A miniport's DPC asks at dispatch level; one that asks from a work
  // item at passive level has its streams served there, so a stream that
  // takes render bytes only at passive level gets them offered again.
  Serve(KeGetCurrentIrql() >= DISPATCH_LEVEL);
}

void PortMidi::Serve(bool atDispatch) {
  for (;;) {
    if (fServing.exchange(true)) {
      if (atDispatch) fAgainAtDispatch = true;
      fAgain = true;
      return;
    }
    bool level = atDispatch;
    do {
      fAgain = false;
      ServeOnce(level || fAgainAtDispatch.exchange(false));
      level = false;
    } while (fAgain);
    fServing = false;
    if (!fAgain) return;
  }
}

void PortMidi::ServeOnce(bool atDispatch) {
  std::vector<std::shared_ptr<MidiPinQueue>> pins;
  {
    std::lock_guard<std::mutex> hold(fPinsLock);
    pins = fPins;
  }
  KIRQL old = KeGetCurrentIrql();
  if (atDispatch && old < DISPATCH_LEVEL) KeRaiseIrql(DISPATCH_LEVEL, &old);
  uint8_t chunk[256];
  for (const auto& pin : pins) {
    std::lock_guard<std::mutex> hold(pin->lock);
    if (!pin->stream) continue;  // closed since the list was copied
    if (pin->capture) {
      bool arrived = false;
      for (;;) {
        ULONG read = 0;
        if (!NT_SUCCESS(pin->stream->Read(chunk, sizeof(chunk), &read)) || read == 0) break;
        const size_t room = MidiPinQueue::kLimit - std::min(MidiPinQueue::kLimit, pin->bytes.size());
        const size_t kept = std::min<size_t>(room, read);
        pin->bytes.insert(pin->bytes.end(), chunk, chunk + kept);
        pin->dropped += read - kept;
        arrived = arrived || kept > 0;
      }
      if (arrived && pin->event) KeSetEvent(pin->event, IO_NO_INCREMENT, FALSE);
      continue;
    }
    while (!pin->bytes.empty()) {
      const ULONG n = static_cast<ULONG>(std::min<size_t>(sizeof(chunk), pin->bytes.size()));
      std::copy(pin->bytes.begin(), pin->bytes.begin() + n, chunk);
      ULONG written = 0;
      if (!NT_SUCCESS(pin->stream->Write(chunk, n, &written))) written = n;  // a failed write loses its bytes
      written = std::min(written, n);
      pin->bytes.erase(pin->bytes.begin(), pin->bytes.begin() + written);
      if (written == 0) break;  // full: offered again at the next Notify or write
    }
  }
  if (KeGetCurrentIrql() != old) KeLowerIrql(old);
}

// ---- WaveRT stream pages ----

NTSTATUS PortWaveRTStream::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

PMDL PortWaveRTStream::AllocatePagesForMdl(PHYSICAL_ADDRESS highAddress, SIZE_T totalBytes) {
  PHYSICAL_ADDRESS low{}, skip{};
  return MmAllocatePagesForMdl(low, highAddress, skip, totalBytes);
}

PVOID PortWaveRTStream::MapAllocatedPages(PMDL mdl, MEMORY_CACHING_TYPE cacheType) {
  if (!mdl) return nullptr;
  return MmMapLockedPagesSpecifyCache(mdl, KernelMode, cacheType, nullptr, FALSE, 0);
}

void PortWaveRTStream::UnmapAllocatedPages(PVOID baseAddress, PMDL mdl) {
  if (baseAddress && mdl) MmUnmapLockedPages(baseAddress, mdl);
}

void PortWaveRTStream::FreePagesFromMdl(PMDL mdl) {
  if (!mdl) return;
  MmFreePagesFromMdl(mdl);
  ExFreePool(mdl);
}

ULONG PortWaveRTStream::GetPhysicalPagesCount(PMDL mdl) {
  return mdl ? ADDRESS_AND_SIZE_TO_SPAN_PAGES(MmGetMdlVirtualAddress(mdl), MmGetMdlByteCount(mdl)) : 0;
}

}  // namespace platform::ks

NTSTATUS PcNewServiceGroup(PSERVICEGROUP* serviceGroup, PUNKNOWN outerUnknown) {
  if (!serviceGroup) return STATUS_INVALID_PARAMETER;
  auto* group = new (NonPagedPool, kPortTag) platform::ks::ServiceGroup(outerUnknown);
  if (!group) return STATUS_INSUFFICIENT_RESOURCES;
  group->AddRef();
  *serviceGroup = group;
  return STATUS_SUCCESS;
}

NTSTATUS PcNewPort(PPORT* port, REFCLSID classId) {
  if (!port) return STATUS_INVALID_PARAMETER;
  *port = nullptr;
  if (classId == CLSID_PortWaveCyclic) {
    auto* made = new (NonPagedPool, kPortTag) platform::ks::PortWaveCyclic();
    if (!made) return STATUS_INSUFFICIENT_RESOURCES;
    made->AddRef();
    *port = made;
    return STATUS_SUCCESS;
  }
  if (classId == CLSID_PortWaveRT) {
    auto* made = new (NonPagedPool, kPortTag) platform::ks::PortWaveRT();
    if (!made) return STATUS_INSUFFICIENT_RESOURCES;
    made->AddRef();
    *port = made;
    return STATUS_SUCCESS;
  }
  if (classId == CLSID_PortMidi) {
    auto* made = new (NonPagedPool, kPortTag) platform::ks::PortMidi();
    if (!made) return STATUS_INSUFFICIENT_RESOURCES;
    made->AddRef();
    *port = made;
    return STATUS_SUCCESS;
  }
  return STATUS_INVALID_PARAMETER;
}
