#include "PnpTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/ModelFactory.h"
#include "drivers/interface/models/TransportProvider.h"
#include "drivers/interface/shell/ControlDevice.h"
#include "drivers/interface/shell/DriverInstall.h"
#include "drivers/interface/shell/DriverShell.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/shell/ShellDriver.h"
#include "drivers/interface/shell/SystemInfo.h"
#include "platform/wdm/hal.h"
#include "platform/win32/clock.h"

namespace pnp_test {

ModelRecord& Models() {
  static ModelRecord record;
  return record;
}

namespace {

// ---- the stand-in transport and model ----

class StandInRequest final : public AsyncRequest {
 public:
  StandInRequest() : AsyncRequest(nullptr) {}
  void SetValue(uint32_t v) override { fValue = v; }
  uint32_t GetValue() const override { return fValue; }
  void SetData(const void*, uint32_t) override {}
  const void* GetData() const override { return nullptr; }
  NTSTATUS OnComplete(NTSTATUS) override { return STATUS_MORE_PROCESSING_REQUIRED; }
  NTSTATUS Submit() override { return STATUS_SUCCESS; }

 private:
  uint32_t fValue = 0;
};

class StandInProvider final : public TransportProvider {
 public:
  explicit StandInProvider(uint64_t uniqueId) : fUniqueId(uniqueId) {}
  bool IsReady() override { return true; }
  NTSTATUS Start() override { return STATUS_SUCCESS; }
  void SetOwner(Driver*) override {}
  AsyncRequest* CreateReadRequest(uint64_t, AsyncRequest::Callback, void*) override { return new (std::nothrow) StandInRequest; }
  AsyncRequest* CreateWriteRequest(uint64_t, AsyncRequest::Callback, void*) override { return new (std::nothrow) StandInRequest; }
  const uint32_t* GetFirmwareVersion() override { return &fFirmware; }
  uint64_t GetUniqueID() override { return fUniqueId; }
  uint32_t GetTransmitChannel() override { return 0; }
  uint32_t GetReceiveChannel() override { return 0; }
  void StartStreaming(StatusBlock*, const StreamStart&) override {}
  void StopStreaming(StatusBlock*, bool) override {}
  IOManager* GetEngine() override { return nullptr; }
  void UpdateGenerationCount() override {}
  void MarkResetPending(Driver*) override {}
  void ApplyPendingReset() override {}
  void StopDevice() override {}
  void ResetDevice() override {}
  void NotifySleep() override { ++Models().sleeps; }
  void NotifyRemoval() override { ++Models().removals; }

 private:
  uint64_t fUniqueId;
  uint32_t fFirmware = 0x01008000;
};

class StandInModel final : public Driver {
 public:
  StandInModel(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
               uint32_t busKind)
      : Driver(productId, context, factory, descriptor, busKind) {
    ++Models().live;
    ++Models().created;
    Models().lastProduct = productId;
    Models().lastBusKind = busKind;
    Models().lastFactoryBusKind = factory ? factory->GetBusKind() : 0;
  }
  ~StandInModel() override {
    ReleaseTransport();
    --Models().live;
  }
  NTSTATUS InitializeHardware() override { return STATUS_SUCCESS; }
  void ReadBootVersion(PKEVENT, uint32_t, char16_t*) override {}
  bool HandleStatusFlags(uint32_t) override { return false; }
  uint32_t ComputeClockConfig(StatusBlock*, const ClockRoute&, uint32_t, uint32_t, uint32_t) override { return 0; }
  uint32_t ClockToInternal(uint32_t word) override { return word; }
  void PrepareStart(StatusBlock*, uint32_t, const void*) override {}
};

Driver* MakeModel(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
                  uint32_t busKind) {
  return new (std::nothrow) StandInModel(productId, context, factory, descriptor, busKind);
}

TransportProvider* MakeProvider(ProviderKind, uint32_t productId, const DeviceContext&) {
  return new StandInProvider(0x5A524E0000000000ull | productId);
}

// ---- the software bus driver ----

SoftwareBus* gSoftBus = nullptr;
struct BusDevice {
  PDEVICE_OBJECT fdo = nullptr;
  PDEVICE_OBJECT lower = nullptr;
  PDEVICE_OBJECT pdo = nullptr;
  UNICODE_STRING link{};
} gBusDevice;

NTSTATUS Finish(PIRP irp, NTSTATUS status, ULONG_PTR info = 0) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = info;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS BusDispatch(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  switch (stack->MajorFunction) {
    case IRP_MJ_CREATE:
    case IRP_MJ_CLOSE:
    case IRP_MJ_CLEANUP:
      return Finish(irp, STATUS_SUCCESS);
    case IRP_MJ_DEVICE_CONTROL: {
      if (stack->Parameters.DeviceIoControl.IoControlCode != IOCTL_CHILDBUS_GET_OBJECT ||
          stack->Parameters.DeviceIoControl.OutputBufferLength < 8)
        return Finish(irp, STATUS_INVALID_DEVICE_REQUEST);
      void* out = irp->MdlAddress ? MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority)
                  : irp->AssociatedIrp.SystemBuffer ? irp->AssociatedIrp.SystemBuffer
                                                    : irp->UserBuffer;
      const uint64_t bus = reinterpret_cast<uint64_t>(static_cast<ChildBus*>(&gSoftBus->Bus()));
      std::memcpy(out, &bus, sizeof bus);
      return Finish(irp, STATUS_SUCCESS, sizeof bus);
    }
    case IRP_MJ_PNP: {
      const UCHAR minor = stack->MinorFunction;
      if (minor == IRP_MN_START_DEVICE) {
        GUID guid = kChildBusInterfaceGuid;
        if (NT_SUCCESS(IoRegisterDeviceInterface(gBusDevice.pdo, &guid, nullptr, &gBusDevice.link)))
          IoSetDeviceInterfaceState(&gBusDevice.link, TRUE);
      }
      if (minor == IRP_MN_REMOVE_DEVICE || minor == IRP_MN_SURPRISE_REMOVAL) {
        if (gBusDevice.link.Buffer) {
          IoSetDeviceInterfaceState(&gBusDevice.link, FALSE);
          RtlFreeUnicodeString(&gBusDevice.link);
          gBusDevice.link = UNICODE_STRING{};
        }
      }
      irp->IoStatus.Status = STATUS_SUCCESS;
      IoSkipCurrentIrpStackLocation(irp);
      const NTSTATUS status = IoCallDriver(gBusDevice.lower, irp);
      if (minor == IRP_MN_REMOVE_DEVICE) {
        IoDetachDevice(gBusDevice.lower);
        IoDeleteDevice(gBusDevice.fdo);
        gBusDevice = BusDevice{};
      }
      return status;
    }
    case IRP_MJ_POWER:
      PoStartNextPowerIrp(irp);
      IoSkipCurrentIrpStackLocation(irp);
      return PoCallDriver(gBusDevice.lower, irp);
    default:
      return Finish(irp, STATUS_INVALID_DEVICE_REQUEST);
  }
}

NTSTATUS BusAddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, kChildBusDeviceName);
  PDEVICE_OBJECT fdo = nullptr;
  NTSTATUS status = IoCreateDevice(driver, 0, &name, FILE_DEVICE_BUS_EXTENDER, 0, FALSE, &fdo);
  if (!NT_SUCCESS(status)) return status;
  gBusDevice.fdo = fdo;
  gBusDevice.pdo = pdo;
  gBusDevice.lower = IoAttachDeviceToDeviceStack(fdo, pdo);
  fdo->Flags &= ~DO_DEVICE_INITIALIZING;
  return STATUS_SUCCESS;
}

NTSTATUS BusEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  for (auto& f : driver->MajorFunction) f = BusDispatch;
  driver->DriverExtension->AddDevice = BusAddDevice;
  driver->DriverUnload = [](PDRIVER_OBJECT) {};
  return STATUS_SUCCESS;
}

void CollectLink(std::vector<std::u16string>* links, PDEVICE_INTERFACE_CHANGE_NOTIFICATION record) {
  const auto* name = record->SymbolicLinkName;
  links->emplace_back(name->Buffer, name->Length / sizeof(WCHAR));
}

}  // namespace

// ---- FakeChildBus ----

bool FakeChildBus::RegisterClient(BusClient* client) {
  if (!client) return false;
  std::lock_guard<std::mutex> lock(fLock);
  fClients.push_back(client);
  return true;
}

bool FakeChildBus::UnregisterClient(BusClient* client) {
  std::lock_guard<std::mutex> lock(fLock);
  for (auto it = fClients.begin(); it != fClients.end(); ++it)
    if (*it == client) {
      fClients.erase(it);
      fChildren.clear();
      return true;
    }
  return false;
}

ULONG FakeChildBus::AddChild(BusClient*, const ChildDescription* description) {
  std::lock_guard<std::mutex> lock(fLock);
  if (refuse) return 0;
  fChildren.push_back({fNextId, *description});
  return fNextId++;
}

void FakeChildBus::RemoveChild(ULONG id) {
  std::lock_guard<std::mutex> lock(fLock);
  for (auto it = fChildren.begin(); it != fChildren.end(); ++it)
    if (it->id == id) {
      fChildren.erase(it);
      return;
    }
}

std::vector<FakeChildBus::Child> FakeChildBus::Children() {
  std::lock_guard<std::mutex> lock(fLock);
  return fChildren;
}

size_t FakeChildBus::Clients() {
  std::lock_guard<std::mutex> lock(fLock);
  return fClients.size();
}

// ---- SoftwareBus ----

SoftwareBus::SoftwareBus(platform::wdm::Machine& machine) : fMachine(machine) {
  gSoftBus = this;
  fMachine.RegisterDriver(kChildBusServiceName, BusEntry);
}

SoftwareBus::~SoftwareBus() {
  Leave();
  gSoftBus = nullptr;
}

NTSTATUS SoftwareBus::Arrive() {
  if (fPdo) return STATUS_SUCCESS;
  return fMachine.AddRootDevice(kChildBusServiceName, {u"ROOT\\ZARNBUS"}, &fPdo);
}

void SoftwareBus::Leave() {
  if (!fPdo) return;
  fMachine.RemoveDevice(fPdo);
  fPdo = nullptr;
  platform::wdm::SettleKernel();
}

// ---- PnpMachine ----

PnpMachine::PnpMachine(bool generation5, bool standInModel) {
  platform::Clock::SetManual(true);
  // The default system (10.0) is of generation 4; 6.1 on a workstation is
  // of generation 5.
  platform::wdm::WindowsVersion version;
  if (generation5) {
    version.major = 6;
    version.minor = 1;
  }
  platform::wdm::SetWindowsVersion(version);
  ForgetOsGeneration();
  Models() = ModelRecord{};
  if (standInModel) {
    ModelFactory::SetModelMaker(MakeModel);
    Driver::SetProviderMaker(MakeProvider);
  }
  fMachine = std::make_unique<platform::wdm::Machine>();
  fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
  fSoftBus = std::make_unique<SoftwareBus>(*fMachine);
  InstallInterfaceDriver(*fMachine);
  fLoaded = NT_SUCCESS(fMachine->LoadDriver(kInterfaceDriverServiceName));
  fBuses->Start();
  Settle();
}

PnpMachine::~PnpMachine() {
  for (const auto family : {hardware::BusFamily::kFireWire, hardware::BusFamily::kUsb, hardware::BusFamily::kPcie})
    for (const auto& slot : fHardware.Units(family)) fHardware.Pull(slot.id);
  Settle();
  if (fLoaded) {
    // The host's worker may be loading preferences for a unit that has
    // gone, pausing on the machine clock; the unload waits for it, so the
    // clock moves until the driver is gone.
    std::atomic<bool> unloaded{false};
    std::thread clock([&] {
      while (!unloaded) {
        if (platform::Clock::IsManual()) platform::Clock::AdvanceMs(1);
        std::this_thread::yield();
      }
    });
    fMachine->UnloadDriver(kInterfaceDriverServiceName);
    unloaded = true;
    clock.join();
  }
  fSoftBus.reset();
  fBuses.reset();
  fMachine.reset();
  if (platform::Clock::IsManual()) platform::Clock::SetManual(false);
  ModelFactory::SetModelMaker(nullptr);
  Driver::SetProviderMaker(nullptr);
  platform::wdm::SetWindowsVersion(platform::wdm::WindowsVersion{});
  ForgetOsGeneration();
}

void PnpMachine::Settle() {
  using platform::Clock;
  // The waits the drivers make on the machine clock (a bus reset's
  // settling, the control device's last second, the host's settle timer)
  // pass here: whenever the kernel's work stands still, the clock moves to
  // the next deadline, up to three seconds ahead.
  const platform::Ticks limit = Clock::Now() + 3000 * platform::kTicksPerMillisecond;
  for (int step = 0; step < 200; ++step) {
    // The bus's work due by now (a command a driver rang for, the reply it
    // raised) is done first: a deadline may be that command's time-out,
    // and a clock moved past it before the reply was taken fails a command
    // the unit answered. Only the bus and its interrupts: the kernel's own
    // queues are waited for below with the short bound, since a work item
    // may be waiting for a thread that sleeps until the clock moves.
    fBuses->SettlePciWork();
    platform::wdm::SettleInterrupts(20);
    const bool idle = platform::wdm::SettleKernel(true, 20);
    const platform::Ticks next = std::min(Clock::NextDeadline(), platform::wdm::NextTimerDue());
    if (next == platform::kNever || next > limit) {
      if (idle) return;
      continue;
    }
    MoveClockTo(next);
  }
}

void PnpMachine::MoveClockTo(platform::Ticks to) {
  using platform::Clock;
  if (to <= Clock::Now()) return;
  if (fClockMover) fClockMover(to);
  else Clock::Advance(to - Clock::Now());
}

uint32_t PnpMachine::Plug(const std::string& line) {
  hardware::MachineDescription d;
  std::string error;
  if (!hardware::MachineDescription::Parse(line, &d, &error) || d.units.size() != 1) return 0;
  const uint32_t slot = fHardware.Plug(hardware::MakeUnit(d.units[0]));
  Settle();
  return slot;
}

void PnpMachine::Pull(uint32_t slot) {
  fHardware.Pull(slot);
  Settle();
}

ControlDevice* PnpMachine::Control() {
  DriverShell* shell = DriverShell::Instance();
  return shell ? shell->Control() : nullptr;
}

FunctionalDevice* PnpMachine::FunctionalOf(uint32_t slot) {
  PDEVICE_OBJECT pdo = fBuses->ChildOf(slot);
  if (!pdo || !pdo->AttachedDevice) return nullptr;
  return static_cast<FunctionalDevice*>(FunctionalDeviceBase::Of(pdo->AttachedDevice));
}

std::vector<std::u16string> PnpMachine::EnabledInterfaces(const GUID& guid) {
  std::vector<std::u16string> links;
  GUID filter = guid;
  PVOID entry = nullptr;
  IoRegisterPlugPlayNotification(
      EventCategoryDeviceInterfaceChange, PNPNOTIFY_DEVICE_INTERFACE_INCLUDE_EXISTING_INTERFACES, &filter, nullptr,
      [](PVOID record, PVOID context) {
        auto* r = static_cast<PDEVICE_INTERFACE_CHANGE_NOTIFICATION>(record);
        if (r->Event == GUID_DEVICE_INTERFACE_ARRIVAL) CollectLink(static_cast<std::vector<std::u16string>*>(context), r);
        return static_cast<NTSTATUS>(STATUS_SUCCESS);
      },
      &links, &entry);
  IoUnregisterPlugPlayNotification(entry);
  return links;
}

bool PnpMachine::UnloadClean(std::string* report) {
  platform::wdm::UnloadReport r;
  fMachine->UnloadDriver(kInterfaceDriverServiceName, &r);
  fLoaded = false;
  if (report) *report = r.Describe();
  return r.Clean();
}

bool RunWhileClockMoves(const std::function<void()>& operation, const std::function<void()>& step,
                        int budgetMs) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    operation();
    done = true;
  });
  int ms = 0;
  for (; !done; ++ms) {
    for (int wait = 0; wait < 5 && !done && platform::Clock::NextDeadline() == platform::kNever; ++wait)
      platform::Clock::WaitForBlockedThreads(platform::Clock::BlockedThreads() + 1, 1);
    step();
  }
  worker.join();
  return ms <= budgetMs;
}

}  // namespace pnp_test
