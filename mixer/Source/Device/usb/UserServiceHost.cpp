#include "mixer/Source/Device/usb/UserServiceHost.h"

#include <algorithm>
#include <cstring>

#include "mixer/Source/Device/usb/ServiceHostRecords.h"
#include "mixer/Source/Device/usb/ServiceNotificationPort.h"
#include "mixer/Source/Device/usb/WithMutex.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/threads.h"

namespace {

// More services than any machine holds: a count above it is the host's
// fault, answered as no services rather than as a huge allocation.
constexpr uint32_t kServiceCountLimit = 0x10000;

template <typename T>
uint64_t AddressWord(T* pointer) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

// What a notification thread starts with: its port and the registration
// it drains for.
struct ThreadStart {
  ServiceNotificationPort* port;
  uint32_t generation;
};

// Drains the ring into the port's callback until it is empty. A write
// offset outside the ring or off the message grid stops the drain: the
// driver's word is never used to read outside the ring.
void Drain(ServiceNotificationPort* port, uint32_t generation) {
  const uint32_t size = port->fMessageSize;
  const uint32_t ringBytes = port->fMessageSize * port->fMessageCount;
  while (port->fCallback && port->fRing && port->fGeneration.load() == generation) {
    uint32_t read = port->fControl[1];
    const uint32_t write = __atomic_load_n(&port->fControl[0], __ATOMIC_ACQUIRE);
    if (read == write) return;
    if (write >= ringBytes || write % size != 0 || read >= ringBytes || read % size != 0) return;
    try {
      port->fCallback(port->fUser, port->fPortID, reinterpret_cast<const ServiceHostNotification*>(port->fRing + read),
                      size);
    } catch (...) {
      // The message stays unread; the thread waits for the next signal.
      return;
    }
    // A callback that stopped the port (a removal that closed the host)
    // leaves the ring alone: the next registration starts it anew, and a
    // late reader position would make it skip the new messages.
    if (port->fGeneration.load() != generation) return;
    read += size;
    if (read >= ringBytes) read = 0;
    __atomic_store_n(&port->fControl[1], read, __ATOMIC_RELEASE);
  }
}

}  // namespace

UserServiceHost::UserServiceHost(const char16_t* deviceName) : UserIOControl(deviceName) {
  InitializeCriticalSection(&fLock);
}

UserServiceHost::~UserServiceHost() {
  UserServiceHost::Close();
  fPorts.clear();
  DeleteCriticalSection(&fLock);
}

ServiceNotificationPort* UserServiceHost::AddPort() {
  fPorts.push_back(std::make_unique<ServiceNotificationPort>(this, &UserServiceHost::OnNotification));
  ServiceNotificationPort* port = fPorts.back().get();
  if (IsOpen()) RegisterNotificationPort(port);
  return port;
}

bool UserServiceHost::Open() {
  if (IsOpen()) return true;
  if (!UserIOControl::Open()) return false;
  for (auto& port : fPorts) RegisterNotificationPort(port.get());
  return true;
}

uint32_t UserServiceHost::RegisterNotificationPort(ServiceNotificationPort* port) {
  if (!port) return ERROR_INVALID_PARAMETER;
  // The last registration's thread may still be returning from the
  // callback that stopped it: it must be gone before the ring is reset.
  WaitForRetiredThread(*port);
  ServiceHostNotifyBlock block{};
  block.dataEvent = AddressWord(port->fDataEvent);
  block.portID = port->fPortID;
  block.messageSize = port->fMessageSize;
  block.messageCount = port->fMessageCount;
  block.controlBlock = AddressWord(port->fControl);
  block.ring = AddressWord(port->fRing);
  // A registration starts on an empty ring: what the last one left unread
  // belongs to connections that are gone, and a reader left where it was
  // would take the new messages for old ones or miss them.
  __atomic_store_n(&port->fControl[0], 0u, __ATOMIC_RELEASE);
  __atomic_store_n(&port->fControl[1], 0u, __ATOMIC_RELEASE);
  const uint32_t error = Control(1, &block, sizeof block);
  if (error != 0) return error;
  ResetEvent(port->fDataEvent);
  ResetEvent(port->fStopEvent);
  auto* start = new ThreadStart{port, ++port->fGeneration};
  port->fThread = CreateThread(nullptr, 0, &UserServiceHost::NotificationThreadProc, start, 0, &port->fThreadID);
  if (!port->fThread) {
    delete start;
    port->fThreadID = 0;
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  SetThreadPriority(port->fThread, THREAD_PRIORITY_ABOVE_NORMAL);
  return 0;
}

DWORD WINAPI UserServiceHost::NotificationThreadProc(LPVOID argument) {
  auto* start = static_cast<ThreadStart*>(argument);
  ServiceNotificationPort* port = start->port;
  const uint32_t generation = start->generation;
  delete start;
  const HANDLE handles[2] = {port->fStopEvent, port->fDataEvent};
  while (port->fGeneration.load() == generation) {
    const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (woke != WAIT_OBJECT_0 + 1 || port->fGeneration.load() != generation) break;
    Drain(port, generation);
  }
  return 0;
}

void UserServiceHost::WaitForRetiredThread(ServiceNotificationPort& port) {
  if (!port.fRetiredThread || port.fRetiredThreadID == GetCurrentThreadId()) return;
  WaitForSingleObject(port.fRetiredThread, kStopWaitMs);
  CloseHandle(port.fRetiredThread);
  port.fRetiredThread = nullptr;
  port.fRetiredThreadID = 0;
}

void UserServiceHost::StopPort(ServiceNotificationPort& port) {
  WaitForRetiredThread(port);
  if (!port.fThread) return;
  // No thread of this registration drains again.
  ++port.fGeneration;
  SetEvent(port.fStopEvent);
  if (port.fThreadID == GetCurrentThreadId()) {
    // The calling thread is never waited for: a port's own thread (a
    // removal notification closing the host) ends once its callback
    // returns. The thread's own handle, not a shared event, tells of that
    // end, so no later registration's thread can be taken for it.
    port.fRetiredThread = port.fThread;
    port.fRetiredThreadID = port.fThreadID;
  } else {
    WaitForSingleObject(port.fThread, kStopWaitMs);
    CloseHandle(port.fThread);
  }
  port.fThread = nullptr;
  port.fThreadID = 0;
}

void UserServiceHost::Close() {
  for (auto& port : fPorts) StopPort(*port);
  WithMutex lock(&fLock);
  fConnections.clear();
  // Waits for any request still using the handle.
  UserIOControl::Close();
}

std::vector<uint32_t> UserServiceHost::FindServices(const char* className) {
  std::vector<uint32_t> ids;
  if (!IsOpen()) return ids;
  ServiceHostFindBlock block{};
  // At most 128 bytes of the name, the rest zero.
  if (className) std::memcpy(block.className, className, std::min(std::strlen(className), sizeof block.className));
  if (Control(2, &block, sizeof block) != 0) return ids;
  const uint32_t capacity = block.count;
  if (capacity > kServiceCountLimit) return ids;
  std::vector<uint32_t> array(capacity);
  block.capacity = capacity;
  block.count = 0;
  block.ids = AddressWord(array.data());
  if (Control(2, &block, sizeof block) == 0) {
    // Never more than the array holds, whatever count the host wrote.
    const uint32_t found = std::min(block.count, capacity);
    ids.assign(array.begin(), array.begin() + found);
  }
  return ids;
}

bool UserServiceHost::OpenUserClient(uint32_t serviceID, void* client, uint32_t* connectionID,
                                     ForwardingCallback forward, uint32_t typeTag) {
  if (!IsOpen()) return false;
  WithMutex lock(&fLock);
  ServiceHostOpenBlock block{serviceID, typeTag, 0};
  if (Control(3, &block, sizeof block) != 0) return false;
  if (client) fConnections.push_back({client, forward, block.connectionID});
  if (connectionID) *connectionID = block.connectionID;
  return true;
}

bool UserServiceHost::CloseUserClient(uint32_t connectionID) {
  if (!IsOpen()) return false;
  WithMutex lock(&fLock);
  auto it = std::find_if(fConnections.begin(), fConnections.end(),
                         [connectionID](const ServiceConnection& c) { return c.connectionID == connectionID; });
  if (it != fConnections.end()) fConnections.erase(it);
  uint32_t id = connectionID;
  return Control(4, &id, sizeof id) == 0;
}

uint32_t UserServiceHost::CallMethod(uint32_t connectionID, uint32_t selector, const void* in, uint32_t inSize,
                                     void* out, uint32_t outSize) {
  ServiceHostCallBlock block{connectionID, selector, inSize, outSize, AddressWord(in), AddressWord(out)};
  return Control(5, &block, sizeof block);
}

void UserServiceHost::OnNotification(void* user, uint32_t portID, const ServiceHostNotification* message,
                                     uint32_t size) {
  auto* host = static_cast<UserServiceHost*>(user);
  if (!host || !message || portID != 1 || size != sizeof(ServiceHostNotification)) return;
  const uint32_t* payload = message->payload;
  host->NotificationHook(message->kind, message->subKind, payload);
  if (message->kind == kMethodResultKind && message->subKind == kMethodResultSubKind) {
    WithMutex lock(&host->fLock);
    for (const ServiceConnection& c : host->fConnections)
      if (c.connectionID == payload[0]) {
        if (c.forward) c.forward(c.client, payload[1], payload[2]);
        break;
      }
  } else if (message->kind == kServiceArrivalKind && message->subKind == kServiceChangeSubKind) {
    host->OnServiceChange(payload[0]);
  } else if (message->kind == kServiceRemovalKind && message->subKind == kServiceChangeSubKind) {
    const uint32_t left = payload[0];
    host->OnServiceChange(left);
    bool connected;
    {
      WithMutex lock(&host->fLock);
      connected = !host->fConnections.empty();
    }
    if (left == 0 && host->IsOpen() && !connected) host->Close();
  }
}

std::vector<uint32_t> UserServiceHost::ConnectionIDs() {
  WithMutex lock(&fLock);
  std::vector<uint32_t> ids;
  for (const ServiceConnection& c : fConnections) ids.push_back(c.connectionID);
  return ids;
}
