// The port class driver as the audio miniports see it: the unknown with its
// non-delegating form and aggregation, the WaveCyclic and WaveRT port and
// miniport interfaces, the DMA channel and service groups, power
// notification, and the filter, pin, node and property descriptors.
// Methods return NTSTATUS as the port class's do.
#pragma once

#include <cstdint>

#include "platform/ks/ks.h"
#include "platform/wdm/mm.h"
#include "platform/wdm/ntdef.h"
#include "platform/wdm/pnp.h"
#include "platform/wdm/pool.h"

struct KEVENT;
typedef KEVENT* PKEVENT;
struct IRP;
typedef IRP* PIRP;
struct DEVICE_OBJECT;
typedef DEVICE_OBJECT* PDEVICE_OBJECT;
struct DRIVER_OBJECT;
typedef DRIVER_OBJECT* PDRIVER_OBJECT;
struct DEVICE_DESCRIPTION;
typedef DEVICE_DESCRIPTION* PDEVICE_DESCRIPTION;

#ifndef ZARN_IUNKNOWN_DECLARED
#define ZARN_IUNKNOWN_DECLARED
struct IUnknown {
  virtual NTSTATUS QueryInterface(REFIID iid, PVOID* object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};
typedef IUnknown* PUNKNOWN;
#endif

// The unknown of an object that may be aggregated: its own reference count
// and interface lookup, apart from the outer unknown its interfaces
// delegate to.
struct INonDelegatingUnknown {
  virtual NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) = 0;
  virtual ULONG NonDelegatingAddRef() = 0;
  virtual ULONG NonDelegatingRelease() = 0;

 protected:
  ~INonDelegatingUnknown() = default;
};
typedef INonDelegatingUnknown* PNONDELEGATINGUNKNOWN;

// The port class's base: counts references of the object and, unless an
// outer unknown was given, is its own outer unknown. A derived class lists
// its interfaces in NonDelegatingQueryInterface and forwards the
// IUnknown operations of each interface to the outer unknown
// (IMP_UNKNOWN_FORWARDING).
class CUnknown : public INonDelegatingUnknown {
 public:
  explicit CUnknown(PUNKNOWN outerUnknown);
  virtual ~CUnknown();
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;
  ULONG NonDelegatingAddRef() override;
  ULONG NonDelegatingRelease() override;
  PUNKNOWN GetOuterUnknown() const { return fOuter; }

  // Every object of the port class style comes from non-paged pool tagged
  // by its driver, zero-filled.
  static void* operator new(size_t bytes, POOL_TYPE type, ULONG tag) noexcept;
  static void operator delete(void* p);
  static void operator delete(void* p, POOL_TYPE, ULONG);

 private:
  // The outer unknown of a stand-alone object: the object's own
  // non-delegating unknown seen as an IUnknown.
  struct SelfUnknown : IUnknown {
    CUnknown* owner = nullptr;
    NTSTATUS QueryInterface(REFIID iid, PVOID* object) override { return owner->NonDelegatingQueryInterface(iid, object); }
    ULONG AddRef() override { return owner->NonDelegatingAddRef(); }
    ULONG Release() override { return owner->NonDelegatingRelease(); }
  };
  SelfUnknown fSelf;
  PUNKNOWN fOuter;
  volatile LONG fReferences = 0;
};

#define IMP_UNKNOWN_FORWARDING                                                                  \
  NTSTATUS QueryInterface(REFIID iid, PVOID* object) override {                                 \
    return GetOuterUnknown()->QueryInterface(iid, object);                                      \
  }                                                                                             \
  ULONG AddRef() override { return GetOuterUnknown()->AddRef(); }                               \
  ULONG Release() override { return GetOuterUnknown()->Release(); }

extern const GUID IID_IMiniport;
extern const GUID IID_IMiniportWaveCyclic;
extern const GUID IID_IMiniportWaveCyclicStream;
extern const GUID IID_IMiniportWaveRT;
extern const GUID IID_IMiniportWaveRTStream;
extern const GUID IID_IMiniportWaveRTStreamNotification;
extern const GUID IID_IDmaChannel;
extern const GUID IID_IDmaChannelSlave;
extern const GUID IID_IPowerNotify;
extern const GUID IID_IPort;
extern const GUID IID_IPortWaveCyclic;
extern const GUID IID_IPortWaveRT;
extern const GUID IID_IServiceGroup;
extern const GUID CLSID_PortWaveCyclic;
extern const GUID CLSID_PortWaveRT;
extern const GUID IID_IPortMidi;
extern const GUID IID_IMiniportMidi;
extern const GUID IID_IMiniportMidiStream;
extern const GUID CLSID_PortMidi;

// ---- descriptors ----

struct PCPROPERTY_REQUEST;
typedef NTSTATUS (*PCPFNPROPERTY_HANDLER)(PCPROPERTY_REQUEST* request);

struct PCPROPERTY_ITEM {
  const GUID* Set;
  ULONG Id;
  ULONG Flags;
  PCPFNPROPERTY_HANDLER Handler;
};
#define PCPROPERTY_ITEM_FLAG_GET KSPROPERTY_TYPE_GET
#define PCPROPERTY_ITEM_FLAG_BASICSUPPORT KSPROPERTY_TYPE_BASICSUPPORT

struct PCAUTOMATION_TABLE {
  ULONG PropertyItemSize;
  ULONG PropertyCount;
  const PCPROPERTY_ITEM* Properties;
  ULONG MethodItemSize;
  ULONG MethodCount;
  const void* Methods;
  ULONG EventItemSize;
  ULONG EventCount;
  const void* Events;
  ULONG Reserved;
};

enum KSPIN_DATAFLOW { KSPIN_DATAFLOW_IN = 1, KSPIN_DATAFLOW_OUT = 2 };
enum KSPIN_COMMUNICATION {
  KSPIN_COMMUNICATION_NONE = 0,
  KSPIN_COMMUNICATION_SINK = 1,
  KSPIN_COMMUNICATION_SOURCE = 2,
  KSPIN_COMMUNICATION_BOTH = 3,
  KSPIN_COMMUNICATION_BRIDGE = 4,
};

struct KSPIN_DESCRIPTOR {
  ULONG InterfacesCount;
  const void* Interfaces;
  ULONG MediumsCount;
  const void* Mediums;
  ULONG DataRangesCount;
  const PKSDATARANGE* DataRanges;
  KSPIN_DATAFLOW DataFlow;
  KSPIN_COMMUNICATION Communication;
  const GUID* Category;
  const GUID* Name;
  ULONG ConstrainedDataRangesCount;
  const PKSDATARANGE* ConstrainedDataRanges;
};

struct PCPIN_DESCRIPTOR {
  ULONG MaxGlobalInstanceCount;
  ULONG MaxFilterInstanceCount;
  ULONG MinFilterInstanceCount;
  const PCAUTOMATION_TABLE* AutomationTable;
  KSPIN_DESCRIPTOR KsPinDescriptor;
};

struct PCNODE_DESCRIPTOR {
  ULONG Flags;
  const PCAUTOMATION_TABLE* AutomationTable;
  const GUID* Type;
  const GUID* Name;
};
static_assert(sizeof(PCPIN_DESCRIPTOR) == 112);
static_assert(sizeof(PCNODE_DESCRIPTOR) == 32);

#define PCFILTER_NODE (static_cast<ULONG>(-1))
struct PCCONNECTION_DESCRIPTOR {
  ULONG FromNode;
  ULONG FromNodePin;
  ULONG ToNode;
  ULONG ToNodePin;
};

struct PCFILTER_DESCRIPTOR {
  ULONG Version;
  const PCAUTOMATION_TABLE* AutomationTable;
  ULONG PinSize;
  ULONG PinCount;
  const PCPIN_DESCRIPTOR* Pins;
  ULONG NodeSize;
  ULONG NodeCount;
  const PCNODE_DESCRIPTOR* Nodes;
  ULONG ConnectionCount;
  const PCCONNECTION_DESCRIPTOR* Connections;
  ULONG CategoryCount;
  const GUID* Categories;
};
typedef PCFILTER_DESCRIPTOR* PPCFILTER_DESCRIPTOR;

struct PCPROPERTY_REQUEST {
  PUNKNOWN MajorTarget;  // the miniport
  PUNKNOWN MinorTarget;  // the stream, for a pin's property; null for the filter
  ULONG Node;
  const PCPROPERTY_ITEM* PropertyItem;
  ULONG Verb;
  ULONG InstanceSize;
  PVOID Instance;
  ULONG ValueSize;
  PVOID Value;
  PIRP Irp;
};

// ---- service groups, DMA channels, resources, power ----

struct IServiceSink : IUnknown {
  virtual void RequestService() = 0;
};
typedef IServiceSink* PSERVICESINK;

struct IServiceGroup : IServiceSink {
  virtual NTSTATUS AddMember(PSERVICESINK sink) = 0;
  virtual void RemoveMember(PSERVICESINK sink) = 0;
  virtual void SupportDelayedService() = 0;
  virtual void RequestDelayedService(ULONGLONG delay) = 0;
  virtual void CancelDelayedService() = 0;
};
typedef IServiceGroup* PSERVICEGROUP;
NTSTATUS PcNewServiceGroup(PSERVICEGROUP* serviceGroup, PUNKNOWN outerUnknown);

struct IDmaChannel : IUnknown {
  virtual NTSTATUS AllocateBuffer(ULONG bufferSize, PHYSICAL_ADDRESS* physicalAddressConstraint) = 0;
  virtual void FreeBuffer() = 0;
  virtual ULONG TransferCount() = 0;
  virtual ULONG MaximumBufferSize() = 0;
  virtual ULONG AllocatedBufferSize() = 0;
  virtual ULONG BufferSize() = 0;
  virtual void SetBufferSize(ULONG bufferSize) = 0;
  virtual PVOID SystemAddress() = 0;
  virtual PHYSICAL_ADDRESS PhysicalAddress() = 0;
  virtual void* GetAdapterObject() = 0;
  virtual void CopyTo(PVOID destination, PVOID source, ULONG byteCount) = 0;
  virtual void CopyFrom(PVOID destination, PVOID source, ULONG byteCount) = 0;
};
typedef IDmaChannel* PDMACHANNEL;

// The adapter's resources as the start routine receives them.
struct IResourceList : IUnknown {
  virtual ULONG NumberOfEntries() = 0;
  // The translated resources of the start request.
  virtual PCM_RESOURCE_LIST TranslatedList() = 0;
};
typedef IResourceList* PRESOURCELIST;

struct IPowerNotify : IUnknown {
  virtual void PowerChangeNotify(POWER_STATE powerState) = 0;
};
typedef IPowerNotify* PPOWERNOTIFY;

// An adapter's own power handling: the port class tells it each device
// power state it sets (D0 from a working system, D3 for a sleeping one).
struct IAdapterPowerManagement : IUnknown {
  virtual void PowerChangeState(POWER_STATE newState) = 0;
  virtual NTSTATUS QueryPowerChangeState(POWER_STATE newState) = 0;
  virtual NTSTATUS QueryDeviceCapabilities(PDEVICE_CAPABILITIES capabilities) = 0;
};
typedef IAdapterPowerManagement* PADAPTERPOWERMANAGEMENT;
extern const GUID IID_IAdapterPowerManagement;

// ---- ports and miniports ----

struct IPort : IUnknown {
  virtual NTSTATUS Init(PDEVICE_OBJECT deviceObject, PIRP irp, PUNKNOWN unknownMiniport, PUNKNOWN unknownAdapter,
                        PRESOURCELIST resourceList) = 0;
};
typedef IPort* PPORT;

struct IPortWaveCyclic : IPort {
  // The stream of the service group moved: the port reads the position.
  virtual void Notify(PSERVICEGROUP serviceGroup) = 0;
};
typedef IPortWaveCyclic* PPORTWAVECYCLIC;

struct IPortWaveRT : IPort {};
typedef IPortWaveRT* PPORTWAVERT;

// The pages of one WaveRT stream's buffer, from the port.
struct IPortWaveRTStream : IUnknown {
  virtual PMDL AllocatePagesForMdl(PHYSICAL_ADDRESS highAddress, SIZE_T totalBytes) = 0;
  virtual PVOID MapAllocatedPages(PMDL mdl, MEMORY_CACHING_TYPE cacheType) = 0;
  virtual void UnmapAllocatedPages(PVOID baseAddress, PMDL mdl) = 0;
  virtual void FreePagesFromMdl(PMDL mdl) = 0;
  virtual ULONG GetPhysicalPagesCount(PMDL mdl) = 0;
};
typedef IPortWaveRTStream* PPORTWAVERTSTREAM;

struct IMiniport : IUnknown {
  virtual NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR* description) = 0;
  virtual NTSTATUS DataRangeIntersection(ULONG pinId, PKSDATARANGE clientRange, PKSDATARANGE ownRange,
                                         ULONG outputBufferLength, PVOID resultantFormat,
                                         PULONG resultantFormatLength) = 0;
};
typedef IMiniport* PMINIPORT;

struct IMiniportWaveCyclicStream : IUnknown {
  virtual NTSTATUS SetFormat(PKSDATAFORMAT dataFormat) = 0;
  virtual ULONG SetNotificationFreq(ULONG interval, PULONG framingSize) = 0;
  virtual NTSTATUS SetState(KSSTATE state) = 0;
  virtual NTSTATUS GetPosition(PULONG position) = 0;
  virtual NTSTATUS NormalizePhysicalPosition(PLONGLONG physicalPosition) = 0;
  virtual void Silence(PVOID buffer, ULONG byteCount) = 0;
};
typedef IMiniportWaveCyclicStream* PMINIPORTWAVECYCLICSTREAM;

struct IMiniportWaveCyclic : IMiniport {
  virtual NTSTATUS Init(PUNKNOWN unknownAdapter, PRESOURCELIST resourceList, PPORTWAVECYCLIC port) = 0;
  virtual NTSTATUS NewStream(PMINIPORTWAVECYCLICSTREAM* stream, PUNKNOWN outerUnknown, POOL_TYPE poolType,
                             ULONG pin, BOOLEAN capture, PKSDATAFORMAT dataFormat, PDMACHANNEL* dmaChannel,
                             PSERVICEGROUP* serviceGroup) = 0;
};
typedef IMiniportWaveCyclic* PMINIPORTWAVECYCLIC;

struct IMiniportWaveRTStream : IUnknown {
  virtual NTSTATUS SetFormat(PKSDATAFORMAT dataFormat) = 0;
  virtual NTSTATUS SetState(KSSTATE state) = 0;
  virtual NTSTATUS GetPosition(PKSAUDIO_POSITION position) = 0;
  virtual NTSTATUS AllocateAudioBuffer(ULONG requestedSize, PMDL* audioBufferMdl, ULONG* actualSize,
                                       ULONG* offsetFromFirstPage, MEMORY_CACHING_TYPE* cacheType) = 0;
  virtual void FreeAudioBuffer(PMDL audioBufferMdl, ULONG bufferSize) = 0;
  virtual void GetHWLatency(PKSRTAUDIO_HWLATENCY latency) = 0;
  virtual NTSTATUS GetPositionRegister(PKSRTAUDIO_HWREGISTER reg) = 0;
  virtual NTSTATUS GetClockRegister(PKSRTAUDIO_HWREGISTER reg) = 0;
};
typedef IMiniportWaveRTStream* PMINIPORTWAVERTSTREAM;

struct IMiniportWaveRTStreamNotification : IMiniportWaveRTStream {
  virtual NTSTATUS AllocateBufferWithNotification(ULONG notificationCount, ULONG requestedSize, PMDL* audioBufferMdl,
                                                  ULONG* actualSize, ULONG* offsetFromFirstPage,
                                                  MEMORY_CACHING_TYPE* cacheType) = 0;
  virtual void FreeBufferWithNotification(PMDL audioBufferMdl, ULONG bufferSize) = 0;
  virtual NTSTATUS RegisterNotificationEvent(PKEVENT event) = 0;
  virtual NTSTATUS UnregisterNotificationEvent(PKEVENT event) = 0;
};
typedef IMiniportWaveRTStreamNotification* PMINIPORTWAVERTSTREAMNOTIFICATION;

struct IMiniportWaveRT : IMiniport {
  virtual NTSTATUS Init(PUNKNOWN unknownAdapter, PRESOURCELIST resourceList, PPORTWAVERT port) = 0;
  virtual NTSTATUS NewStream(PMINIPORTWAVERTSTREAM* stream, PPORTWAVERTSTREAM portStream, ULONG pin,
                             BOOLEAN capture, PKSDATAFORMAT dataFormat) = 0;
  virtual NTSTATUS GetDeviceDescription(PDEVICE_DESCRIPTION deviceDescription) = 0;
};
typedef IMiniportWaveRT* PMINIPORTWAVERT;

// ---- MIDI ----

// The MIDI port: a miniport's Notify asks it to serve the streams, reading
// each capture stream until it has nothing and offering each render
// stream's waiting bytes again, at dispatch level.
struct IPortMidi : IPort {
  virtual void Notify(PSERVICEGROUP serviceGroup) = 0;
  virtual void RegisterServiceGroup(PSERVICEGROUP serviceGroup) = 0;
};
typedef IPortMidi* PPORTMIDI;

struct IMiniportMidiStream : IUnknown {
  virtual NTSTATUS SetFormat(PKSDATAFORMAT dataFormat) = 0;
  virtual NTSTATUS SetState(KSSTATE state) = 0;
  // Capture: up to `length` received bytes. Render: takes what it can of
  // the bytes; what it leaves is offered again.
  virtual NTSTATUS Read(PVOID buffer, ULONG length, PULONG bytesRead) = 0;
  virtual NTSTATUS Write(PVOID buffer, ULONG length, PULONG bytesWritten) = 0;
};
typedef IMiniportMidiStream* PMINIPORTMIDISTREAM;

struct IMiniportMidi : IMiniport {
  virtual NTSTATUS Init(PUNKNOWN unknownAdapter, PRESOURCELIST resourceList, PPORTMIDI port,
                        PSERVICEGROUP* serviceGroup) = 0;
  virtual void Service() = 0;
  virtual NTSTATUS NewStream(PMINIPORTMIDISTREAM* stream, PUNKNOWN outerUnknown, POOL_TYPE poolType, ULONG pin,
                             BOOLEAN capture, PKSDATAFORMAT dataFormat, PSERVICEGROUP* serviceGroup) = 0;
};
typedef IMiniportMidi* PMINIPORTMIDI;

// A port of the given class (CLSID_PortWaveCyclic, CLSID_PortWaveRT or
// CLSID_PortMidi).
NTSTATUS PcNewPort(PPORT* port, REFCLSID classId);
