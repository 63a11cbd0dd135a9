#include "drivers/wave/interface/AudioBoss.h"

#include "drivers/wave/common/Adapter.h"
#include "drivers/wave/common/ParentCalls.h"
#include "drivers/wave/common/WaveMiniports.h"
#include "drivers/wave/interface/EndpointRegistry.h"
#include "platform/ks/adapter.h"
#include "platform/wdm/rtl.h"

namespace wave {

namespace {

constexpr ULONG kTag = ZARN_POOL_TAG("ZARN");
constexpr uint32_t kOpGetWaveFlags = 164;
constexpr uint32_t kDefaultWaveFlags = 2;
constexpr ULONG kMaxSubdevices = 256;

// Driver-wide state.
ChildBus* gBus = nullptr;
uint32_t gChildId = 0;
char16_t gServicePath[BoundedName::kChars + 1] = {};
PRESOURCELIST gResources = nullptr;
AudioBoss* gCurrent = nullptr;

NTSTATUS StartDevice(PDEVICE_OBJECT device, PIRP irp, PRESOURCELIST resources) {
  gResources = resources;
  auto* boss = new (NonPagedPool, kTag) AudioBoss(nullptr);
  if (!boss) return STATUS_INSUFFICIENT_RESOURCES;
  boss->NonDelegatingAddRef();
  const NTSTATUS status = boss->Init(device, irp);
  boss->NonDelegatingRelease();
  return status;
}

NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
  // A child of the software bus carries the bus and its identifier; a
  // device of another bus has none.
  gBus = nullptr;
  gChildId = 0;
  auto* child = static_cast<ChildDeviceExtension*>(pdo ? pdo->DeviceExtension : nullptr);
  if (child && (child->flags & kChildFlagChildDevice)) {
    gBus = child->bus;
    gChildId = child->id;
  }
  return PcAddAdapterDevice(driver, pdo, StartDevice, kMaxSubdevices, 0);
}

}  // namespace

NTSTATUS ZFWAWaveDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
  if (!IoIsWdmVersionAvailable(1, 0)) return STATUS_UNSUCCESSFUL;
  KeepServicePath(registryPath, gServicePath);
  ZFWAKernelSetEnabled(true);
  return PcInitializeAdapterDriver(driver, registryPath, AddDevice);
}

AudioBoss* CurrentAudioBoss() { return gCurrent; }

AudioBoss::AudioBoss(PUNKNOWN outer) : PeriodListener(WaveParent::Interface), CUnknown(outer) {}

AudioBoss::~AudioBoss() {
  if (gBus) gBus->SetChildContext(gChildId, nullptr);
  if (fSession) fSession->SetBusChild(nullptr, 0);
  Detach();
  gResources = nullptr;
  if (gCurrent == this) gCurrent = nullptr;
}

NTSTATUS AudioBoss::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  return QueryAdapterInterface(*this, iid, object);
}

NTSTATUS AudioBoss::Init(PDEVICE_OBJECT device, PIRP irp) {
  const uint32_t osClass = WaveOsClass();
  if (osClass > 3) {
    fStatus.code = 0;
    const uint32_t rate = CallParent(&ZFWAKernelDispatch, &fStatus, kOpGetSampleRate);
    if (fStatus.code == 0 && rate) UpdateStoredFormats(rate);
  }
  if (gBus) {
    ChildParentObject* parent = gBus->SetChildContext(gChildId, this);
    (void)parent;
    // The session marks the child busy while streams listen, so the bus
    // detaches it instead of removing it under them.
    if (fSession) fSession->SetBusChild(gBus, gChildId);
  }
  fDevice = device;
  if (irp) fIrp = *irp;
  gCurrent = this;

  fStatus.code = 0;
  fWaveFlags = CallParent(&ZFWAKernelDispatch, &fStatus, kOpGetWaveFlags);
  // A flags key the interface driver could not open is no choice of
  // layout: take the default.
  if (fStatus.code != 0) fWaveFlags = kDefaultWaveFlags;
  fStatus.code = 0;
  fOutputs = CallParent(&ZFWAKernelDispatch, &fStatus, kOpGetOutputChannelCount);
  fStatus.code = 0;
  fInputs = CallParent(&ZFWAKernelDispatch, &fStatus, kOpGetInputChannelCount);

  EndpointPlan plan(&ZFWAKernelDispatch, fWaveFlags, osClass);
  return plan.Walk(&AudioBoss::CreateEndpoint, this);
}

NTSTATUS AudioBoss::CreateEndpoint(void* context, const EndpointSpec& endpoint) {
  return static_cast<AudioBoss*>(context)->Create(endpoint);
}

NTSTATUS AudioBoss::Create(const EndpointSpec& e) {
  PPORT port = nullptr;
  NTSTATUS status = PcNewPort(&port, e.waveRT ? CLSID_PortWaveRT : CLSID_PortWaveCyclic);
  if (!NT_SUCCESS(status)) return status;
  PUNKNOWN miniport = nullptr;
  WaveMiniportSetup* setup = nullptr;
  if (e.waveRT) {
    auto* m = new (NonPagedPool, kTag) WaveRTMiniport(nullptr, WaveParent::Interface);
    if (m) {
      m->NonDelegatingAddRef();
      miniport = static_cast<IMiniportWaveRT*>(m);
      setup = m;
    }
  } else {
    auto* m = new (NonPagedPool, kTag) WaveCyclicMiniport(nullptr, WaveParent::Interface);
    if (m) {
      m->NonDelegatingAddRef();
      miniport = static_cast<IMiniportWaveCyclic*>(m);
      setup = m;
    }
  }
  if (!miniport) {
    port->Release();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  const uint32_t count = e.capture ? fInputs : fOutputs;
  if (e.first >= count) status = STATUS_DEVICE_CONFIGURATION_ERROR;
  if (NT_SUCCESS(status)) {
    setup->SetCapture(e.capture);
    setup->SetChannels(e.first, e.channels);
    NameString* subdeviceName = nullptr;
    NameString* friendlyName = nullptr;
    setup->GetNameObjects(&subdeviceName, &friendlyName, e.first);
    if (subdeviceName) subdeviceName->Set(e.subdeviceName.Text());
    if (friendlyName) friendlyName->Set(e.friendlyName.Text());
    status = port->Init(fDevice, &fIrp, miniport, GetOuterUnknown(), gResources);
  }
  if (NT_SUCCESS(status)) {
    setup->SetAdapter(GetOuterUnknown());
    if (WaveOsClass() > 3) SetEndpointDescription(e.capture, e.subdeviceName.Text(), e.friendlyName.Text());
    status = PcRegisterSubdevice(fDevice, reinterpret_cast<PCWSTR>(e.subdeviceName.Text()), port);
  }
  if (NT_SUCCESS(status)) {
    const char16_t* categories[3] = {e.capture ? kCategoryCapture : kCategoryRender, kCategoryAudio,
                                     e.waveRT ? kCategoryRealtime : nullptr};
    for (const char16_t* category : categories) {
      if (!category) break;
      status = WriteInterfaceEntries(gServicePath, category, e.subdeviceName.Text(), e.friendlyName.Text());
      if (!NT_SUCCESS(status)) break;
    }
  }
  if (NT_SUCCESS(status)) {
    StatusBlock block = {};
    const uint32_t blocks = CallParent(&ZFWAKernelDispatch, &block, kOpGetBufferSize);
    WriteHostBufferSize(e.friendlyName.Text(), blocks * 16);
    RemoveControlKey(gServicePath, kCategoryAudio, e.subdeviceName.Text());
    ++fEndpoints;
  }
  port->Release();
  miniport->Release();
  return status;
}

bool AudioBoss::Reattach() {
  if (!fSession) return false;
  ZFWAKernelSetEnabled(true);
  StatusBlock block = {};
  const uint32_t outputs = CallParent(&ZFWAKernelDispatch, &block, kOpGetOutputChannelCount);
  block.code = 0;
  const uint32_t inputs = CallParent(&ZFWAKernelDispatch, &block, kOpGetInputChannelCount);
  if (outputs != fOutputs || inputs != fInputs) return false;
  return fSession->Start();
}

void AudioBoss::Detach() {
  if (fSession) fSession->Stop();
  ZFWAKernelDestroyClient();
  ZFWAKernelSetEnabled(false);
}

}  // namespace wave
