#include "drivers/wave/client/KernelClient.h"

#include <atomic>
#include <cstring>
#include <optional>

#include "drivers/interface/shell/ApiGateway.h"
#include "platform/wdm/io.h"
#include "platform/wdm/ke.h"
#include "platform/wdm/pool.h"
#include "platform/wdm/ps.h"
#include "platform/wdm/rtl.h"

namespace {

constexpr ULONG kTag = ZARN_POOL_TAG("ZARN");

ApiGatewayEntry EntryOf(uint64_t address) {
  return reinterpret_cast<ApiGatewayEntry>(static_cast<uintptr_t>(address));
}

// The gateway address from the parent's control device, 0 on any failure;
// `parent` receives the driver the control device belongs to.
uint64_t QueryGateway(const char16_t* controlDeviceName, PDRIVER_OBJECT* parent) {
  *parent = nullptr;
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, reinterpret_cast<PCWSTR>(controlDeviceName));
  PFILE_OBJECT fileObject = nullptr;
  PDEVICE_OBJECT device = nullptr;
  if (!NT_SUCCESS(IoGetDeviceObjectPointer(&name, FILE_ALL_ACCESS, &fileObject, &device)) || !device) return 0;
  *parent = device->DriverObject;
  uint64_t gateway = 0;
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IO_STATUS_BLOCK io{};
  PIRP irp = IoBuildDeviceIoControlRequest(kIoctlRawGetGateway, device, nullptr, 0, &gateway, sizeof(gateway), FALSE,
                                           &done, &io);
  if (irp) {
    NTSTATUS status = IoCallDriver(device, irp);
    if (status == STATUS_PENDING) {
      KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
      status = io.Status;
    }
    if (!NT_SUCCESS(status)) gateway = 0;
  }
  ObDereferenceObject(fileObject);
  if (!gateway) *parent = nullptr;
  return gateway;
}

// The gateway runs the parent's code: what it allocates (its session, its
// client list) is the parent's and is counted for it, not for the driver
// that called.
class ParentScope {
 public:
  explicit ParentScope(PDRIVER_OBJECT parent) {
    if (parent) fScope.emplace(parent);
  }

 private:
  std::optional<platform::wdm::DriverScope> fScope;
};

// One driver-wide dispatcher state per parent. The client is built once
// under the mutex and published with a release store, so that two paths
// that call at once never build two clients nor see a half-built one.
struct Dispatcher {
  const char16_t* deviceName;
  std::atomic<ParentKernelClient*> client{nullptr};
  std::atomic<bool> enabled{true};
  KMUTEX mutex;
  std::atomic<bool> mutexReady{false};
  std::atomic_flag mutexInit = ATOMIC_FLAG_INIT;

  explicit Dispatcher(const char16_t* name) : deviceName(name) {}

  void EnsureMutex() {
    if (mutexReady.load(std::memory_order_acquire)) return;
    if (!mutexInit.test_and_set()) {
      KeInitializeMutex(&mutex, 0);
      mutexReady.store(true, std::memory_order_release);
    }
    while (!mutexReady.load(std::memory_order_acquire)) {
    }
  }
  void Lock() {
    EnsureMutex();
    KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, nullptr);
  }
  void Unlock() { KeReleaseMutex(&mutex, FALSE); }

  static void Fail(void* paramBlock, uint32_t code) {
    if (!paramBlock) return;
    uint64_t statusAddress = 0;
    std::memcpy(&statusAddress, paramBlock, sizeof(statusAddress));
    auto* status = reinterpret_cast<StatusBlock*>(static_cast<uintptr_t>(statusAddress));
    if (!status) return;
    status->text[0] = 0;
    status->code = code;
  }

  uint32_t Dispatch(uint32_t selector, void* paramBlock) {
    if (!enabled.load(std::memory_order_acquire)) return 0;
    ParentKernelClient* current = client.load(std::memory_order_acquire);
    if (!current) {
      uint32_t error = 0;
      Lock();
      current = client.load(std::memory_order_acquire);
      if (!current) {
        ParentKernelClient* made = ParentKernelClient::Create(deviceName);
        if (!made || made->IsNotOpen()) error = kErrorNoParentSession;
        else error = made->CheckVersion();
        if (error != 0) {
          delete made;
        } else {
          client.store(made, std::memory_order_release);
          current = made;
        }
      }
      Unlock();
      if (error != 0) {
        Fail(paramBlock, error);
        return 0;
      }
    }
    return current->Call(selector, paramBlock);
  }

  void Destroy() {
    Lock();
    ParentKernelClient* old = client.exchange(nullptr, std::memory_order_acq_rel);
    Unlock();
    delete old;
  }
};

Dispatcher& InterfaceDispatcher() {
  static Dispatcher d(ZFWAKernelClient::kControlDevice);
  return d;
}
Dispatcher& CardDispatcher() {
  static Dispatcher d(SLKernelClient::kControlDevice);
  return d;
}

}  // namespace

void* ParentKernelClient::operator new(size_t bytes) noexcept { return ExAllocatePoolZero(NonPagedPool, bytes, kTag); }
void ParentKernelClient::operator delete(void* p) {
  if (p) ExFreePoolWithTag(p, kTag);
}

ParentKernelClient* ParentKernelClient::Create(const char16_t* controlDeviceName) {
  auto* client = new ParentKernelClient();
  if (!client) return nullptr;
  client->Open(controlDeviceName);
  return client;
}

void ParentKernelClient::Open(const char16_t* controlDeviceName) {
  InitClientBlock(fBlock);
  fBlock.kernelCallback = BlockAddress(reinterpret_cast<const void*>(&NotificationEntry));
  fBlock.self = BlockAddress(&fBlock);
  fBlock.clientObject = BlockAddress(this);
  fBlock.driverSession = 0;
  fGateway = QueryGateway(controlDeviceName, &fParent);
  fBlock.gatewayEntry = fGateway;
  if (fGateway == 0) return;
  ParentScope scope(fParent);
  fOpened = EntryOf(fGateway)(BlockAddress(&fBlock), 1, 0, kKernelAttachValue, nullptr) != 0 ? 1 : 0;
}

ParentKernelClient::~ParentKernelClient() {
  if (!fOpened) return;
  ParentScope scope(fParent);
  EntryOf(fGateway)(BlockAddress(&fBlock), 2, 0, 0, nullptr);
}

uint32_t ParentKernelClient::Call(uint32_t selector, void* paramBlock) {
  if (!fGateway) return 0;
  ParentScope scope(fParent);
  return EntryOf(fGateway)(BlockAddress(&fBlock), 3, selector, BlockAddress(paramBlock), nullptr);
}

uint32_t ParentKernelClient::CheckVersion() {
  // The version travels in place of the ParamBlock address.
  if (!fGateway) return kErrorNoParentSession;
  ParentScope scope(fParent);
  return EntryOf(fGateway)(BlockAddress(&fBlock), 3, 0, kWaveClientApiVersion, nullptr);
}

void ParentKernelClient::NotificationEntry(uint64_t clientBlock, uint32_t kind, const void* payload, uint32_t size) {
  auto* block = reinterpret_cast<ClientBlock*>(static_cast<uintptr_t>(clientBlock));
  if (!block || !block->clientObject) return;
  reinterpret_cast<ParentKernelClient*>(static_cast<uintptr_t>(block->clientObject))
      ->OnNotification(kind, payload, size);
}

void ParentKernelClient::OnNotification(uint32_t kind, const void* payload, uint32_t size) {
  if (!payload || size < sizeof(ClientTarget)) return;
  ClientTarget target;
  std::memcpy(&target, payload, sizeof(target));
  auto callback = reinterpret_cast<KernelTargetCallback>(static_cast<uintptr_t>(target.callback));
  if (!callback) return;
  const auto* bytes = static_cast<const uint8_t*>(payload);
  switch (kind) {
    case kNotifyBufferSwitch: {
      if (size < sizeof(BufferSwitchPayload)) return;
      BufferSwitchPayload record;
      std::memcpy(&record, payload, sizeof(record));
      callback(target.context, BlockAddress(bytes + offsetof(BufferSwitchPayload, stamp)), record.currentHalf,
               record.otherHalf);
      return;
    }
    case kNotifyEvent:
    case kNotifyMidiBytes: {
      if (size < sizeof(ClientTarget) + 12) return;
      uint32_t v[3];
      std::memcpy(v, bytes + sizeof(ClientTarget), sizeof(v));
      callback(target.context, v[0], v[1], v[2]);
      return;
    }
    case kNotifyTick:
      callback(target.context, BlockAddress(bytes + sizeof(ClientTarget)), 0, 0);
      return;
    default:
      return;
  }
}

uint32_t ZFWAKernelDispatch(uint32_t selector, void* paramBlock, uint32_t) {
  return InterfaceDispatcher().Dispatch(selector, paramBlock);
}
uint32_t SLKernelDispatch(uint32_t selector, void* paramBlock, uint32_t) {
  return CardDispatcher().Dispatch(selector, paramBlock);
}
void ZFWAKernelSetEnabled(bool enabled) { InterfaceDispatcher().enabled.store(enabled, std::memory_order_release); }
bool ZFWAKernelEnabled() { return InterfaceDispatcher().enabled.load(std::memory_order_acquire); }
void SLKernelSetEnabled(bool enabled) { CardDispatcher().enabled.store(enabled, std::memory_order_release); }
void ZFWAKernelDestroyClient() { InterfaceDispatcher().Destroy(); }
void SLKernelDestroyClient() { CardDispatcher().Destroy(); }
ParentKernelClient* ZFWAKernelCurrentClient() { return InterfaceDispatcher().client.load(); }
ParentKernelClient* SLKernelCurrentClient() { return CardDispatcher().client.load(); }
