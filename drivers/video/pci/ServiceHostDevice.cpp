#include "drivers/video/pci/ServiceHostDevice.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "drivers/video/pci/CallerMemory.h"
#include "drivers/video/pci/HostedService.h"
#include "drivers/video/pci/UserClient.h"

namespace pcivideo {

namespace {

constexpr uint32_t kRecordSizes[6] = {0, 40, 144, 12, 4, 32};
constexpr uint32_t kIdCapacityMax = 1024;

KMUTEX gHostMutex;
ServiceHostDevice* gHost = nullptr;
LONG gHostReferences = 0;
volatile LONG gServiceIdCounter = 1;
volatile LONG gConnectionIdCounter = 1000;

void Lock(KMUTEX* mutex) { KeWaitForSingleObject(mutex, Executive, KernelMode, FALSE, nullptr); }
void Unlock(KMUTEX* mutex) { KeReleaseMutex(mutex, FALSE); }

template <typename T>
T Load(const uint8_t* record, size_t at) {
  T v;
  std::memcpy(&v, record + at, sizeof v);
  return v;
}

template <typename T>
void Store(uint8_t* record, size_t at, T v) {
  std::memcpy(record + at, &v, sizeof v);
}

}  // namespace

// One registered ring: the caller's ring and write-offset word locked and
// mapped. The producer's offset is the sink's own; the caller's word only
// gets a copy of it, so a program cannot steer where the kernel writes.
struct ServiceHostDevice::NotificationSink {
  uint32_t kind = 0;
  uint32_t messageSize = 0;
  uint32_t ringBytes = 0;
  uint32_t writeOffset = 0;
  PKEVENT event = nullptr;
  LockedUserBuffer first;
  LockedUserBuffer second;
  uint8_t* ring = nullptr;
  uint32_t* word = nullptr;
};

HostedService::HostedService(const char* className) : fId(ServiceHostDevice::NextServiceId()) {
  std::strncpy(fClassName, className, kClassNameBytes);
}

ServiceHostDevice::ServiceHostDevice() {
  KeInitializeMutex(&fFileMutex, 0);
  KeInitializeMutex(&fRegistryMutex, 0);
}

ServiceHostDevice::~ServiceHostDevice() {
  for (ClientFileRecord* record : fFiles) {
    for (NotificationSink* sink : record->sinks) DestroySink(sink);
    delete record;
  }
}

void ServiceHostDevice::InitializeGlobals() {
  KeInitializeMutex(&gHostMutex, 0);
  gHost = nullptr;
  gHostReferences = 0;
  // Ids start afresh with each load of the driver.
  gServiceIdCounter = 1;
  gConnectionIdCounter = 1000;
}

uint32_t ServiceHostDevice::NextServiceId() { return static_cast<uint32_t>(InterlockedIncrement(&gServiceIdCounter)); }
uint32_t ServiceHostDevice::NextConnectionId() {
  return static_cast<uint32_t>(InterlockedIncrement(&gConnectionIdCounter));
}

bool ServiceHostDevice::Exists() { return __atomic_load_n(&gHost, __ATOMIC_ACQUIRE) != nullptr; }

void ServiceHostDevice::Publish(HostedService* service, PDRIVER_OBJECT driver) {
  Lock(&gHostMutex);
  if (!gHost) {
    gHostReferences = 0;
    auto* host = new (std::nothrow) ServiceHostDevice;
    if (!host || !host->CreateControlDevice(kServiceHostName, driver)) {
      delete host;
      Unlock(&gHostMutex);
      return;
    }
    gHost = host;
  }
  ++gHostReferences;
  gHost->AddService(service);
  Unlock(&gHostMutex);
}

ServiceHostDevice* ServiceHostDevice::Acquire() {
  Lock(&gHostMutex);
  ServiceHostDevice* host = gHost;
  if (host) ++gHostReferences;
  Unlock(&gHostMutex);
  return host;
}

void ServiceHostDevice::Release() {
  Lock(&gHostMutex);
  if (gHost && --gHostReferences == 0) {
    gHost->DeleteControlDevice();
    delete gHost;
    gHost = nullptr;
  }
  Unlock(&gHostMutex);
}

void ServiceHostDevice::Unpublish(HostedService* service) {
  ServiceHostDevice* host = Acquire();
  if (!host) return;
  host->RemoveService(service);
  Release();
  Release();
}

void ServiceHostDevice::PostToFile(PFILE_OBJECT file, uint32_t kind, uint32_t payloadSize, const void* payload) {
  ServiceHostDevice* host = Acquire();
  if (!host) return;
  host->PostMessage(file, kind, payloadSize, payload);
  Release();
}

bool ServiceHostDevice::CreateControlDevice(const char16_t* hostName, PDRIVER_OBJECT driver) {
  if (!driver || fControl) return true;
  const char* linkPrefix = "\\DosDevices\\Global\\";
  std::u16string device = u"\\Device\\";
  std::u16string link;
  for (const char* p = linkPrefix; *p; ++p) link.push_back(static_cast<char16_t>(*p));
  device += hostName;
  link += hostName;
  std::copy_n(device.c_str(), std::min<size_t>(device.size() + 1, std::size(fDeviceName) - 1), fDeviceName);
  std::copy_n(link.c_str(), std::min<size_t>(link.size() + 1, std::size(fLinkName) - 1), fLinkName);
  UNICODE_STRING deviceName, linkName;
  RtlInitUnicodeString(&deviceName, fDeviceName);
  RtlInitUnicodeString(&linkName, fLinkName);
  PDEVICE_OBJECT control = nullptr;
  if (!NT_SUCCESS(IoCreateDevice(driver, 0, &deviceName, FILE_DEVICE_UNKNOWN, FILE_DEVICE_SECURE_OPEN, FALSE, &control)))
    return false;
  if (!NT_SUCCESS(IoCreateSymbolicLink(&linkName, &deviceName))) {
    IoDeleteDevice(control);
    return false;
  }
  control->Flags &= ~DO_DEVICE_INITIALIZING;
  fControl = control;
  return true;
}

void ServiceHostDevice::DeleteControlDevice() {
  if (!fControl) return;
  UNICODE_STRING linkName;
  RtlInitUnicodeString(&linkName, fLinkName);
  IoDeleteSymbolicLink(&linkName);
  IoDeleteDevice(fControl);
  fControl = nullptr;
}

NTSTATUS ServiceHostDevice::RouteIrp(PDEVICE_OBJECT device, PIRP irp) {
  ServiceHostDevice* host = Acquire();
  if (!host) return STATUS_NO_SUCH_DEVICE;
  const NTSTATUS status = host->DispatchIrp(device, irp);
  Release();
  return status;
}

NTSTATUS ServiceHostDevice::DispatchIrp(PDEVICE_OBJECT device, PIRP irp) {
  if (!fControl || device != fControl) return STATUS_NO_SUCH_DEVICE;
  irp->IoStatus.Information = 0;
  irp->IoStatus.Status = STATUS_SUCCESS;
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  switch (stack->MajorFunction) {
    case IRP_MJ_CREATE:
      AddClientFile(stack->FileObject);
      break;
    case IRP_MJ_CLEANUP:
      RemoveClientFile(stack->FileObject);
      break;
    case IRP_MJ_DEVICE_CONTROL: {
      const auto& p = stack->Parameters.DeviceIoControl;
      const uint64_t at = reinterpret_cast<uintptr_t>(p.Type3InputBuffer);
      const uint32_t length = p.InputBufferLength;
      const uint32_t n = ((p.IoControlCode >> 2) & 0xFFF) - 0x800;
      NTSTATUS status;
      __try {
        // The record is captured whole; it is never longer than 144 bytes.
        uint8_t record[144] = {};
        const bool known = n >= 1 && n <= 5 && length == kRecordSizes[n];
        if (known) ReadCaller(record, at, length, irp->RequestorMode);
        status = known ? HandleIOControl(stack->FileObject, n, record, length, irp->RequestorMode)
                       : STATUS_INVALID_PARAMETER;
        if (known && NT_SUCCESS(status) && (n == 2 || n == 3)) WriteCaller(at, record, length, irp->RequestorMode);
        irp->IoStatus.Information = NT_SUCCESS(status) ? p.OutputBufferLength : 0;
      } __except (EXCEPTION_EXECUTE_HANDLER) {
        status = GetExceptionCode();
        irp->IoStatus.Information = 0;
        DbgPrint("Exception in DeviceIOControl err: %x", static_cast<unsigned>(status));
      }
      irp->IoStatus.Status = status;
      break;
    }
    default:
      break;
  }
  const NTSTATUS status = irp->IoStatus.Status;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS ServiceHostDevice::HandleIOControl(PFILE_OBJECT file, uint32_t n, uint8_t* record, uint32_t inputLength,
                                            KPROCESSOR_MODE mode) {
  if (!record || n < 1 || n > 5 || inputLength != kRecordSizes[n]) return STATUS_INVALID_PARAMETER;
  switch (n) {
    case 1:
      return RegisterNotification(file, record, mode);
    case 2:
      return FindServices(record, mode);
    case 3: {
      HostedService* service = FindService(Load<uint32_t>(record, 0));
      if (!service) return STATUS_INVALID_PARAMETER;
      UserClient* connection = nullptr;
      const NTSTATUS status = service->OpenUserClient(Load<uint32_t>(record, 4), file, &connection);
      if (NT_SUCCESS(status) && connection) {
        Lock(&fRegistryMutex);
        fConnections.push_back(connection);
        Unlock(&fRegistryMutex);
        Store<uint32_t>(record, 8, connection->ConnectionId());
      }
      service->Release();
      return status;
    }
    case 4: {
      const uint32_t id = Load<uint32_t>(record, 0);
      UserClient* found = nullptr;
      Lock(&fRegistryMutex);
      auto it = std::find_if(fConnections.begin(), fConnections.end(), [&](UserClient* c) {
        return c->ConnectionId() == id && c->Service() && c->Owner() == file;
      });
      if (it != fConnections.end()) {
        found = *it;
        fConnections.erase(it);
      }
      Unlock(&fRegistryMutex);
      if (!found) return STATUS_INVALID_PARAMETER;
      CloseConnections({found});
      return STATUS_SUCCESS;
    }
    default: {
      UserClient* connection = FindConnection(Load<uint32_t>(record, 0));
      if (!connection) return STATUS_INVALID_PARAMETER;
      if (connection->Owner() != file) {
        connection->Release();
        return STATUS_INVALID_PARAMETER;
      }
      const uint32_t selector = Load<uint32_t>(record, 4);
      const uint32_t inSize = Load<uint32_t>(record, 8);
      const uint32_t outSize = Load<uint32_t>(record, 12);
      const uint64_t in = Load<uint64_t>(record, 16);
      const uint64_t out = Load<uint64_t>(record, 24);
      NTSTATUS status;
      __try {
        if (mode != KernelMode) {
          if (inSize) ProbeForRead(reinterpret_cast<const void*>(static_cast<uintptr_t>(in)), inSize, 1);
          if (outSize) ProbeForWrite(reinterpret_cast<void*>(static_cast<uintptr_t>(out)), outSize, 1);
        }
        status = connection->ExternalMethod(selector, in, inSize, out, outSize);
      } __except (EXCEPTION_EXECUTE_HANDLER) {
        connection->Release();
        ExRaiseStatus(GetExceptionCode());
      }
      connection->Release();
      return status;
    }
  }
}

NTSTATUS ServiceHostDevice::RegisterNotification(PFILE_OBJECT file, const uint8_t* record, KPROCESSOR_MODE mode) {
  const uint64_t handle = Load<uint64_t>(record, 0);
  const uint32_t kind = Load<uint32_t>(record, 8);
  const uint32_t messageSize = Load<uint32_t>(record, 12);
  const uint32_t count = Load<uint32_t>(record, 16);
  const uint64_t wordAt = Load<uint64_t>(record, 24);
  const uint64_t ringAt = Load<uint64_t>(record, 32);
  // Only rings of whole messages of the one size the host writes, of a
  // bounded length: the ring's byte count is computed where it cannot wrap.
  if (messageSize != kMessageBytes || count < 1 || count > kMaxRingMessages) return STATUS_INVALID_PARAMETER;
  const uint64_t ringBytes = uint64_t{messageSize} * count;
  Lock(&fFileMutex);
  auto it = std::find_if(fFiles.begin(), fFiles.end(), [&](ClientFileRecord* r) { return r->file == file; });
  if (it == fFiles.end()) {
    Unlock(&fFileMutex);
    return STATUS_INVALID_PARAMETER;
  }
  auto* sink = new (std::nothrow) NotificationSink;
  if (!sink) {
    Unlock(&fFileMutex);
    return STATUS_UNSUCCESSFUL;
  }
  sink->kind = kind;
  sink->messageSize = messageSize;
  sink->ringBytes = static_cast<uint32_t>(ringBytes);
  __try {
    PVOID event = nullptr;
    if (NT_SUCCESS(ObReferenceObjectByHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle)),
                                             EVENT_MODIFY_STATE, *ExEventObjectType, mode, &event, nullptr)))
      sink->event = static_cast<PKEVENT>(event);
    // The word and the ring are locked as one buffer when they share a
    // page: two locks of one page would each take it on its own.
    const uint64_t page = PAGE_SIZE;
    const bool sharePage = wordAt / page <= (ringAt + ringBytes - 1) / page && ringAt / page <= (wordAt + 3) / page;
    if (sink->event && sharePage) {
      const uint64_t low = std::min(wordAt, ringAt);
      const uint64_t high = std::max(wordAt + 4, ringAt + ringBytes);
      sink->first.Lock(low, static_cast<ULONG>(high - low), mode, IoWriteAccess);
      if (sink->first.system) {
        sink->ring = sink->first.system + (ringAt - low);
        sink->word = reinterpret_cast<uint32_t*>(sink->first.system + (wordAt - low));
      }
    } else if (sink->event) {
      sink->first.Lock(ringAt, sink->ringBytes, mode, IoWriteAccess);
      sink->second.Lock(wordAt, 4, mode, IoWriteAccess);
      if (sink->first.system && sink->second.system) {
        sink->ring = sink->first.system;
        sink->word = reinterpret_cast<uint32_t*>(sink->second.system);
      }
    }
  } __except (EXCEPTION_EXECUTE_HANDLER) {
    const NTSTATUS status = GetExceptionCode();
    DestroySink(sink);
    Unlock(&fFileMutex);
    return status;
  }
  if (!sink->event || !sink->ring || !sink->word) {
    DestroySink(sink);
    Unlock(&fFileMutex);
    return STATUS_UNSUCCESSFUL;
  }
  __atomic_exchange_n(sink->word, 0u, __ATOMIC_SEQ_CST);
  (*it)->sinks.push_back(sink);
  Unlock(&fFileMutex);
  return STATUS_SUCCESS;
}

void ServiceHostDevice::DestroySink(NotificationSink* sink) {
  sink->first.Unlock();
  sink->second.Unlock();
  if (sink->event) ObDereferenceObject(sink->event);
  delete sink;
}

NTSTATUS ServiceHostDevice::FindServices(uint8_t* record, KPROCESSOR_MODE mode) {
  char name[HostedService::kClassNameBytes + 1] = {};
  std::memcpy(name, record, HostedService::kClassNameBytes);
  const uint32_t capacity = Load<uint32_t>(record, 128);
  const uint64_t array = Load<uint64_t>(record, 136);
  uint32_t count = 0;
  // The ids are gathered into a buffer as long as the service list, never
  // as long as the caller says its array is.
  std::vector<uint32_t> ids;
  Lock(&fRegistryMutex);
  ids.reserve(std::min<size_t>(fServices.size(), kIdCapacityMax));
  for (HostedService* service : fServices) {
    if (std::strncmp(name, service->ClassName(), HostedService::kClassNameBytes) != 0) continue;
    if (capacity == 0) {
      ++count;
      continue;
    }
    ids.push_back(service->Id());
    if (++count >= capacity) break;
  }
  Unlock(&fRegistryMutex);
  if (capacity != 0) WriteCaller(array, ids.data(), ids.size() * sizeof(uint32_t), mode);
  Store<uint32_t>(record, 132, count);
  return STATUS_SUCCESS;
}

void ServiceHostDevice::AddClientFile(PFILE_OBJECT file) {
  bool added = false;
  Lock(&fFileMutex);
  if (std::none_of(fFiles.begin(), fFiles.end(), [&](ClientFileRecord* r) { return r->file == file; })) {
    auto* record = new (std::nothrow) ClientFileRecord{file, {}};
    if (record) {
      fFiles.push_back(record);
      added = true;
    }
  }
  Unlock(&fFileMutex);
  if (added) {
    Lock(&gHostMutex);
    ++gHostReferences;
    Unlock(&gHostMutex);
  }
}

void ServiceHostDevice::RemoveClientFile(PFILE_OBJECT file) {
  Lock(&fFileMutex);
  auto it = std::find_if(fFiles.begin(), fFiles.end(), [&](ClientFileRecord* r) { return r->file == file; });
  if (it == fFiles.end()) {
    Unlock(&fFileMutex);
    return;
  }
  ClientFileRecord* record = *it;
  fFiles.erase(it);
  for (NotificationSink* sink : record->sinks) DestroySink(sink);
  Unlock(&fFileMutex);
  delete record;
  std::vector<UserClient*> closing;
  Lock(&fRegistryMutex);
  std::vector<UserClient*> keep;
  for (UserClient* c : fConnections) (c->Owner() == file ? closing : keep).push_back(c);
  fConnections = std::move(keep);
  Unlock(&fRegistryMutex);
  CloseConnections(closing);
  Release();
}

void ServiceHostDevice::CloseConnections(const std::vector<UserClient*>& connections) {
  for (UserClient* c : connections) {
    c->Close();
    if (c->Service()) c->Service()->CloseUserClient(c);
    c->Release();
  }
}

void ServiceHostDevice::PostMessage(PFILE_OBJECT filter, uint32_t kind, uint32_t payloadSize, const void* payload) {
  if (!payload || payloadSize > kPayloadBytes) return;
  uint8_t message[kMessageBytes] = {};
  Store<uint32_t>(message, 0, kind);
  Store<uint32_t>(message, 4, payloadSize);
  std::memcpy(message + 8, payload, payloadSize);
  DeliverToSinks(filter, 1, message, kMessageBytes);
}

void ServiceHostDevice::DeliverToSinks(PFILE_OBJECT filter, uint32_t sinkKind, const uint8_t* message,
                                       uint32_t messageSize) {
  Lock(&fFileMutex);
  for (ClientFileRecord* record : fFiles) {
    if (filter && record->file != filter) continue;
    for (NotificationSink* sink : record->sinks) {
      if (sink->kind != sinkKind || sink->messageSize != messageSize) continue;
      const uint32_t offset = sink->writeOffset;
      std::memcpy(sink->ring + offset, message, messageSize);
      const uint32_t next = offset + messageSize >= sink->ringBytes ? 0 : offset + messageSize;
      sink->writeOffset = next;
      __atomic_store_n(sink->word, next, __ATOMIC_SEQ_CST);
      KeSetEvent(sink->event, 8, FALSE);
    }
  }
  Unlock(&fFileMutex);
}

void ServiceHostDevice::AddService(HostedService* service) {
  Lock(&fRegistryMutex);
  if (std::find(fServices.begin(), fServices.end(), service) == fServices.end()) {
    fServices.push_back(service);
    service->SetHost(this);
    const uint32_t count = static_cast<uint32_t>(fServices.size());
    PostMessage(nullptr, kServicePublished, 4, &count);
  }
  Unlock(&fRegistryMutex);
}

void ServiceHostDevice::RemoveService(HostedService* service) {
  Lock(&fRegistryMutex);
  auto it = std::find(fServices.begin(), fServices.end(), service);
  if (it == fServices.end()) {
    Unlock(&fRegistryMutex);
    return;
  }
  fServices.erase(it);
  service->SetHost(nullptr);
  std::vector<UserClient*> closing, keep;
  for (UserClient* c : fConnections) (c->Service() == service ? closing : keep).push_back(c);
  fConnections = std::move(keep);
  const uint32_t count = static_cast<uint32_t>(fServices.size());
  Unlock(&fRegistryMutex);
  CloseConnections(closing);
  PostMessage(nullptr, kServiceTerminated, 4, &count);
}

HostedService* ServiceHostDevice::FindService(uint32_t id) {
  HostedService* found = nullptr;
  Lock(&fRegistryMutex);
  for (HostedService* s : fServices)
    if (s->Id() == id) {
      found = s;
      found->Retain();
      break;
    }
  Unlock(&fRegistryMutex);
  return found;
}

UserClient* ServiceHostDevice::FindConnection(uint32_t id) {
  UserClient* found = nullptr;
  Lock(&fRegistryMutex);
  for (UserClient* c : fConnections)
    if (c->ConnectionId() == id) {
      found = c;
      found->Retain();
      break;
    }
  Unlock(&fRegistryMutex);
  return found;
}

}  // namespace pcivideo
