// The port class's filter and pin files: what a program's handle on a
// filter reaches. A handle binds to the subdevice its path names, creates
// one pin on it (intersecting the program's range with the pin's own, then
// making the miniport's stream), walks the pin's states in the audio
// engine's order and streams it: a cyclic pin through the engine stand-in
// fed from (or feeding) a byte queue the program writes and reads, a
// WaveRT pin through its buffer and position register mapped into the
// program and its notification event.
#include "FilterFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>
#include <new>

#include "platform/ks/AudioEngine.h"
#include "platform/ks/ksfilter.h"
#include "platform/ks/ports.h"
#include "platform/wdm/ke.h"

namespace platform::ks {
namespace {

constexpr ULONG kPinTag = ZARN_POOL_TAG("PcPn");
// What a program may queue on a cyclic pin before it must wait: a few
// seconds at the widest format, so a stuck reader cannot drain the pool.
constexpr size_t kQueueLimit = 8u << 20;

struct PinFile {
  // The file's own reference and one per request in progress: a pin goes
  // when its file closes or its adapter is removed, and no request in
  // progress (a waiter) is left with a freed pin.
  std::atomic<int> references{1};
  PDEVICE_OBJECT device = nullptr;
  PFILE_OBJECT file = nullptr;
  std::mutex lock;
  PUNKNOWN port = nullptr;  // referenced
  PPCFILTER_DESCRIPTOR description = nullptr;
  ULONG pinId = 0;
  bool created = false;
  bool capture = false;
  // The adapter went: the streams are let go and requests still reaching
  // the pin are refused.
  bool removed = false;
  KSSTATE state = KSSTATE_STOP;
  // Cyclic.
  PMINIPORTWAVECYCLICSTREAM cyclic = nullptr;
  PDMACHANNEL dma = nullptr;
  PSERVICEGROUP group = nullptr;
  CyclicPinEngine* engine = nullptr;
  std::mutex queueLock;
  std::deque<uint8_t> queue;
  // WaveRT.
  PortWaveRTStream* pages = nullptr;
  PMINIPORTWAVERTSTREAM rt = nullptr;
  PMINIPORTWAVERTSTREAMNOTIFICATION rtNotify = nullptr;
  PMDL rtBuffer = nullptr;
  ULONG rtSize = 0;
  PVOID rtUser = nullptr;
  PMDL registerMdl = nullptr;
  PVOID registerUser = nullptr;
  KEVENT* event = nullptr;
  // MIDI: the stream and the bytes between it and the program; a capture
  // pin's event is set when input arrives.
  PMINIPORTMIDISTREAM midi = nullptr;
  PortMidi* midiPort = nullptr;  // held through `port`
  std::shared_ptr<MidiPinQueue> midiQueue;
};

// The pin files open on each adapter device.
std::mutex gFilesLock;
std::vector<PinFile*> gFiles;

void ReleasePin(PinFile* pin);

// The pin of a request's file, referenced for the request, or null.
PinFile* ReferencePin(PIO_STACK_LOCATION stack) {
  std::lock_guard<std::mutex> hold(gFilesLock);
  PinFile* pin = stack->FileObject ? static_cast<PinFile*>(stack->FileObject->FsContext) : nullptr;
  if (pin) ++pin->references;
  return pin;
}

void Unreference(PinFile* pin) {
  if (--pin->references == 0) ReleasePin(pin);
}

// Takes the pin off its file and the list, under the list's lock; true
// for the one caller that took it off, who then drops the file's
// reference (a close and the adapter's removal may race for it).
bool UnlistLocked(PinFile* pin) {
  if (pin->file) pin->file->FsContext = nullptr;
  pin->file = nullptr;
  for (auto it = gFiles.begin(); it != gFiles.end(); ++it)
    if (*it == pin) {
      gFiles.erase(it);
      return true;
    }
  return false;
}

NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information = 0) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = NT_ERROR(status) ? 0 : information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}


NTSTATUS StreamState(PinFile& pin, KSSTATE state) {
  if (pin.midi) return pin.midi->SetState(state);
  return pin.cyclic ? pin.cyclic->SetState(state) : pin.rt->SetState(state);
}

// The audio engine's order: one step at a time between the states, the
// render pin's buffer primed between pause and run.
NTSTATUS WalkTo(PinFile& pin, KSSTATE target) {
  while (pin.state != target) {
    const KSSTATE next = static_cast<KSSTATE>(pin.state < target ? pin.state + 1 : pin.state - 1);
    if (next == KSSTATE_RUN && pin.engine) pin.engine->Prime();
    const NTSTATUS status = StreamState(pin, next);
    if (!NT_SUCCESS(status)) return status;
    pin.state = next;
  }
  return STATUS_SUCCESS;
}

// Stops the pin and lets go of its streams and port; the event stays for
// a waiter still in its request.
void ReleaseStreams(PinFile* pin) {
  if (pin->created) WalkTo(*pin, KSSTATE_STOP);
  pin->created = false;
  if (pin->engine) {
    pin->engine->Detach();
    pin->engine->Release();
  }
  pin->engine = nullptr;
  if (pin->midiQueue && pin->midiPort) pin->midiPort->RemovePin(pin->midiQueue.get());
  if (pin->midiQueue) {
    // A serve that copied the pin list before the removal may still hold
    // the queue: it finds no stream once this returns.
    std::lock_guard<std::mutex> hold(pin->midiQueue->lock);
    pin->midiQueue->stream = nullptr;
  }
  pin->midiQueue.reset();
  pin->midiPort = nullptr;
  if (pin->midi) pin->midi->Release();
  pin->midi = nullptr;
  if (pin->event && pin->rtNotify) pin->rtNotify->UnregisterNotificationEvent(pin->event);
  if (pin->registerMdl) {
    if (pin->registerUser) MmUnmapLockedPages(pin->registerUser, pin->registerMdl);
    IoFreeMdl(pin->registerMdl);
  }
  if (pin->rtBuffer) {
    if (pin->rtUser) MmUnmapLockedPages(pin->rtUser, pin->rtBuffer);
    if (pin->rtNotify) pin->rtNotify->FreeBufferWithNotification(pin->rtBuffer, pin->rtSize);
  }
  pin->registerMdl = nullptr;
  pin->registerUser = nullptr;
  pin->rtBuffer = nullptr;
  pin->rtUser = nullptr;
  if (pin->rtNotify) pin->rtNotify->Release();
  pin->rtNotify = nullptr;
  for (IUnknown* object : std::initializer_list<IUnknown*>{pin->cyclic, pin->dma, pin->group, pin->rt, pin->pages})
    if (object) object->Release();
  pin->cyclic = nullptr;
  pin->dma = nullptr;
  pin->group = nullptr;
  pin->rt = nullptr;
  pin->pages = nullptr;
  if (pin->port) pin->port->Release();
  pin->port = nullptr;
}

void ReleasePin(PinFile* pin) {
  ReleaseStreams(pin);
  if (pin->event) ExFreePool(pin->event);
  delete pin;
}

NTSTATUS Bind(PDEVICE_OBJECT device, PIO_STACK_LOCATION stack, PVOID buffer, ULONG inLength) {
  if (stack->FileObject->FsContext) return STATUS_INVALID_DEVICE_STATE;
  if (inLength == 0 || inLength % sizeof(char16_t) != 0 || inLength > 512) return STATUS_INVALID_PARAMETER;
  std::u16string name(static_cast<const char16_t*>(buffer), inLength / sizeof(char16_t));
  PUNKNOWN port = ReferencePortOfSubdevice(device, name);
  if (!port) return STATUS_OBJECT_NAME_NOT_FOUND;
  auto* pin = new (std::nothrow) PinFile();
  if (!pin) {
    port->Release();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  pin->port = port;
  pin->device = device;
  pin->file = stack->FileObject;
  std::lock_guard<std::mutex> hold(gFilesLock);
  stack->FileObject->FsContext = pin;
  gFiles.push_back(pin);
  return STATUS_SUCCESS;
}

// The miniport behind the pin's port and the filter's description.
template <typename Port>
Port* PortAs(PUNKNOWN port, REFIID iid) {
  PVOID object = nullptr;
  if (!NT_SUCCESS(port->QueryInterface(iid, &object))) return nullptr;
  static_cast<IUnknown*>(object)->Release();  // the pin file holds the port
  return static_cast<Port*>(object);
}

bool SameOrWild(const GUID& a, const GUID& b) {
  return a == b || a == KSDATAFORMAT_TYPE_WILDCARD || b == KSDATAFORMAT_TYPE_WILDCARD;
}

// A MIDI pin: the MIDI miniport leaves the intersection to the port, which
// makes the 64-byte music format when the program's range names the pin's
// formats.
NTSTATUS CreateMidiPin(PinFile& pin, PortMidi* port, const ZARN_KS_PIN_CREATE& request, PVOID buffer,
                       ULONG outLength, ULONG_PTR* written) {
  PMINIPORTMIDI miniport = port->Miniport();
  PPCFILTER_DESCRIPTOR description = port->Description();
  if (!miniport || !description) return STATUS_DEVICE_REMOVED;
  if (request.PinId >= description->PinCount) return STATUS_INVALID_PARAMETER;
  const KSPIN_DESCRIPTOR& descriptor = description->Pins[request.PinId].KsPinDescriptor;
  if (descriptor.Communication != KSPIN_COMMUNICATION_SINK || descriptor.DataRangesCount == 0)
    return STATUS_INVALID_DEVICE_REQUEST;  // a bridge pin has no stream
  const KSDATARANGE& own = *descriptor.DataRanges[0];
  const KSDATARANGE& asked = request.Range.DataRange;
  if (!SameOrWild(asked.MajorFormat, own.MajorFormat) || !SameOrWild(asked.SubFormat, own.SubFormat))
    return STATUS_NO_MATCH;
  KSDATAFORMAT format = own;
  format.FormatSize = sizeof(KSDATAFORMAT);
  const bool capture = descriptor.DataFlow == KSPIN_DATAFLOW_OUT;
  NTSTATUS status =
      miniport->NewStream(&pin.midi, nullptr, NonPagedPool, request.PinId, capture, &format, &pin.group);
  if (!NT_SUCCESS(status)) {
    pin.midi = nullptr;
    pin.group = nullptr;
    return status;
  }
  pin.event = static_cast<KEVENT*>(ExAllocatePoolZero(NonPagedPool, sizeof(KEVENT), kPinTag));
  if (!pin.event) return STATUS_INSUFFICIENT_RESOURCES;
  KeInitializeEvent(pin.event, SynchronizationEvent, FALSE);
  pin.midiQueue = std::make_shared<MidiPinQueue>();
  pin.midiQueue->stream = pin.midi;
  pin.midiQueue->capture = capture;
  pin.midiQueue->event = pin.event;
  pin.midiPort = port;
  port->AddPin(pin.midiQueue);
  pin.pinId = request.PinId;
  pin.capture = capture;
  pin.created = true;
  const ULONG copy = std::min<ULONG>(sizeof(format), outLength);
  std::memcpy(buffer, &format, copy);
  *written = copy;
  return STATUS_SUCCESS;
}

NTSTATUS CreatePin(PinFile& pin, PVOID buffer, ULONG inLength, ULONG outLength, ULONG_PTR* written) {
  if (pin.created) return STATUS_INVALID_DEVICE_STATE;
  if (inLength < sizeof(ZARN_KS_PIN_CREATE)) return STATUS_BUFFER_TOO_SMALL;
  ZARN_KS_PIN_CREATE request;
  std::memcpy(&request, buffer, sizeof(request));
  if (auto* midiPort = PortAs<IPortMidi>(pin.port, IID_IPortMidi))
    return CreateMidiPin(pin, static_cast<PortMidi*>(midiPort), request, buffer, outLength, written);
  auto* cyclicPort = PortAs<IPortWaveCyclic>(pin.port, IID_IPortWaveCyclic);
  auto* rtPort = cyclicPort ? nullptr : PortAs<IPortWaveRT>(pin.port, IID_IPortWaveRT);
  PMINIPORT miniport = cyclicPort ? static_cast<PMINIPORT>(static_cast<PortWaveCyclic*>(cyclicPort)->Miniport())
                       : rtPort   ? static_cast<PMINIPORT>(static_cast<PortWaveRT*>(rtPort)->Miniport())
                                  : nullptr;
  PPCFILTER_DESCRIPTOR description = cyclicPort ? static_cast<PortWaveCyclic*>(cyclicPort)->Description()
                                     : rtPort   ? static_cast<PortWaveRT*>(rtPort)->Description()
                                                : nullptr;
  if (!miniport || !description) return STATUS_DEVICE_REMOVED;
  if (request.PinId >= description->PinCount) return STATUS_INVALID_PARAMETER;
  const KSPIN_DESCRIPTOR& descriptor = description->Pins[request.PinId].KsPinDescriptor;
  // The program's range must name itself whole.
  if (request.Range.DataRange.FormatSize < sizeof(KSDATARANGE) ||
      request.Range.DataRange.FormatSize > sizeof(KSDATARANGE_AUDIO))
    return STATUS_INVALID_PARAMETER;
  alignas(8) uint8_t format[sizeof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE)] = {};
  ULONG formatLength = 0;
  NTSTATUS status = STATUS_NO_MATCH;
  for (ULONG i = 0; i < descriptor.DataRangesCount && !NT_SUCCESS(status); ++i)
    status = miniport->DataRangeIntersection(request.PinId, &request.Range.DataRange, descriptor.DataRanges[i],
                                             sizeof(format), format, &formatLength);
  if (!NT_SUCCESS(status)) return status;
  if (formatLength > sizeof(format)) return STATUS_INTERNAL_ERROR;
  const bool capture = descriptor.DataFlow == KSPIN_DATAFLOW_OUT;
  auto* dataFormat = reinterpret_cast<PKSDATAFORMAT>(format);
  if (cyclicPort) {
    auto* cyclic = static_cast<PMINIPORTWAVECYCLIC>(miniport);
    status = cyclic->NewStream(&pin.cyclic, nullptr, NonPagedPool, request.PinId, capture, dataFormat, &pin.dma,
                               &pin.group);
    if (!NT_SUCCESS(status)) return status;
    PinFile* self = &pin;
    pin.engine = new (NonPagedPool, kPinTag)
        CyclicPinEngine(pin.cyclic, pin.dma, capture, [self, capture](uint8_t* data, uint32_t count) {
          std::lock_guard<std::mutex> hold(self->queueLock);
          if (capture) {
            if (self->queue.size() + count <= kQueueLimit) self->queue.insert(self->queue.end(), data, data + count);
            return;
          }
          // What the program has not written yet plays as silence.
          const uint32_t have = static_cast<uint32_t>(std::min<size_t>(count, self->queue.size()));
          std::copy(self->queue.begin(), self->queue.begin() + have, data);
          self->queue.erase(self->queue.begin(), self->queue.begin() + have);
          if (have < count) std::memset(data + have, 0, count - have);
        });
    if (!pin.engine) return STATUS_INSUFFICIENT_RESOURCES;
    pin.engine->AddRef();
    status = pin.engine->Attach(pin.group);
    if (!NT_SUCCESS(status)) return status;
  } else {
    pin.pages = new (NonPagedPool, kPinTag) PortWaveRTStream();
    if (!pin.pages) return STATUS_INSUFFICIENT_RESOURCES;
    pin.pages->AddRef();
    auto* rt = static_cast<PMINIPORTWAVERT>(miniport);
    status = rt->NewStream(&pin.rt, pin.pages, request.PinId, capture, dataFormat);
    if (!NT_SUCCESS(status)) return status;
    PVOID notify = nullptr;
    if (NT_SUCCESS(pin.rt->QueryInterface(IID_IMiniportWaveRTStreamNotification, &notify)))
      pin.rtNotify = static_cast<PMINIPORTWAVERTSTREAMNOTIFICATION>(notify);
  }
  pin.pinId = request.PinId;
  pin.capture = capture;
  pin.created = true;
  const ULONG copy = std::min<ULONG>(formatLength, outLength);
  std::memcpy(buffer, format, copy);
  *written = copy;
  return STATUS_SUCCESS;
}

NTSTATUS GetPosition(PinFile& pin, PVOID buffer, ULONG outLength, ULONG_PTR* written) {
  if (!pin.created) return STATUS_INVALID_DEVICE_STATE;
  if (outLength < sizeof(KSAUDIO_POSITION)) return STATUS_BUFFER_TOO_SMALL;
  KSAUDIO_POSITION position{};
  NTSTATUS status;
  if (pin.cyclic) {
    ULONG offset = 0;
    status = pin.cyclic->GetPosition(&offset);
    position.PlayOffset = position.WriteOffset = offset;
  } else {
    status = pin.rt->GetPosition(&position);
  }
  if (!NT_SUCCESS(status)) return status;
  std::memcpy(buffer, &position, sizeof(position));
  *written = sizeof(position);
  return STATUS_SUCCESS;
}

NTSTATUS Property(PinFile& pin, PVOID buffer, ULONG inLength, ULONG outLength, ULONG_PTR* written) {
  if (inLength < sizeof(ZARN_KS_PROPERTY)) return STATUS_BUFFER_TOO_SMALL;
  ZARN_KS_PROPERTY request;
  std::memcpy(&request, buffer, sizeof(request));
  auto* cyclicPort = PortAs<IPortWaveCyclic>(pin.port, IID_IPortWaveCyclic);
  auto* rtPort = cyclicPort ? nullptr : PortAs<IPortWaveRT>(pin.port, IID_IPortWaveRT);
  PUNKNOWN miniport = cyclicPort ? static_cast<PUNKNOWN>(static_cast<PortWaveCyclic*>(cyclicPort)->Miniport())
                      : rtPort   ? static_cast<PUNKNOWN>(static_cast<PortWaveRT*>(rtPort)->Miniport())
                                 : nullptr;
  PPCFILTER_DESCRIPTOR description = cyclicPort ? static_cast<PortWaveCyclic*>(cyclicPort)->Description()
                                     : rtPort   ? static_cast<PortWaveRT*>(rtPort)->Description()
                                                : nullptr;
  if (!miniport || !description) return STATUS_DEVICE_REMOVED;
  const PCAUTOMATION_TABLE* table = nullptr;
  PUNKNOWN minor = nullptr;
  if (request.Pin == static_cast<ULONG>(-1)) {
    table = description->AutomationTable;
  } else {
    // A pin's property is the open pin's: its stream is the minor target.
    if (!pin.created || request.Pin != pin.pinId) return STATUS_INVALID_DEVICE_REQUEST;
    table = description->Pins[pin.pinId].AutomationTable;
    minor = pin.cyclic ? static_cast<PUNKNOWN>(pin.cyclic) : static_cast<PUNKNOWN>(pin.rt);
  }
  if (!table) return STATUS_NOT_FOUND;
  for (ULONG i = 0; i < table->PropertyCount; ++i) {
    const PCPROPERTY_ITEM& item = table->Properties[i];
    if (!item.Set || *item.Set != request.Set || item.Id != request.Id) continue;
    if (!(item.Flags & request.Flags) || !item.Handler) return STATUS_INVALID_DEVICE_REQUEST;
    // The value travels in the same system buffer, behind nothing: the
    // request was copied out above, so the handler may fill it whole.
    const ULONG valueSize = request.Flags & KSPROPERTY_TYPE_SET ? inLength - sizeof(request) : outLength;
    alignas(8) uint8_t value[256] = {};
    if (valueSize > sizeof(value)) return STATUS_INVALID_BUFFER_SIZE;
    if (request.Flags & KSPROPERTY_TYPE_SET)
      std::memcpy(value, static_cast<uint8_t*>(buffer) + sizeof(request), valueSize);
    PCPROPERTY_REQUEST pr{};
    pr.MajorTarget = miniport;
    pr.MinorTarget = minor;
    pr.Node = static_cast<ULONG>(-1);
    pr.PropertyItem = &item;
    pr.Verb = request.Flags;
    pr.ValueSize = valueSize;
    pr.Value = valueSize ? value : nullptr;
    const NTSTATUS status = item.Handler(&pr);
    if (status == STATUS_BUFFER_TOO_SMALL || status == STATUS_BUFFER_OVERFLOW) {
      // The program learns the value's size, as a warning that carries it;
      // its buffer gets nothing of the request.
      std::memset(buffer, 0, std::max(inLength, outLength));
      *written = pr.ValueSize;
      return STATUS_BUFFER_OVERFLOW;
    }
    if (NT_ERROR(status)) return status;
    if (request.Flags & KSPROPERTY_TYPE_GET) {
      const ULONG answer = std::min<ULONG>(pr.ValueSize, std::min<ULONG>(outLength, sizeof(value)));
      std::memcpy(buffer, value, answer);
      *written = answer;
    }
    return status;
  }
  return STATUS_NOT_FOUND;
}

// A MIDI pin's bytes: a write waits in the pin until the stream takes it
// (offered at once at the request's level, and again at each Notify); a
// read first lets the port pull what the stream holds.
NTSTATUS MidiStreamBytes(PinFile& pin, bool write, PVOID buffer, ULONG inLength, ULONG outLength,
                         ULONG_PTR* written) {
  MidiPinQueue& queue = *pin.midiQueue;
  auto* bytes = static_cast<uint8_t*>(buffer);
  if (write) {
    {
      std::lock_guard<std::mutex> hold(queue.lock);
      if (queue.bytes.size() + inLength > MidiPinQueue::kLimit) return STATUS_DEVICE_BUSY;
      queue.bytes.insert(queue.bytes.end(), bytes, bytes + inLength);
    }
    pin.midiPort->Serve();
    *written = inLength;
    return STATUS_SUCCESS;
  }
  pin.midiPort->Serve();
  std::lock_guard<std::mutex> hold(queue.lock);
  const ULONG have = static_cast<ULONG>(std::min<size_t>(outLength, queue.bytes.size()));
  std::copy(queue.bytes.begin(), queue.bytes.begin() + have, bytes);
  queue.bytes.erase(queue.bytes.begin(), queue.bytes.begin() + have);
  *written = have;
  return STATUS_SUCCESS;
}

NTSTATUS Stream(PinFile& pin, bool write, PVOID buffer, ULONG inLength, ULONG outLength, ULONG_PTR* written) {
  if (pin.created && pin.midi) {
    if (write == pin.capture) return STATUS_INVALID_DEVICE_REQUEST;
    return MidiStreamBytes(pin, write, buffer, inLength, outLength, written);
  }
  if (!pin.created || !pin.cyclic) return STATUS_INVALID_DEVICE_REQUEST;
  if (write == pin.capture) return STATUS_INVALID_DEVICE_REQUEST;
  std::lock_guard<std::mutex> hold(pin.queueLock);
  auto* bytes = static_cast<uint8_t*>(buffer);
  if (write) {
    if (pin.queue.size() + inLength > kQueueLimit) return STATUS_DEVICE_BUSY;
    pin.queue.insert(pin.queue.end(), bytes, bytes + inLength);
    *written = inLength;
    return STATUS_SUCCESS;
  }
  const ULONG have = static_cast<ULONG>(std::min<size_t>(outLength, pin.queue.size()));
  std::copy(pin.queue.begin(), pin.queue.begin() + have, bytes);
  pin.queue.erase(pin.queue.begin(), pin.queue.begin() + have);
  *written = have;
  return STATUS_SUCCESS;
}

NTSTATUS RTBuffer(PinFile& pin, PVOID buffer, ULONG inLength, ULONG outLength, ULONG_PTR* written) {
  if (!pin.created || !pin.rtNotify) return STATUS_INVALID_DEVICE_REQUEST;
  if (pin.rtBuffer) return STATUS_INVALID_DEVICE_STATE;
  if (inLength < sizeof(ZARN_KS_RT_BUFFER_REQUEST) || outLength < sizeof(ZARN_KS_RT_BUFFER))
    return STATUS_BUFFER_TOO_SMALL;
  ZARN_KS_RT_BUFFER_REQUEST request;
  std::memcpy(&request, buffer, sizeof(request));
  ULONG offset = 0;
  MEMORY_CACHING_TYPE cache = MmCached;
  NTSTATUS status = pin.rtNotify->AllocateBufferWithNotification(request.NotificationCount, request.RequestedSize,
                                                                 &pin.rtBuffer, &pin.rtSize, &offset, &cache);
  if (!NT_SUCCESS(status)) {
    pin.rtBuffer = nullptr;
    return status;
  }
  // The program's view: a second address of the same pages.
  pin.rtBuffer->MdlFlags |= MDL_MAPPING_CAN_FAIL;
  pin.rtUser = MmMapLockedPagesSpecifyCache(pin.rtBuffer, UserMode, cache, nullptr, FALSE, NormalPagePriority);
  if (!pin.rtUser) return STATUS_INSUFFICIENT_RESOURCES;
  pin.event = static_cast<KEVENT*>(ExAllocatePoolZero(NonPagedPool, sizeof(KEVENT), kPinTag));
  if (!pin.event) return STATUS_INSUFFICIENT_RESOURCES;
  KeInitializeEvent(pin.event, SynchronizationEvent, FALSE);
  status = pin.rtNotify->RegisterNotificationEvent(pin.event);
  if (!NT_SUCCESS(status)) {
    ExFreePool(pin.event);
    pin.event = nullptr;
    return status;
  }
  KSRTAUDIO_HWREGISTER reg{};
  status = pin.rt->GetPositionRegister(&reg);
  if (!NT_SUCCESS(status)) return status;
  if (!reg.Register) return STATUS_UNSUCCESSFUL;
  pin.registerMdl = IoAllocateMdl(reg.Register, sizeof(ULONGLONG), FALSE, FALSE, nullptr);
  if (!pin.registerMdl) return STATUS_INSUFFICIENT_RESOURCES;
  MmBuildMdlForNonPagedPool(pin.registerMdl);
  pin.registerMdl->MdlFlags |= MDL_MAPPING_CAN_FAIL;
  pin.registerUser = MmMapLockedPagesSpecifyCache(pin.registerMdl, UserMode, MmCached, nullptr, FALSE,
                                                  NormalPagePriority | MdlMappingNoWrite);
  if (!pin.registerUser) return STATUS_INSUFFICIENT_RESOURCES;
  ZARN_KS_RT_BUFFER answer{};
  answer.Buffer = reinterpret_cast<ULONG_PTR>(pin.rtUser);
  answer.Register = reinterpret_cast<ULONG_PTR>(pin.registerUser);
  answer.ActualSize = pin.rtSize;
  std::memcpy(buffer, &answer, sizeof(answer));
  *written = sizeof(answer);
  return STATUS_SUCCESS;
}

NTSTATUS RTWait(PinFile& pin, PVOID buffer, ULONG inLength) {
  if (!pin.event) return STATUS_INVALID_DEVICE_REQUEST;
  if (inLength < sizeof(ULONG)) return STATUS_BUFFER_TOO_SMALL;
  ULONG ms;
  std::memcpy(&ms, buffer, sizeof(ms));
  LARGE_INTEGER timeout;
  timeout.QuadPart = -static_cast<LONGLONG>(ms) * 10000;
  const NTSTATUS status =
      KeWaitForSingleObject(pin.event, Executive, UserMode, FALSE, ms == 0xFFFFFFFFu ? nullptr : &timeout);
  // The program tells a time-out from an event by the request's failure.
  return status == STATUS_TIMEOUT ? STATUS_IO_TIMEOUT : status;
}

}  // namespace

NTSTATUS DispatchFilterCreate(PDEVICE_OBJECT, PIRP irp) { return Complete(irp, STATUS_SUCCESS); }

NTSTATUS DispatchFilterClose(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  PinFile* pin = nullptr;
  {
    std::lock_guard<std::mutex> hold(gFilesLock);
    pin = stack->FileObject ? static_cast<PinFile*>(stack->FileObject->FsContext) : nullptr;
    if (pin && !UnlistLocked(pin)) pin = nullptr;
  }
  if (pin) Unreference(pin);
  return Complete(irp, STATUS_SUCCESS);
}

NTSTATUS PinControl(PinFile* pin, PIRP irp, ULONG code, PVOID buffer, ULONG in, ULONG out);

NTSTATUS DispatchFilterControl(PDEVICE_OBJECT device, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
  const ULONG in = stack->Parameters.DeviceIoControl.InputBufferLength;
  const ULONG out = stack->Parameters.DeviceIoControl.OutputBufferLength;
  PVOID buffer = irp->AssociatedIrp.SystemBuffer;
  if (!stack->FileObject) return Complete(irp, STATUS_INVALID_DEVICE_REQUEST);
  if ((in || out) && !buffer) return Complete(irp, STATUS_INVALID_PARAMETER);
  if (code == IOCTL_ZARN_KS_BIND_FILTER) return Complete(irp, Bind(device, stack, buffer, in));
  PinFile* pin = ReferencePin(stack);
  if (!pin) return Complete(irp, STATUS_INVALID_DEVICE_STATE);
  const NTSTATUS status = PinControl(pin, irp, code, buffer, in, out);
  Unreference(pin);
  return status;
}

NTSTATUS PinControl(PinFile* pin, PIRP irp, ULONG code, PVOID buffer, ULONG in, ULONG out) {
  ULONG_PTR written = 0;
  NTSTATUS status;
  if (code == IOCTL_ZARN_KS_RT_WAIT) {
    // Waits outside the pin's lock: the engine's other requests go on.
    status = RTWait(*pin, buffer, in);
    return Complete(irp, status);
  }
  if (code == IOCTL_ZARN_KS_RT_WAKE) {
    std::lock_guard<std::mutex> hold(pin->lock);
    if (pin->removed) return Complete(irp, STATUS_DEVICE_REMOVED);
    if (!pin->event) return Complete(irp, STATUS_INVALID_DEVICE_REQUEST);
    KeSetEvent(pin->event, IO_NO_INCREMENT, FALSE);
    return Complete(irp, STATUS_SUCCESS);
  }
  std::lock_guard<std::mutex> hold(pin->lock);
  if (pin->removed) return Complete(irp, STATUS_DEVICE_REMOVED);
  switch (code) {
    case IOCTL_ZARN_KS_CREATE_PIN:
      status = CreatePin(*pin, buffer, in, out, &written);
      break;
    case IOCTL_ZARN_KS_SET_STATE: {
      if (!pin->created) {
        status = STATUS_INVALID_DEVICE_STATE;
        break;
      }
      ULONG state = 0;
      if (in < sizeof(state)) {
        status = STATUS_BUFFER_TOO_SMALL;
        break;
      }
      std::memcpy(&state, buffer, sizeof(state));
      status = state > KSSTATE_RUN ? STATUS_INVALID_PARAMETER : WalkTo(*pin, static_cast<KSSTATE>(state));
      break;
    }
    case IOCTL_ZARN_KS_GET_POSITION:
      status = GetPosition(*pin, buffer, out, &written);
      break;
    case IOCTL_ZARN_KS_PROPERTY:
      status = Property(*pin, buffer, in, out, &written);
      break;
    case IOCTL_ZARN_KS_WRITE_STREAM:
    case IOCTL_ZARN_KS_READ_STREAM:
      status = Stream(*pin, code == IOCTL_ZARN_KS_WRITE_STREAM, buffer, in, out, &written);
      break;
    case IOCTL_ZARN_KS_RT_BUFFER:
      status = RTBuffer(*pin, buffer, in, out, &written);
      break;
    default:
      status = STATUS_INVALID_DEVICE_REQUEST;
  }
  return Complete(irp, status, written);
}

void ReleaseFilesOfDevice(PDEVICE_OBJECT device) {
  // Each pin is taken off its file here (its file's reference dropped
  // once, whoever of this and a close gets there first), and its streams
  // go before the adapter's objects do: a request still holding the pin
  // (a waiter) must not be the one to stop them after the device is gone.
  std::vector<PinFile*> gone;
  {
    std::lock_guard<std::mutex> hold(gFilesLock);
    for (auto it = gFiles.begin(); it != gFiles.end();) {
      PinFile* pin = *it;
      if (pin->device != device) {
        ++it;
        continue;
      }
      if (pin->file) pin->file->FsContext = nullptr;
      pin->file = nullptr;
      it = gFiles.erase(it);
      gone.push_back(pin);  // with the file's reference
    }
  }
  for (PinFile* pin : gone) {
    {
      std::lock_guard<std::mutex> hold(pin->lock);
      pin->removed = true;
      ReleaseStreams(pin);
      // A waiter of the program wakes and finds the request done.
      if (pin->event) KeSetEvent(pin->event, IO_NO_INCREMENT, FALSE);
    }
    Unreference(pin);
  }
}

}  // namespace platform::ks
