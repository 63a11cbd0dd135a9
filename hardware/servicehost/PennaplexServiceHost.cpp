#include "hardware/servicehost/PennaplexServiceHost.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <cstring>
#include <map>
#include <mutex>

#include "hardware/Hardware.h"
#include "hardware/usb/PennaplexUnit.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/ke.h"
#include "platform/wdm/probe.h"
#include "platform/wdm/wdm.h"

namespace hardware {

namespace {

constexpr const char16_t* kDeviceName = u"\\Device\\ZARNPennaplexServiceHost";
constexpr const char16_t* kLinkName = u"\\DosDevices\\ZARNPennaplexServiceHost";
constexpr uint32_t kControlMark = 0x50585348;  // 'PXSH'
constexpr uint32_t kFunctionDeviceMark = 0x50584644;  // 'PXFD'
constexpr uint32_t kRingBytes = PennaplexServiceHost::kMessageBytes * PennaplexServiceHost::kMessageCount;
// The most a method takes or answers.
constexpr uint32_t kMethodBytesMax = 64;

constexpr uint32_t kNotifyBlockBytes = 40;
constexpr uint32_t kFindBlockBytes = 144;
constexpr uint32_t kOpenBlockBytes = 12;
constexpr uint32_t kCallBlockBytes = 32;
constexpr uint32_t kClassNameBytes = 128;
constexpr uint32_t kRegisterBuffersMethod = 6;
constexpr uint32_t kUnregisterBuffersMethod = 7;
constexpr uint32_t kBufferRecordBytes = 48;
constexpr uint32_t kMaxBufferFrames = 8192;
constexpr uint32_t kStatusDone = 0;
constexpr uint32_t kStatusRefused = 1;

uint32_t FunctionOf(ULONG code) { return (code >> 2) & 0xFFF; }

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

// The caller's memory in its mode: a user caller's through the probes.
void ReadCaller(void* to, uint64_t from, size_t n, KPROCESSOR_MODE mode) {
  if (n == 0) return;
  const void* source = reinterpret_cast<const void*>(static_cast<uintptr_t>(from));
  if (!source) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
  if (mode == KernelMode) {
    std::memcpy(to, source, n);
    return;
  }
  ProbeForRead(source, n, 1);
  if (!platform::wdm::CopyFromUserMemory(to, source, n)) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
}

void WriteCaller(uint64_t to, const void* from, size_t n, KPROCESSOR_MODE mode) {
  if (n == 0) return;
  void* target = reinterpret_cast<void*>(static_cast<uintptr_t>(to));
  if (!target) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
  if (mode == KernelMode) {
    std::memcpy(target, from, n);
    return;
  }
  ProbeForWrite(target, n, 1);
  if (!platform::wdm::CopyToUserMemory(target, from, n)) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
}

// A client's buffer locked and mapped for the host's writes from any
// thread.
struct LockedBuffer {
  PMDL mdl = nullptr;
  uint8_t* system = nullptr;

  bool Lock(uint64_t address, ULONG length, KPROCESSOR_MODE mode) {
    void* va = reinterpret_cast<void*>(static_cast<uintptr_t>(address));
    if (!va) return false;
    mdl = IoAllocateMdl(va, length, FALSE, FALSE, nullptr);
    if (!mdl) return false;
    __try {
      MmProbeAndLockPages(mdl, mode, IoWriteAccess);
    } __except (EXCEPTION_EXECUTE_HANDLER) {
      (void)GetExceptionCode();
      IoFreeMdl(mdl);
      mdl = nullptr;
      return false;
    }
    system = static_cast<uint8_t*>(MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority));
    if (!system) {
      Unlock();
      return false;
    }
    return true;
  }
  void Unlock() {
    if (!mdl) return;
    MmUnlockPages(mdl);
    IoFreeMdl(mdl);
    mdl = nullptr;
    system = nullptr;
  }
};

struct Port {
  uint32_t id = 0;
  PKEVENT event = nullptr;
  // The client's control block {write, read, size} and ring, locked: one
  // buffer when they share a page (two locks of one page would each move
  // it on its own), else one each.
  LockedBuffer first;
  LockedBuffer second;
  uint8_t* control = nullptr;
  uint8_t* ring = nullptr;

  bool Lock(uint64_t controlAt, uint64_t ringAt, KPROCESSOR_MODE mode) {
    constexpr uint64_t kControlBytes = 12;
    const uint64_t page = PAGE_SIZE;
    const bool sharePage = controlAt / page <= (ringAt + kRingBytes - 1) / page &&
                           ringAt / page <= (controlAt + kControlBytes - 1) / page;
    if (sharePage) {
      const uint64_t low = std::min(controlAt, ringAt);
      const uint64_t high = std::max(controlAt + kControlBytes, ringAt + kRingBytes);
      if (!first.Lock(low, static_cast<ULONG>(high - low), mode)) return false;
      control = first.system + (controlAt - low);
      ring = first.system + (ringAt - low);
      return true;
    }
    if (!first.Lock(controlAt, kControlBytes, mode) || !second.Lock(ringAt, kRingBytes, mode)) return false;
    control = first.system;
    ring = second.system;
    return true;
  }
};

// What one open handle of the control device holds.
struct Session {
  std::vector<Port> ports;
};

struct Service {
  uint32_t id;
  PDEVICE_OBJECT pdo;
  std::shared_ptr<PennaplexUnit> unit;
};

struct Connection {
  uint32_t id;
  uint32_t service;
  PFILE_OBJECT file;
};

// One connection's double buffers as method 6 registered them: the block,
// the two words and the event locked and referenced until method 7, the
// connection's close or the host's unload.
struct Registration {
  uint32_t connection = 0;
  PFILE_OBJECT file = nullptr;
  std::shared_ptr<PennaplexUnit> unit;
  PKEVENT event = nullptr;
  LockedBuffer block;
  LockedBuffer words;
  uint8_t* index = nullptr;
  uint8_t* position = nullptr;
  uint32_t inputs = 0;
  uint32_t outputs = 0;
  uint32_t bytesPerChannel = 0;
  uint32_t frames = 0;
  // The stream's count on the machine clock: periods are due from `start`
  // at `rate`, `base` samples already handed over then.
  bool streaming = false;
  int64_t start = 0;
  uint32_t rate = 0;
  uint64_t base = 0;
  uint64_t done = 0;
  uint64_t periods = 0;

  void Release() {
    block.Unlock();
    words.Unlock();
    index = position = nullptr;
    if (event) ObDereferenceObject(event);
    event = nullptr;
  }
  // One period: the client's outputs of the half it filled last period
  // taken, the signal written into the next half, that half handed over.
  void RunPeriod() {
    const uint32_t half = static_cast<uint32_t>(periods & 1);
    const uint32_t halfBytes = frames * 4;
    if (periods > 0)
      for (uint32_t c = 0; c < outputs; ++c)
        unit->Capture(c,
                      reinterpret_cast<const int32_t*>(block.system + (inputs + c) * bytesPerChannel +
                                                       (1 - half) * halfBytes),
                      frames);
    for (uint32_t c = 0; c < inputs; ++c) {
      auto* samples = reinterpret_cast<int32_t*>(block.system + c * bytesPerChannel + half * halfBytes);
      for (uint32_t k = 0; k < frames; ++k) samples[k] = unit->InputSample(c, done + k, rate);
    }
    done += frames;
    ++periods;
    __atomic_store_n(reinterpret_cast<uint32_t*>(index), half, __ATOMIC_RELEASE);
    __atomic_store_n(reinterpret_cast<uint64_t*>(position), done, __ATOMIC_RELEASE);
    KeSetEvent(event, IO_NO_INCREMENT, FALSE);
  }
};

struct FunctionExtension {
  uint32_t mark;
  PDEVICE_OBJECT self;
  PDEVICE_OBJECT pdo;
  PDEVICE_OBJECT lower;
};

struct ControlExtension {
  uint32_t mark;
};

}  // namespace

struct PennaplexServiceHost::State {
  Hardware* fHardware = nullptr;
  platform::bus::Buses* fBuses = nullptr;
  PDEVICE_OBJECT fControl = nullptr;
  mutable std::mutex fLock;
  std::map<PFILE_OBJECT, Session> fSessions;
  std::vector<Service> fServices;
  std::vector<Connection> fConnections;
  uint32_t fNextService = 0x1001;
  uint32_t fNextConnection = 1;
  uint32_t fRequests[6] = {};
  uint32_t fFindExcess = 0;
  int fFailOpens = 0;
  int fFailUnregistrations = 0;
  std::vector<std::unique_ptr<Registration>> fRegistrations;
  std::vector<uint8_t> fLastRegistration;
  // Counts the periods every millisecond while buffers are registered.
  KTIMER fTimer;
  KDPC fTick;
  bool fTicking = false;
  // Method calls that wait inside the host until released (HoldMethods).
  bool fHoldMethods = false;
  uint32_t fHeldMethods = 0;
  KEVENT fReleaseMethod;
  PennaplexServiceHost fHost{this};

  // Under lock.
  void StartTicking() {
    if (fTicking) return;
    fTicking = true;
    LARGE_INTEGER due;
    due.QuadPart = -10'000;
    KeSetTimerEx(&fTimer, due, 1, &fTick);
  }
  void StopTicking() {
    if (!fTicking || !fRegistrations.empty()) return;
    fTicking = false;
    KeCancelTimer(&fTimer);
  }
  // Under lock: drops the registrations that match.
  template <typename Match>
  void DropRegistrations(Match match) {
    for (auto it = fRegistrations.begin(); it != fRegistrations.end();)
      if (match(**it)) {
        (*it)->Release();
        it = fRegistrations.erase(it);
      } else {
        ++it;
      }
    StopTicking();
  }
  static void OnTick(PKDPC, PVOID context, PVOID, PVOID) { static_cast<State*>(context)->Tick(); }
  void Tick() {
    std::lock_guard<std::mutex> guard(fLock);
    const int64_t now = platform::Clock::Now();
    for (auto& r : fRegistrations) {
      if (!r->unit->AudioRunning()) {
        r->streaming = false;
        continue;
      }
      const uint32_t rate = r->unit->SampleRate();
      if (!r->streaming || rate != r->rate) {
        r->streaming = true;
        r->start = now;
        r->rate = rate;
        r->base = r->done;
      }
      const uint64_t due =
          r->base + static_cast<uint64_t>(now - r->start) * rate / static_cast<uint64_t>(platform::kTicksPerSecond);
      while (due >= r->done + r->frames) r->RunPeriod();
    }
  }
  // Methods 6 and 7 of a connection, under lock; the status word.
  uint32_t RegisterBuffers(uint32_t connection, PFILE_OBJECT file, const std::shared_ptr<PennaplexUnit>& unit,
                           const uint8_t* record, KPROCESSOR_MODE mode);
  uint32_t UnregisterBuffers(uint32_t connection);

  // Under lock.
  void PostTo(Port& port, const uint8_t* message) {
    if (!port.control || !port.ring) return;
    auto* words = reinterpret_cast<uint32_t*>(port.control);
    const uint32_t w = __atomic_load_n(&words[0], __ATOMIC_ACQUIRE);
    const uint32_t r = __atomic_load_n(&words[1], __ATOMIC_ACQUIRE);
    if (w >= kRingBytes || w % kMessageBytes) return;
    const uint32_t next = (w + kMessageBytes) % kRingBytes;
    // The message before the reader's is never written: a full ring would
    // read as an empty one.
    if (next == r) return;
    std::memcpy(port.ring + w, message, kMessageBytes);
    __atomic_store_n(&words[0], next, __ATOMIC_RELEASE);
    if (port.event) KeSetEvent(port.event, IO_NO_INCREMENT, FALSE);
  }
  void BroadcastLocked(uint32_t kind, uint32_t subKind, const std::vector<uint32_t>& payload) {
    uint8_t message[kMessageBytes] = {};
    Store<uint32_t>(message, 0, kind);
    Store<uint32_t>(message, 4, subKind);
    for (size_t i = 0; i < payload.size() && i < (kMessageBytes - 8) / 4; ++i)
      Store<uint32_t>(message, 8 + 4 * i, payload[i]);
    for (auto& [file, session] : fSessions)
      for (Port& port : session.ports) PostTo(port, message);
  }
  void ForgetSession(PFILE_OBJECT file) {
    auto it = fSessions.find(file);
    if (it != fSessions.end()) {
      for (Port& port : it->second.ports) ReleasePort(port);
      fSessions.erase(it);
    }
    fConnections.erase(std::remove_if(fConnections.begin(), fConnections.end(),
                                     [file](const Connection& c) { return c.file == file; }),
                      fConnections.end());
    DropRegistrations([file](const Registration& r) { return r.file == file; });
  }
  static void ReleasePort(Port& port) {
    port.first.Unlock();
    port.second.Unlock();
    port.control = port.ring = nullptr;
    if (port.event) ObDereferenceObject(port.event);
    port.event = nullptr;
  }

  std::shared_ptr<PennaplexUnit> UnitOfPdo(PDEVICE_OBJECT pdo) const {
    if (!fHardware || !fBuses) return nullptr;
    for (const Hardware::Slot& slot : fHardware->Units(BusFamily::kUsb))
      if (fBuses->ChildOf(slot.id) == pdo) return std::dynamic_pointer_cast<PennaplexUnit>(slot.unit);
    return nullptr;
  }
  void Publish(PDEVICE_OBJECT pdo) {
    auto unit = UnitOfPdo(pdo);
    if (!unit) return;
    std::lock_guard<std::mutex> guard(fLock);
    fServices.push_back({fNextService++, pdo, unit});
    BroadcastLocked(0, 4, {static_cast<uint32_t>(fServices.size())});
  }
  void Withdraw(PDEVICE_OBJECT pdo) {
    std::lock_guard<std::mutex> guard(fLock);
    auto it = std::find_if(fServices.begin(), fServices.end(), [pdo](const Service& s) { return s.pdo == pdo; });
    if (it == fServices.end()) return;
    fServices.erase(it);
    BroadcastLocked(1, 4, {static_cast<uint32_t>(fServices.size())});
  }

  NTSTATUS Register(PFILE_OBJECT file, uint64_t at, KPROCESSOR_MODE mode);
  NTSTATUS Find(uint64_t at, KPROCESSOR_MODE mode);
  NTSTATUS Open(PFILE_OBJECT file, uint64_t at, KPROCESSOR_MODE mode);
  NTSTATUS Close(PFILE_OBJECT file, uint64_t at, KPROCESSOR_MODE mode);
  NTSTATUS Call(PFILE_OBJECT file, uint64_t at, KPROCESSOR_MODE mode);
};

namespace {

PennaplexServiceHost::State* gState = nullptr;
std::atomic<PennaplexServiceHost*> gLoaded{nullptr};
Hardware* gHardware = nullptr;
platform::bus::Buses* gBuses = nullptr;

}  // namespace

NTSTATUS PennaplexServiceHost::State::Register(PFILE_OBJECT file, uint64_t at, KPROCESSOR_MODE mode) {
  uint8_t block[kNotifyBlockBytes];
  ReadCaller(block, at, sizeof block, mode);
  const uint32_t portId = Load<uint32_t>(block, 8);
  if (Load<uint32_t>(block, 12) != kMessageBytes || Load<uint32_t>(block, 16) != kMessageCount)
    return STATUS_INVALID_PARAMETER;
  uint32_t control[3];
  ReadCaller(control, Load<uint64_t>(block, 24), sizeof control, mode);
  if (control[2] != kRingBytes) return STATUS_INVALID_PARAMETER;
  Port port;
  port.id = portId;
  PVOID event = nullptr;
  const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(Load<uint64_t>(block, 0)));
  if (!NT_SUCCESS(ObReferenceObjectByHandle(handle, EVENT_MODIFY_STATE, *ExEventObjectType, mode, &event, nullptr)))
    return STATUS_INVALID_HANDLE;
  port.event = static_cast<PKEVENT>(event);
  if (!port.Lock(Load<uint64_t>(block, 24), Load<uint64_t>(block, 32), mode)) {
    ReleasePort(port);
    return STATUS_ACCESS_VIOLATION;
  }
  std::lock_guard<std::mutex> guard(fLock);
  auto& ports = fSessions[file].ports;
  // A port registered again replaces its earlier registration.
  for (auto it = ports.begin(); it != ports.end(); ++it)
    if (it->id == portId) {
      ReleasePort(*it);
      ports.erase(it);
      break;
    }
  ports.push_back(port);
  return STATUS_SUCCESS;
}

NTSTATUS PennaplexServiceHost::State::Find(uint64_t at, KPROCESSOR_MODE mode) {
  uint8_t block[kFindBlockBytes];
  ReadCaller(block, at, sizeof block, mode);
  char name[kClassNameBytes + 1] = {};
  std::memcpy(name, block, kClassNameBytes);
  const uint32_t capacity = Load<uint32_t>(block, 128);
  const uint64_t array = Load<uint64_t>(block, 136);
  std::vector<uint32_t> ids;
  uint32_t excess;
  {
    std::lock_guard<std::mutex> guard(fLock);
    if (std::strcmp(name, kServiceClass) == 0)
      for (const Service& s : fServices) ids.push_back(s.id);
    excess = fFindExcess;
  }
  uint32_t count = static_cast<uint32_t>(ids.size());
  if (capacity != 0) {
    count = std::min(count, capacity);
    WriteCaller(array, ids.data(), count * sizeof(uint32_t), mode);
    count += excess;
  }
  WriteCaller(at + 132, &count, sizeof count, mode);
  return STATUS_SUCCESS;
}

NTSTATUS PennaplexServiceHost::State::Open(PFILE_OBJECT file, uint64_t at, KPROCESSOR_MODE mode) {
  uint8_t block[kOpenBlockBytes];
  ReadCaller(block, at, sizeof block, mode);
  const uint32_t service = Load<uint32_t>(block, 0);
  if (Load<uint32_t>(block, 4) != kAudioUserClientType) return STATUS_INVALID_PARAMETER;
  uint32_t id;
  {
    std::lock_guard<std::mutex> guard(fLock);
    if (std::none_of(fServices.begin(), fServices.end(), [service](const Service& s) { return s.id == service; }))
      return STATUS_NO_SUCH_DEVICE;
    if (fFailOpens > 0) {
      --fFailOpens;
      return STATUS_INSUFFICIENT_RESOURCES;
    }
    id = fNextConnection++;
    fConnections.push_back({id, service, file});
  }
  WriteCaller(at + 8, &id, sizeof id, mode);
  return STATUS_SUCCESS;
}

NTSTATUS PennaplexServiceHost::State::Close(PFILE_OBJECT file, uint64_t at, KPROCESSOR_MODE mode) {
  uint32_t id;
  ReadCaller(&id, at, sizeof id, mode);
  std::lock_guard<std::mutex> guard(fLock);
  for (auto it = fConnections.begin(); it != fConnections.end(); ++it)
    if (it->id == id && it->file == file) {
      fConnections.erase(it);
      DropRegistrations([id](const Registration& r) { return r.connection == id; });
      return STATUS_SUCCESS;
    }
  return STATUS_INVALID_PARAMETER;
}

NTSTATUS PennaplexServiceHost::State::Call(PFILE_OBJECT file, uint64_t at, KPROCESSOR_MODE mode) {
  uint8_t block[kCallBlockBytes];
  ReadCaller(block, at, sizeof block, mode);
  const uint32_t id = Load<uint32_t>(block, 0), selector = Load<uint32_t>(block, 4);
  const uint32_t inSize = Load<uint32_t>(block, 8), outSize = Load<uint32_t>(block, 12);
  if (inSize > kMethodBytesMax || outSize > kMethodBytesMax) return STATUS_INVALID_PARAMETER;
  std::shared_ptr<PennaplexUnit> unit;
  {
    std::lock_guard<std::mutex> guard(fLock);
    auto c = std::find_if(fConnections.begin(), fConnections.end(),
                          [id, file](const Connection& k) { return k.id == id && k.file == file; });
    if (c == fConnections.end()) return STATUS_INVALID_HANDLE;
    auto s = std::find_if(fServices.begin(), fServices.end(), [c](const Service& k) { return k.id == c->service; });
    if (s == fServices.end()) return STATUS_DEVICE_REMOVED;
    unit = s->unit;
  }
  uint8_t in[kMethodBytesMax] = {}, out[kMethodBytesMax] = {};
  ReadCaller(in, Load<uint64_t>(block, 16), inSize, mode);
  if (selector == kRegisterBuffersMethod || selector == kUnregisterBuffersMethod) {
    if (outSize < 4 || (selector == kRegisterBuffersMethod && inSize < kBufferRecordBytes))
      return STATUS_INVALID_PARAMETER;
    uint32_t status;
    {
      std::lock_guard<std::mutex> guard(fLock);
      status = selector == kRegisterBuffersMethod ? RegisterBuffers(id, file, unit, in, mode) : UnregisterBuffers(id);
    }
    WriteCaller(Load<uint64_t>(block, 24), &status, sizeof status, mode);
    return STATUS_SUCCESS;
  }
  bool hold;
  {
    std::lock_guard<std::mutex> guard(fLock);
    hold = fHoldMethods;
    fHeldMethods += hold;
  }
  if (hold) {
    KeWaitForSingleObject(&fReleaseMethod, Executive, KernelMode, FALSE, nullptr);
    std::lock_guard<std::mutex> guard(fLock);
    --fHeldMethods;
  }
  if (!unit->CallMethod(selector, in, inSize, out, outSize)) return STATUS_INVALID_PARAMETER;
  WriteCaller(Load<uint64_t>(block, 24), out, outSize, mode);
  if (selector == 4) {
    std::lock_guard<std::mutex> guard(fLock);
    uint8_t message[kMessageBytes] = {};
    Store<uint32_t>(message, 0, 2);
    Store<uint32_t>(message, 4, 12);
    Store<uint32_t>(message, 8, id);
    std::memcpy(message + 12, in, 8);
    auto session = fSessions.find(file);
    if (session != fSessions.end())
      for (Port& port : session->second.ports) PostTo(port, message);
  }
  return STATUS_SUCCESS;
}

uint32_t PennaplexServiceHost::State::RegisterBuffers(uint32_t connection, PFILE_OBJECT file,
                                                      const std::shared_ptr<PennaplexUnit>& unit,
                                                      const uint8_t* record, KPROCESSOR_MODE mode) {
  fLastRegistration.assign(record, record + kBufferRecordBytes);
  const uint32_t inputs = Load<uint32_t>(record, 8), outputs = Load<uint32_t>(record, 12);
  const uint32_t bytesPerChannel = Load<uint32_t>(record, 16), total = Load<uint32_t>(record, 20);
  const uint64_t blockAt = Load<uint64_t>(record, 24), indexAt = Load<uint64_t>(record, 32);
  const uint64_t positionAt = Load<uint64_t>(record, 40);
  // The record must describe the interface's channels and one block that
  // holds them all; a connection registers once.
  if (inputs != unit->Inputs() || outputs != unit->Outputs() || bytesPerChannel == 0 || bytesPerChannel % 8 ||
      bytesPerChannel / 8 > kMaxBufferFrames || static_cast<uint64_t>(inputs + outputs) * bytesPerChannel != total)
    return kStatusRefused;
  if (std::any_of(fRegistrations.begin(), fRegistrations.end(),
                  [connection](const std::unique_ptr<Registration>& r) { return r->connection == connection; }))
    return kStatusRefused;
  auto registration = std::make_unique<Registration>();
  registration->connection = connection;
  registration->file = file;
  registration->unit = unit;
  registration->inputs = inputs;
  registration->outputs = outputs;
  registration->bytesPerChannel = bytesPerChannel;
  registration->frames = bytesPerChannel / 8;
  PVOID event = nullptr;
  const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(Load<uint64_t>(record, 0)));
  if (!NT_SUCCESS(ObReferenceObjectByHandle(handle, EVENT_MODIFY_STATE, *ExEventObjectType, mode, &event, nullptr)))
    return kStatusRefused;
  registration->event = static_cast<PKEVENT>(event);
  // The two words are locked as one range (they sit side by side in the
  // client's thread record): two locks of one page would each map it.
  const uint64_t low = std::min(indexAt, positionAt);
  const uint64_t high = std::max(indexAt + 4, positionAt + 8);
  if (high - low > PAGE_SIZE || !registration->block.Lock(blockAt, total, mode) ||
      !registration->words.Lock(low, static_cast<ULONG>(high - low), mode)) {
    registration->Release();
    return kStatusRefused;
  }
  registration->index = registration->words.system + (indexAt - low);
  registration->position = registration->words.system + (positionAt - low);
  fRegistrations.push_back(std::move(registration));
  StartTicking();
  return kStatusDone;
}

uint32_t PennaplexServiceHost::State::UnregisterBuffers(uint32_t connection) {
  auto it = std::find_if(fRegistrations.begin(), fRegistrations.end(),
                         [connection](const std::unique_ptr<Registration>& r) { return r->connection == connection; });
  if (it == fRegistrations.end()) return kStatusRefused;
  if (fFailUnregistrations > 0) {
    --fFailUnregistrations;
    return kStatusRefused;
  }
  DropRegistrations([connection](const Registration& r) { return r.connection == connection; });
  return kStatusDone;
}

namespace {

NTSTATUS Finish(PIRP irp, NTSTATUS status) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS DeviceControl(PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
  const ULONG length = stack->Parameters.DeviceIoControl.InputBufferLength;
  const uint64_t at = reinterpret_cast<uint64_t>(stack->Parameters.DeviceIoControl.Type3InputBuffer);
  const KPROCESSOR_MODE mode = irp->RequestorMode;
  const uint32_t function = FunctionOf(code) - 0x800;
  static constexpr uint32_t kSizes[6] = {0, kNotifyBlockBytes, kFindBlockBytes, kOpenBlockBytes, 4, kCallBlockBytes};
  if ((code & 0xFFFFC003u) != 0x00220003u || function < 1 || function > 5) return Finish(irp, STATUS_INVALID_DEVICE_REQUEST);
  PennaplexServiceHost::State* state = gState;
  if (!state) return Finish(irp, STATUS_DEVICE_NOT_READY);
  {
    std::lock_guard<std::mutex> guard(state->fLock);
    state->fRequests[function]++;
  }
  if (length < kSizes[function]) return Finish(irp, STATUS_INVALID_PARAMETER);
  NTSTATUS status;
  __try {
    switch (function) {
      case 1:
        status = state->Register(stack->FileObject, at, mode);
        break;
      case 2:
        status = state->Find(at, mode);
        break;
      case 3:
        status = state->Open(stack->FileObject, at, mode);
        break;
      case 4:
        status = state->Close(stack->FileObject, at, mode);
        break;
      default:
        status = state->Call(stack->FileObject, at, mode);
        break;
    }
  } __except (EXCEPTION_EXECUTE_HANDLER) {
    status = GetExceptionCode();
  }
  return Finish(irp, status);
}

NTSTATUS SignalDone(PDEVICE_OBJECT, PIRP, PVOID context) {
  KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS ForwardAndWait(FunctionExtension* ext, PIRP irp) {
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IoCopyCurrentIrpStackLocationToNext(irp);
  IoSetCompletionRoutine(irp, SignalDone, &done, TRUE, TRUE, TRUE);
  if (IoCallDriver(ext->lower, irp) == STATUS_PENDING)
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  return irp->IoStatus.Status;
}

NTSTATUS Forward(FunctionExtension* ext, PIRP irp) {
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(ext->lower, irp);
}

NTSTATUS FunctionPnp(FunctionExtension* ext, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  switch (stack->MinorFunction) {
    case IRP_MN_START_DEVICE: {
      const NTSTATUS status = ForwardAndWait(ext, irp);
      if (NT_SUCCESS(status) && gState) gState->Publish(ext->pdo);
      return Finish(irp, status);
    }
    case IRP_MN_SURPRISE_REMOVAL:
    case IRP_MN_STOP_DEVICE:
      if (gState) gState->Withdraw(ext->pdo);
      irp->IoStatus.Status = STATUS_SUCCESS;
      return Forward(ext, irp);
    case IRP_MN_REMOVE_DEVICE: {
      if (gState) gState->Withdraw(ext->pdo);
      irp->IoStatus.Status = STATUS_SUCCESS;
      PDEVICE_OBJECT lower = ext->lower, self = ext->self;
      IoSkipCurrentIrpStackLocation(irp);
      const NTSTATUS status = IoCallDriver(lower, irp);
      IoDetachDevice(lower);
      IoDeleteDevice(self);
      return status;
    }
    case IRP_MN_QUERY_REMOVE_DEVICE:
    case IRP_MN_QUERY_STOP_DEVICE:
    case IRP_MN_CANCEL_REMOVE_DEVICE:
    case IRP_MN_CANCEL_STOP_DEVICE:
      irp->IoStatus.Status = STATUS_SUCCESS;
      return Forward(ext, irp);
    default:
      return Forward(ext, irp);
  }
}

NTSTATUS Dispatch(PDEVICE_OBJECT device, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const uint32_t mark = device->DeviceExtension ? *static_cast<uint32_t*>(device->DeviceExtension) : 0;
  if (mark == kFunctionDeviceMark) {
    auto* ext = static_cast<FunctionExtension*>(device->DeviceExtension);
    switch (stack->MajorFunction) {
      case IRP_MJ_PNP:
        return FunctionPnp(ext, irp);
      case IRP_MJ_POWER:
        PoStartNextPowerIrp(irp);
        IoSkipCurrentIrpStackLocation(irp);
        return PoCallDriver(ext->lower, irp);
      default:
        return Forward(ext, irp);
    }
  }
  switch (stack->MajorFunction) {
    case IRP_MJ_CREATE:
      return Finish(irp, STATUS_SUCCESS);
    case IRP_MJ_CLEANUP:
    case IRP_MJ_CLOSE:
      if (gState && stack->FileObject) {
        std::lock_guard<std::mutex> guard(gState->fLock);
        gState->ForgetSession(stack->FileObject);
      }
      return Finish(irp, STATUS_SUCCESS);
    case IRP_MJ_DEVICE_CONTROL:
      return DeviceControl(irp);
    case IRP_MJ_POWER:
      PoStartNextPowerIrp(irp);
      return Finish(irp, STATUS_SUCCESS);
    default:
      return Finish(irp, STATUS_INVALID_DEVICE_REQUEST);
  }
}

NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
  PDEVICE_OBJECT fdo = nullptr;
  NTSTATUS status = IoCreateDevice(driver, sizeof(FunctionExtension), nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &fdo);
  if (!NT_SUCCESS(status)) return status;
  auto* ext = static_cast<FunctionExtension*>(fdo->DeviceExtension);
  ext->mark = kFunctionDeviceMark;
  ext->self = fdo;
  ext->pdo = pdo;
  ext->lower = IoAttachDeviceToDeviceStack(fdo, pdo);
  if (!ext->lower) {
    IoDeleteDevice(fdo);
    return STATUS_NO_SUCH_DEVICE;
  }
  fdo->Flags &= ~DO_DEVICE_INITIALIZING;
  return STATUS_SUCCESS;
}

void Unload(PDRIVER_OBJECT) {
  gLoaded = nullptr;
  PennaplexServiceHost::State* state = gState;
  gState = nullptr;
  if (!state) return;
  UNICODE_STRING link;
  RtlInitUnicodeString(&link, kLinkName);
  IoDeleteSymbolicLink(&link);
  if (state->fControl) IoDeleteDevice(state->fControl);
  {
    std::lock_guard<std::mutex> guard(state->fLock);
    for (auto& [file, session] : state->fSessions)
      for (Port& port : session.ports) PennaplexServiceHost::State::ReleasePort(port);
    state->fSessions.clear();
    state->DropRegistrations([](const Registration&) { return true; });
  }
  KeCancelTimer(&state->fTimer);
  KeFlushQueuedDpcs();
  delete state;
}

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  auto* state = new (std::nothrow) PennaplexServiceHost::State;
  if (!state) return STATUS_INSUFFICIENT_RESOURCES;
  state->fHardware = gHardware;
  state->fBuses = gBuses;
  KeInitializeTimerEx(&state->fTimer, NotificationTimer);
  KeInitializeEvent(&state->fReleaseMethod, SynchronizationEvent, FALSE);
  KeInitializeDpc(&state->fTick, &PennaplexServiceHost::State::OnTick, state);
  UNICODE_STRING name, link;
  RtlInitUnicodeString(&name, kDeviceName);
  RtlInitUnicodeString(&link, kLinkName);
  NTSTATUS status =
      IoCreateDevice(driver, sizeof(ControlExtension), &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &state->fControl);
  if (!NT_SUCCESS(status)) {
    delete state;
    return status;
  }
  static_cast<ControlExtension*>(state->fControl->DeviceExtension)->mark = kControlMark;
  status = IoCreateSymbolicLink(&link, &name);
  if (!NT_SUCCESS(status)) {
    IoDeleteDevice(state->fControl);
    delete state;
    return status;
  }
  state->fControl->Flags &= ~DO_DEVICE_INITIALIZING;
  driver->DriverUnload = Unload;
  driver->DriverExtension->AddDevice = AddDevice;
  for (UCHAR major : {IRP_MJ_CREATE, IRP_MJ_CLEANUP, IRP_MJ_CLOSE, IRP_MJ_DEVICE_CONTROL, IRP_MJ_POWER, IRP_MJ_PNP,
                      IRP_MJ_SYSTEM_CONTROL})
    driver->MajorFunction[major] = Dispatch;
  gState = state;
  gLoaded = &state->fHost;
  return STATUS_SUCCESS;
}

}  // namespace

void PennaplexServiceHost::Install(platform::wdm::Machine& machine, Hardware& hardware, platform::bus::Buses& buses) {
  gHardware = &hardware;
  gBuses = &buses;
  machine.RegisterDriver(kServiceName, DriverEntry);
  // The family's full hardware ids win over the interface driver's
  // compatible id.
  for (uint16_t product : {PennaplexUnit::kProductFirst, PennaplexUnit::kProductSecond}) {
    static const char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string text = u"USB\\VID_524E&PID_";
    for (int shift = 12; shift >= 0; shift -= 4) text += kHex[(product >> shift) & 0xF];
    machine.SetHardwareIdService(text, kServiceName);
  }
}

PennaplexServiceHost* PennaplexServiceHost::Instance() { return gLoaded.load(); }

uint32_t PennaplexServiceHost::Requests(uint32_t function) const {
  std::lock_guard<std::mutex> guard(fState->fLock);
  return function < 6 ? fState->fRequests[function] : 0;
}

std::vector<uint32_t> PennaplexServiceHost::ServiceIds() const {
  std::lock_guard<std::mutex> guard(fState->fLock);
  std::vector<uint32_t> ids;
  for (const Service& s : fState->fServices) ids.push_back(s.id);
  return ids;
}

std::shared_ptr<PennaplexUnit> PennaplexServiceHost::UnitOf(uint32_t serviceId) const {
  std::lock_guard<std::mutex> guard(fState->fLock);
  for (const Service& s : fState->fServices)
    if (s.id == serviceId) return s.unit;
  return nullptr;
}

void PennaplexServiceHost::Broadcast(uint32_t kind, uint32_t subKind, const std::vector<uint32_t>& payload) {
  std::lock_guard<std::mutex> guard(fState->fLock);
  fState->BroadcastLocked(kind, subKind, payload);
}

void PennaplexServiceHost::SetFindCountExcess(uint32_t excess) {
  std::lock_guard<std::mutex> guard(fState->fLock);
  fState->fFindExcess = excess;
}

void PennaplexServiceHost::HoldMethods(bool hold) {
  std::lock_guard<std::mutex> guard(fState->fLock);
  fState->fHoldMethods = hold;
}

uint32_t PennaplexServiceHost::HeldMethods() const {
  std::lock_guard<std::mutex> guard(fState->fLock);
  return fState->fHeldMethods;
}

void PennaplexServiceHost::ReleaseHeldMethod() { KeSetEvent(&fState->fReleaseMethod, 0, FALSE); }

void PennaplexServiceHost::FailOpens(int count) {
  std::lock_guard<std::mutex> guard(fState->fLock);
  fState->fFailOpens = count;
}

void PennaplexServiceHost::CorruptWriteOffsets(uint32_t offset) {
  std::lock_guard<std::mutex> guard(fState->fLock);
  for (auto& [file, session] : fState->fSessions)
    for (Port& port : session.ports) {
      if (!port.control) continue;
      __atomic_store_n(reinterpret_cast<uint32_t*>(port.control), offset, __ATOMIC_RELEASE);
      if (port.event) KeSetEvent(port.event, IO_NO_INCREMENT, FALSE);
    }
}

std::vector<uint32_t> PennaplexServiceHost::ConnectionIds() const {
  std::lock_guard<std::mutex> guard(fState->fLock);
  std::vector<uint32_t> ids;
  for (const Connection& c : fState->fConnections) ids.push_back(c.id);
  return ids;
}

void PennaplexServiceHost::Notify(uint32_t connection, uint32_t kind, uint32_t value) {
  std::lock_guard<std::mutex> guard(fState->fLock);
  auto c = std::find_if(fState->fConnections.begin(), fState->fConnections.end(),
                        [connection](const Connection& k) { return k.id == connection; });
  if (c == fState->fConnections.end()) return;
  uint8_t message[kMessageBytes] = {};
  Store<uint32_t>(message, 0, 2);
  Store<uint32_t>(message, 4, 12);
  Store<uint32_t>(message, 8, connection);
  Store<uint32_t>(message, 12, kind);
  Store<uint32_t>(message, 16, value);
  auto session = fState->fSessions.find(c->file);
  if (session != fState->fSessions.end())
    for (Port& port : session->second.ports) fState->PostTo(port, message);
}

uint32_t PennaplexServiceHost::BufferRegistrations() const {
  std::lock_guard<std::mutex> guard(fState->fLock);
  return static_cast<uint32_t>(fState->fRegistrations.size());
}

std::vector<uint8_t> PennaplexServiceHost::LastBufferRegistration() const {
  std::lock_guard<std::mutex> guard(fState->fLock);
  return fState->fLastRegistration;
}

uint64_t PennaplexServiceHost::Periods(uint32_t connection) const {
  std::lock_guard<std::mutex> guard(fState->fLock);
  for (const auto& r : fState->fRegistrations)
    if (r->connection == connection) return r->periods;
  return 0;
}

void PennaplexServiceHost::FailUnregistrations(int count) {
  std::lock_guard<std::mutex> guard(fState->fLock);
  fState->fFailUnregistrations = count;
}

}  // namespace hardware
