#include "drivers/wave/card/AudioBoss.h"

#include <cstdio>
#include <cstring>

#include "drivers/wave/common/Adapter.h"
#include "drivers/wave/common/ParentCalls.h"
#include "drivers/wave/common/WaveMiniports.h"
#include "drivers/wave/interface/EndpointRegistry.h"
#include "platform/ks/adapter.h"
#include "platform/wdm/dbg.h"
#include "platform/wdm/rtl.h"

namespace wave::sl {

namespace {

constexpr ULONG kTag = ZARN_POOL_TAG("ZARN");
constexpr uint32_t kNameChars = 64;

// Card operations only the adapter asks.
enum : uint32_t {
  kCardGetModelName = 4,
  kCardGetEnabledInputAt = 61,
  kCardGetInputChannelName = 63,
  kCardGetEnabledOutputAt = 75,
  kCardGetOutputChannelName = 77,
  kCardGetChannelIndexInBank = 80,
  kCardGetInterfaceCount = 114,
  kCardGetWaveFlags = 167,
};

#pragma pack(push, 1)
struct TextBlock {
  uint64_t status;
  BufferDescriptor buffer;
};
struct ChannelTextBlock {
  uint64_t status;
  uint32_t channel;
  BufferDescriptor buffer;
};
#pragma pack(pop)
static_assert(sizeof(TextBlock) == 20);
static_assert(sizeof(ChannelTextBlock) == 24);

// Driver-wide state.
PDEVICE_OBJECT gPhysical = nullptr;
char16_t gServicePath[BoundedName::kChars + 1] = {};
AudioBoss* gCurrent = nullptr;

// Every failing step says where it failed.
void Report(int line, NTSTATUS status) {
  DbgPrintEx(DPFLTR_IHVAUDIO_ID, DPFLTR_ERROR_LEVEL, "AudioBoss: line %d status %08X\n", line,
             static_cast<unsigned>(status));
}

// The discovery client's target: the adapter takes no notifications.
void IgnoreEvents(uint64_t, uint64_t, uint64_t, uint64_t) {}

NTSTATUS StartDevice(PDEVICE_OBJECT device, PIRP irp, PRESOURCELIST) {
  auto* boss = new (NonPagedPool, kTag) AudioBoss(nullptr);
  if (!boss) return STATUS_INSUFFICIENT_RESOURCES;
  boss->NonDelegatingAddRef();
  PVOID adapter = nullptr;
  NTSTATUS status = boss->NonDelegatingQueryInterface(kIidAdapter, &adapter);
  if (NT_SUCCESS(status)) {
    status = boss->Init(device, irp);
    static_cast<PUNKNOWN>(adapter)->Release();
  }
  boss->NonDelegatingRelease();
  return status;
}

NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
  gPhysical = pdo;
  return PcAddAdapterDevice(driver, pdo, StartDevice, kCardMaxSubdevices, 0);
}

bool NewerThanMajor5() {
  RTL_OSVERSIONINFOEXW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  return NT_SUCCESS(RtlGetVersion(reinterpret_cast<PRTL_OSVERSIONINFOW>(&info))) && info.dwMajorVersion > 5;
}

}  // namespace

NTSTATUS ZSLWaveDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
  if (!IoIsWdmVersionAvailable(1, 0)) return STATUS_UNSUCCESSFUL;
  KeepServicePath(registryPath, gServicePath);
  SLKernelSetEnabled(true);
  return PcInitializeAdapterDriver(driver, registryPath, AddDevice);
}

AudioBoss* CurrentAudioBoss() { return gCurrent; }

AudioBoss::AudioBoss(PUNKNOWN outer) : CUnknown(outer) {}

AudioBoss::~AudioBoss() {
  SLKernelDestroyClient();
  if (gCurrent == this) gCurrent = nullptr;
}

NTSTATUS AudioBoss::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  return QueryAdapterInterface(*this, iid, object);
}

NTSTATUS AudioBoss::Init(PDEVICE_OBJECT device, PIRP irp) {
  fDevice = device;
  fPhysical = gPhysical;
  if (irp) fIrp = *irp;
  gCurrent = this;

  const ClientTarget target = {BlockAddress(reinterpret_cast<const void*>(&IgnoreEvents)), BlockAddress(this), 0};
  fStatus.code = 0;
  fClientId = CallParentWithTarget(&SLKernelDispatch, &fStatus, kCardRegisterClient, 0, target);
  if (fStatus.code != 0) {
    // No card driver, or it refused the client: nothing to unregister.
    Report(__LINE__, STATUS_UNSUCCESSFUL);
    return STATUS_UNSUCCESSFUL;
  }

  NTSTATUS result = STATUS_SUCCESS;
  fStatus.code = 0;
  CallParent(&SLKernelDispatch, &fStatus, kCardGetInterfaceCount);
  if (fStatus.code != 0) {
    Report(__LINE__, STATUS_UNSUCCESSFUL);
    result = STATUS_UNSUCCESSFUL;
  } else {
    fStatus.code = 0;
    const uint32_t flags = CallParent(&SLKernelDispatch, &fStatus, kCardGetWaveFlags);
    fStatus.code = 0;
    fInputs = CallParent(&SLKernelDispatch, &fStatus, kCardGetEnabledInputCount);
    for (uint32_t i = 0; i < fInputs; i += 2) {
      NameGroup(true, i);
      if (!NT_SUCCESS(CreateEndpoint(flags))) {
        Report(__LINE__, STATUS_UNSUCCESSFUL);
        StatusBlock ignored = {};
        CallParent(&SLKernelDispatch, &ignored, kCardUnregisterClient, fClientId);
        return STATUS_UNSUCCESSFUL;
      }
    }
    fStatus.code = 0;
    fOutputs = CallParent(&SLKernelDispatch, &fStatus, kCardGetEnabledOutputCount);
    for (uint32_t i = 0; i < fOutputs; i += 2) {
      NameGroup(false, i);
      if (!NT_SUCCESS(CreateEndpoint(flags))) {
        Report(__LINE__, STATUS_UNSUCCESSFUL);
        result = STATUS_UNSUCCESSFUL;
        break;
      }
    }
  }
  StatusBlock ignored = {};
  CallParent(&SLKernelDispatch, &ignored, kCardUnregisterClient, fClientId);
  return result;
}

void AudioBoss::NameGroup(bool capture, uint32_t index) {
  fStatus.code = 0;
  const uint32_t channel =
      CallParent(&SLKernelDispatch, &fStatus, capture ? kCardGetEnabledInputAt : kCardGetEnabledOutputAt, index);
  char16_t name[kNameChars] = {};
  ChannelTextBlock block = {BlockAddress(&fStatus), channel, {BlockAddress(name), kNameChars}};
  fStatus.code = 0;
  SLKernelDispatch(capture ? kCardGetInputChannelName : kCardGetOutputChannelName, &block, sizeof(block));
  name[kNameChars - 1] = 0;
  fStatus.code = 0;
  const uint32_t n = CallParent(&SLKernelDispatch, &fStatus, kCardGetChannelIndexInBank, channel);

  BoundedName label;
  label.Append(name);
  label.AppendAscii(" ");
  label.AppendDecimal(n + 1);
  label.AppendAscii("-");
  label.AppendDecimal(n + 2);
  const uint32_t units = label.Length() < kNameChars - 1 ? label.Length() : kNameChars - 1;
  std::memcpy(fLabel, label.Text(), units * sizeof(char16_t));
  fLabel[units] = 0;
  fFirst = index;
  fNameIndex = index;
  fChannels = 2;
  fCapture = capture;
}

NTSTATUS AudioBoss::CreateEndpoint(uint32_t waveFlags) {
  const bool waveRT = NewerThanMajor5() && (waveFlags & kCardWaveFlagWaveRT) != 0;
  PPORT port = nullptr;
  NTSTATUS status = PcNewPort(&port, waveRT ? CLSID_PortWaveRT : CLSID_PortWaveCyclic);
  if (!NT_SUCCESS(status)) {
    Report(__LINE__, status);
    return status;
  }
  PUNKNOWN miniport = nullptr;
  WaveMiniportSetup* setup = nullptr;
  if (waveRT) {
    auto* m = new (NonPagedPool, kTag) WaveRTMiniport(nullptr, WaveParent::Card);
    if (m) {
      m->NonDelegatingAddRef();
      miniport = static_cast<IMiniportWaveRT*>(m);
      setup = m;
    }
  } else {
    auto* m = new (NonPagedPool, kTag) WaveCyclicMiniport(nullptr, WaveParent::Card);
    if (m) {
      m->NonDelegatingAddRef();
      miniport = static_cast<IMiniportWaveCyclic*>(m);
      setup = m;
    }
  }
  if (!miniport) {
    Report(__LINE__, STATUS_INSUFFICIENT_RESOURCES);
    port->Release();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  setup->SetCapture(fCapture);
  setup->SetChannels(fFirst, fChannels);
  NameString* subdeviceObject = nullptr;
  NameString* friendlyObject = nullptr;
  setup->GetNameObjects(&subdeviceObject, &friendlyObject, fFirst);

  BoundedName friendly, subdevice;
  if (!subdeviceObject || !friendlyObject) {
    status = STATUS_UNSUCCESSFUL;
    Report(__LINE__, status);
  } else {
    char index[16];
    std::snprintf(index, sizeof(index), "%.2d", static_cast<int>(fNameIndex));
    char16_t model[kNameChars] = {};
    TextBlock block = {BlockAddress(&fStatus), {BlockAddress(model), kNameChars}};
    fStatus.code = 0;
    SLKernelDispatch(kCardGetModelName, &block, sizeof(block));
    model[kNameChars - 1] = 0;

    friendly.Append(model);
    friendly.AppendAscii(" ");
    friendly.Append(fLabel);
    subdevice.Append(model);
    if (waveRT) subdevice.AppendAscii("RT");
    subdevice.AppendAscii(index);
    subdevice.Append(fLabel);
    subdevice.Replace(u' ', u'_');
    subdevice.AppendAscii(fCapture ? "Input" : "Output");
    subdeviceObject->Set(subdevice.Text());
    friendlyObject->Set(friendly.Text());
    status = port->Init(fDevice, &fIrp, miniport, nullptr, nullptr);
    if (!NT_SUCCESS(status)) Report(__LINE__, status);
  }
  if (NT_SUCCESS(status)) {
    setup->SetAdapter(GetOuterUnknown());
    status = PcRegisterSubdevice(fDevice, reinterpret_cast<PCWSTR>(subdevice.Text()), port);
    if (!NT_SUCCESS(status)) Report(__LINE__, status);
  }
  const char16_t* direction = fCapture ? kCategoryCapture : kCategoryRender;
  if (NT_SUCCESS(status)) {
    const char16_t* categories[3] = {direction, kCategoryAudio, waveRT ? kCategoryRealtime : nullptr};
    for (const char16_t* category : categories) {
      if (!category) break;
      status = WriteInterfaceEntries(gServicePath, category, subdevice.Text(), friendly.Text());
      if (!NT_SUCCESS(status)) {
        Report(__LINE__, status);
        break;
      }
    }
  }
  if (NT_SUCCESS(status)) {
    StatusBlock ignored = {};
    const uint32_t multiple = CallParent(&SLKernelDispatch, &ignored, kCardGetBufferMultiple);
    ignored.code = 0;
    const uint32_t size = CallParent(&SLKernelDispatch, &ignored, kCardGetBufferSize);
    WriteHostBufferSize(friendly.Text(), multiple * size * 16);
    RemoveControlKey(gServicePath, direction, subdevice.Text());
    ++fEndpoints;
  }
  port->Release();
  miniport->Release();
  return status;
}

}  // namespace wave::sl
