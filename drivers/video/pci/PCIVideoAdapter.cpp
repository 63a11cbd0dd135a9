// The card adapter: a port-class adapter driver. The port class owns each
// card's device object and its Plug and Play and power requests; the
// driver gives it one adapter object per card, which starts the card's
// device object and audio engine, publishes the card's service in the
// service host and creates one wave subdevice per stereo endpoint. The
// driver's own dispatch routine gives the service host its requests first.
#include "drivers/video/pci/PCIVideoAdapter.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "drivers/video/pci/AudioEngine.h"
#include "drivers/video/pci/HostedService.h"
#include "drivers/video/pci/PCIVideoDevice.h"
#include "drivers/video/pci/PCIVideoWaveMiniport.h"
#include "drivers/video/pci/ServiceHostDevice.h"
#include "platform/ks/adapter.h"
#include "platform/ks/portcls.h"
#include "platform/wdm/Machine.h"

namespace pcivideo {

namespace {

constexpr ULONG kAdapterTag = ZarnPoolTag("ZARN");
constexpr GUID IID_IPCIVideoAdapter = {0x256A1640, 0xBC99, 0x41AD, {0x9B, 0xA1, 0x9C, 0x78, 0xC9, 0x09, 0x8D, 0xAA}};

struct IPCIVideoAdapter : IUnknown {
  virtual NTSTATUS Init(PDEVICE_OBJECT device, PIRP irp, PRESOURCELIST resources) = 0;
};

class PCIVideoAdapter;

class PCIVideoService : public HostedService {
 public:
  explicit PCIVideoService(PCIVideoAdapter* adapter) : HostedService(kPCIVideoServiceClass), fAdapter(adapter) {}
  NTSTATUS OpenUserClient(uint32_t type, PFILE_OBJECT file, UserClient** connection) override;
  NTSTATUS CloseUserClient(UserClient* connection) override;
  void Retain() override { InterlockedIncrement(&fReferences); }
  void Release() override { InterlockedDecrement(&fReferences); }

 private:
  PCIVideoAdapter* fAdapter;
  volatile LONG fReferences = 1;
};

std::mutex gLock;
std::vector<PCIVideoAdapter*> gAdapters;
NTSTATUS gLastStart = STATUS_SUCCESS;
PDRIVER_OBJECT gDriver = nullptr;

class PCIVideoAdapter : public IPCIVideoAdapter, public IAdapterPowerManagement, public CUnknown {
 public:
  PCIVideoAdapter() : CUnknown(nullptr), fService(this) {}
  ~PCIVideoAdapter() override { Teardown(); }

  NTSTATUS QueryInterface(REFIID iid, PVOID* object) override { return NonDelegatingQueryInterface(iid, object); }
  ULONG AddRef() override { return NonDelegatingAddRef(); }
  ULONG Release() override { return NonDelegatingRelease(); }
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    if (!object) return STATUS_INVALID_PARAMETER;
    if (iid == IID_IUnknown || iid == IID_IPCIVideoAdapter) {
      *object = static_cast<IPCIVideoAdapter*>(this);
    } else if (iid == IID_IAdapterPowerManagement) {
      *object = static_cast<IAdapterPowerManagement*>(this);
    } else {
      *object = nullptr;
      return STATUS_INVALID_PARAMETER;
    }
    NonDelegatingAddRef();
    return STATUS_SUCCESS;
  }

  NTSTATUS Init(PDEVICE_OBJECT device, PIRP irp, PRESOURCELIST resources) override;
  void PowerChangeState(POWER_STATE state) override;
  NTSTATUS QueryPowerChangeState(POWER_STATE) override { return STATUS_SUCCESS; }
  NTSTATUS QueryDeviceCapabilities(PDEVICE_CAPABILITIES) override { return STATUS_SUCCESS; }

  // The card is gone or going: the service is withdrawn (closing its
  // connections) and the card stopped; the objects go with the adapter.
  void Stop();
  void SurpriseRemoved() {
    if (fDevice) fDevice->SurpriseRemoved();
    Stop();
  }

  PDEVICE_OBJECT Fdo() const { return fFdo; }
  PCIVideoDevice* Device() const { return fDevice; }
  bool Running() const { return fPublished && !fStopped; }

 private:
  NTSTATUS CreateDevice(PRESOURCELIST resources);
  NTSTATUS CreateSubdevice(uint32_t pinPair, const EndpointEntry& endpoint, const std::u16string& friendly, PIRP irp,
                           PRESOURCELIST resources);
  void Teardown();

  friend class PCIVideoService;
  PCIVideoService fService;
  PDEVICE_OBJECT fFdo = nullptr;
  PDEVICE_OBJECT fPdo = nullptr;
  PCIVideoDevice* fDevice = nullptr;
  AudioEngine* fEngine = nullptr;
  bool fPublished = false;
  bool fStopped = false;
  bool fPoweredDown = false;
};

NTSTATUS PCIVideoService::OpenUserClient(uint32_t type, PFILE_OBJECT file, UserClient** connection) {
  if ((type != kTypeConfiguration && type != kTypeAudio) || !fAdapter->fDevice || fAdapter->fStopped)
    return STATUS_UNSUCCESSFUL;
  return fAdapter->fDevice->AddUserClient(this, file, type, connection);
}

NTSTATUS PCIVideoService::CloseUserClient(UserClient* connection) {
  if (!fAdapter->fDevice) return STATUS_UNSUCCESSFUL;
  return fAdapter->fDevice->RemoveUserClient(connection);
}

// The name the audio system shows for an endpoint: a model's only endpoint
// of a name and direction goes by the name alone ("Analog"), the others add
// their channel pair ("Audio B 7-8").
std::u16string FriendlyName(const PCIVideoModel& model, const EndpointEntry& endpoint) {
  uint32_t same = 0;
  for (uint32_t i = 0; i < model.EndpointCount(); ++i) {
    const EndpointEntry* other = model.Endpoint(i);
    if (other->direction == endpoint.direction && std::strcmp(other->name, endpoint.name) == 0) ++same;
  }
  std::string text = endpoint.name;
  if (same > 1) text += " " + std::to_string(endpoint.firstChannel) + "-" + std::to_string(endpoint.firstChannel + 1);
  return std::u16string(text.begin(), text.end());
}

NTSTATUS CreateKey(const std::u16string& path, ULONG options, HANDLE* key) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, reinterpret_cast<PCWSTR>(path.c_str()));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_KERNEL_HANDLE | OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  *key = nullptr;
  return ZwCreateKey(key, KEY_ALL_ACCESS, &attributes, 0, nullptr, options, nullptr);
}

// Stores the endpoint's name as "FriendlyName" in the "Device Parameters"
// of the subdevice's interface of `category`. The subdevice works without
// it (it then shows its pin name), so a failure is only returned.
NTSTATUS StoreFriendlyName(PDEVICE_OBJECT pdo, const GUID& category, const std::u16string& reference,
                           const std::u16string& friendly) {
  UNICODE_STRING ref, link{};
  RtlInitUnicodeString(&ref, reinterpret_cast<PCWSTR>(reference.c_str()));
  NTSTATUS status = IoRegisterDeviceInterface(pdo, &category, &ref, &link);
  if (!NT_SUCCESS(status)) return status;
  // "\??\<instance>#<category>\<reference>"
  std::u16string rest(reinterpret_cast<const char16_t*>(link.Buffer), link.Length / sizeof(char16_t));
  RtlFreeUnicodeString(&link);
  rest = rest.size() > 4 ? rest.substr(4) : std::u16string();
  const size_t slash = rest.rfind(u'\\');
  const size_t hash = slash == std::u16string::npos ? slash : rest.rfind(u'#', slash);
  if (hash == std::u16string::npos) return STATUS_OBJECT_NAME_INVALID;
  std::u16string path = u"\\Registry\\Machine\\System";
  const std::u16string levels[] = {u"CurrentControlSet",
                                   u"Control",
                                   u"DeviceClasses",
                                   rest.substr(hash + 1, slash - hash - 1),
                                   u"##?#" + rest.substr(0, slash),
                                   u"#" + rest.substr(slash + 1),
                                   u"Device Parameters"};
  // The class keys are the system's and stay (a fresh machine may lack
  // them); the interface's own are made again at each start.
  HANDLE key = nullptr;
  status = STATUS_SUCCESS;
  for (size_t i = 0; NT_SUCCESS(status) && i < 7; ++i) {
    if (key) ZwClose(key);
    path += u"\\" + levels[i];
    status = CreateKey(path, i < 4 ? REG_OPTION_NON_VOLATILE : REG_OPTION_VOLATILE, &key);
  }
  if (!NT_SUCCESS(status) && key) ZwClose(key);
  if (!NT_SUCCESS(status)) return status;
  UNICODE_STRING value;
  RtlInitUnicodeString(&value, u"FriendlyName");
  status = ZwSetValueKey(key, &value, 0, REG_SZ, const_cast<char16_t*>(friendly.c_str()),
                         static_cast<ULONG>((friendly.size() + 1) * sizeof(char16_t)));
  ZwClose(key);
  return status;
}

NTSTATUS SignalDone(PDEVICE_OBJECT, PIRP, PVOID context) {
  KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

// The physical device object, asked of the stack as its target relation.
NTSTATUS TargetDevice(PDEVICE_OBJECT fdo, PDEVICE_OBJECT* pdo) {
  PDEVICE_OBJECT top = IoGetAttachedDeviceReference(fdo);
  PIRP irp = IoAllocateIrp(static_cast<CCHAR>(top->StackSize + 1), FALSE);
  if (!irp) {
    ObDereferenceObject(top);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
  stack->MajorFunction = IRP_MJ_PNP;
  stack->MinorFunction = IRP_MN_QUERY_DEVICE_RELATIONS;
  stack->Parameters.QueryDeviceRelations.Type = TargetDeviceRelation;
  IoSetCompletionRoutine(irp, SignalDone, &done, TRUE, TRUE, TRUE);
  if (IoCallDriver(top, irp) == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  NTSTATUS status = irp->IoStatus.Status;
  auto* relations = reinterpret_cast<PDEVICE_RELATIONS>(irp->IoStatus.Information);
  if (NT_SUCCESS(status) && relations && relations->Count == 1) {
    *pdo = relations->Objects[0];
    // The stack holds the object while the card is there.
    ObDereferenceObject(relations->Objects[0]);
  } else if (NT_SUCCESS(status)) {
    status = STATUS_UNSUCCESSFUL;
  }
  if (relations) ExFreePool(relations);
  IoFreeIrp(irp);
  ObDereferenceObject(top);
  return status;
}

NTSTATUS PCIVideoAdapter::Init(PDEVICE_OBJECT device, PIRP irp, PRESOURCELIST resources) {
  fFdo = device;
  NTSTATUS status = CreateDevice(resources);
  if (!NT_SUCCESS(status)) return status;
  PCIVideoModel* model = fDevice->Model();
  const uint32_t count = model ? model->EndpointCount() : 0;
  std::vector<uint32_t> pairs(count);
  uint32_t next[2] = {1, 1};
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t d = model->Endpoint(i)->direction == 1 ? 1 : 0;
    pairs[i] = next[d];
    next[d] += 2;
  }
  for (uint32_t i = count; i-- > 0;) {
    status = CreateSubdevice(pairs[i], *model->Endpoint(i), FriendlyName(*model, *model->Endpoint(i)), irp, resources);
    if (!NT_SUCCESS(status)) return status;
  }
  return STATUS_SUCCESS;
}

NTSTATUS PCIVideoAdapter::CreateDevice(PRESOURCELIST resources) {
  PDEVICE_OBJECT pdo = nullptr;
  NTSTATUS status = TargetDevice(fFdo, &pdo);
  if (!NT_SUCCESS(status)) return status;
  fEngine = new (std::nothrow) AudioEngine;
  fDevice = new (std::nothrow) PCIVideoDevice;
  if (!fEngine || !fDevice) {
    Teardown();
    return STATUS_UNSUCCESSFUL;
  }
  fPdo = pdo;
  status = fDevice->Start(resources ? resources->TranslatedList() : nullptr, pdo, fFdo, fEngine);
  {
    std::lock_guard<std::mutex> lock(gLock);
    gLastStart = status;
  }
  if (!NT_SUCCESS(status)) {
    fDevice->Stop();
    Teardown();
    return STATUS_UNSUCCESSFUL;
  }
  ServiceHostDevice::Publish(&fService, gDriver);
  fPublished = true;
  return STATUS_SUCCESS;
}

NTSTATUS PCIVideoAdapter::CreateSubdevice(uint32_t pinPair, const EndpointEntry& endpoint,
                                          const std::u16string& friendly, PIRP irp, PRESOURCELIST resources) {
  if (!fFdo || !resources) return STATUS_UNSUCCESSFUL;
  PPORT port = nullptr;
  NTSTATUS status = PcNewPort(&port, CLSID_PortWaveCyclic);
  if (!NT_SUCCESS(status)) return status;
  auto* miniport = new (NonPagedPool, kAdapterTag) PCIVideoWaveMiniport(nullptr);
  if (!miniport) {
    port->Release();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  miniport->NonDelegatingAddRef();
  status = miniport->SetEndpoint(fDevice, pinPair, endpoint);
  if (NT_SUCCESS(status))
    status = port->Init(fFdo, irp, static_cast<PUNKNOWN>(static_cast<IMiniportWaveCyclic*>(miniport)),
                        static_cast<IPCIVideoAdapter*>(this), resources);
  if (NT_SUCCESS(status)) {
    std::u16string name(endpoint.pinName, endpoint.pinName + std::char_traits<char>::length(endpoint.pinName));
    status = PcRegisterSubdevice(fFdo, reinterpret_cast<PCWSTR>(name.c_str()), port);
    if (NT_SUCCESS(status))
      (void)StoreFriendlyName(fPdo, endpoint.direction == 1 ? KSCATEGORY_CAPTURE : KSCATEGORY_RENDER, name, friendly);
  }
  miniport->Release();
  port->Release();
  return status;
}

void PCIVideoAdapter::PowerChangeState(POWER_STATE state) {
  if (!fDevice || fStopped) return;
  if (state.DeviceState != PowerDeviceD0) {
    if (!fPoweredDown) {
      fPoweredDown = true;
      fDevice->PowerDown();
    }
  } else if (fPoweredDown) {
    fDevice->PowerUp();
    fPoweredDown = false;
  }
}

void PCIVideoAdapter::Stop() {
  if (fStopped) return;
  fStopped = true;
  if (fPublished) ServiceHostDevice::Unpublish(&fService);
  fPublished = false;
  if (fDevice) fDevice->Stop();
}

void PCIVideoAdapter::Teardown() {
  Stop();
  {
    std::lock_guard<std::mutex> lock(gLock);
    std::erase(gAdapters, this);
  }
  if (fDevice) fDevice->Release();
  fDevice = nullptr;
  if (fEngine) fEngine->Release();
  fEngine = nullptr;
}

NTSTATUS StartDevice(PDEVICE_OBJECT device, PIRP irp, PRESOURCELIST resources) {
  auto* adapter = new (NonPagedPool, kAdapterTag) PCIVideoAdapter;
  if (!adapter) return STATUS_INSUFFICIENT_RESOURCES;
  adapter->NonDelegatingAddRef();
  {
    std::lock_guard<std::mutex> lock(gLock);
    gAdapters.push_back(adapter);
  }
  NTSTATUS status = adapter->Init(device, irp, resources);
  if (NT_SUCCESS(status)) status = PcRegisterAdapterPowerManagement(static_cast<IPCIVideoAdapter*>(adapter), device);
  if (!NT_SUCCESS(status)) adapter->Stop();
  adapter->Release();
  return status;
}

PCIVideoAdapter* AdapterOfFdo(PDEVICE_OBJECT device) {
  std::lock_guard<std::mutex> lock(gLock);
  for (PCIVideoAdapter* a : gAdapters)
    if (a->Fdo() == device) return a;
  return nullptr;
}

NTSTATUS Dispatch(PDEVICE_OBJECT device, PIRP irp) {
  const NTSTATUS status = ServiceHostDevice::RouteIrp(device, irp);
  if (status != STATUS_NO_SUCH_DEVICE) return status;
  return PcDispatchIrp(device, irp);
}

// A card pulled from its slot answers nothing more: its commands end at
// once before the port class hands the removal on.
NTSTATUS DispatchPnp(PDEVICE_OBJECT device, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  if (stack->MinorFunction == IRP_MN_SURPRISE_REMOVAL || stack->MinorFunction == IRP_MN_STOP_DEVICE ||
      stack->MinorFunction == IRP_MN_REMOVE_DEVICE)
    if (PCIVideoAdapter* adapter = AdapterOfFdo(device)) {
      if (stack->MinorFunction == IRP_MN_SURPRISE_REMOVAL) adapter->SurpriseRemoved();
      else adapter->Stop();
    }
  return PcDispatchIrp(device, irp);
}

NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) { return PcAddAdapterDevice(driver, pdo, StartDevice, 256, 0); }

void Unload(PDRIVER_OBJECT) { gDriver = nullptr; }

}  // namespace

NTSTATUS PCIVideoDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
  ServiceHostDevice::InitializeGlobals();
  gDriver = driver;
  const NTSTATUS status = PcInitializeAdapterDriver(driver, registryPath, AddDevice);
  if (!NT_SUCCESS(status)) return status;
  driver->DriverUnload = Unload;
  for (UCHAR major : {IRP_MJ_CREATE, IRP_MJ_CLOSE, IRP_MJ_CLEANUP, IRP_MJ_DEVICE_CONTROL})
    driver->MajorFunction[major] = Dispatch;
  driver->MajorFunction[IRP_MJ_PNP] = DispatchPnp;
  return STATUS_SUCCESS;
}

void InstallPCIVideoDriver(platform::wdm::Machine& machine) {
  platform::wdm::InstallLinkedDriver(machine, PCIVideoDriverPackage(), PCIVideoDriverEntry);
}

std::vector<PCIVideoDevice*> StartedCards() {
  std::lock_guard<std::mutex> lock(gLock);
  std::vector<PCIVideoDevice*> cards;
  for (PCIVideoAdapter* a : gAdapters)
    if (a->Device() && a->Running()) cards.push_back(a->Device());
  return cards;
}

NTSTATUS LastStartStatus() {
  std::lock_guard<std::mutex> lock(gLock);
  return gLastStart;
}

}  // namespace pcivideo
