// The virtual MIDI ports: the port lists, the handles programs open on
// them and the delivery thread that hands input to the callbacks.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/winmm/driver_devices.h"
#include "platform/winmm/mmsystem.h"
#include "platform/winmm/virtual_ports.h"

namespace platform::winmm {

struct VirtualPortPair::Port {
  std::string name;
  Receiver receiver;
  bool present = true;
  bool asyncOutput = false;
  int opens = 0;
  // A driver's input comes in reads that may end inside a message: where
  // its parse stands between them.
  struct Parse {
    uint8_t status = 0;
    int needed = 0;
    uint8_t data[2] = {};
    int have = 0;
    bool inExclusive = false;
    // System-exclusive bytes of a message the reads have not ended yet.
    std::vector<uint8_t> exclusive;
  } parse;
};

}  // namespace platform::winmm

using platform::winmm::VirtualPortPair;
using Port = VirtualPortPair::Port;

struct HMIDIIN__ {
  std::shared_ptr<Port> port;
  // A driver's device: its pin and the thread that reads it.
  std::unique_ptr<platform::winmm::DriverMidiPin> pin;
  std::thread reader;
  std::atomic<bool> stop{false};
  MIDIINPROC callback = nullptr;
  DWORD_PTR instance = 0;
  bool started = false;
  bool status = false;  // MIDI_IO_STATUS: MIM_MOREDATA while more waits
  DWORD startTime = 0;
  std::deque<MIDIHDR*> buffers;  // added with midiInAddBuffer, filled in order
};

struct HMIDIOUT__ {
  std::shared_ptr<Port> port;
  std::shared_ptr<platform::winmm::DriverMidiPin> pin;
  int queued = 0;  // long messages not yet taken by the device
};

namespace {

// One delivery: a short message or system-exclusive bytes to an input, or
// a program's output to an asynchronous device.
struct Pending {
  enum Kind { kShort, kLongIn, kOut };
  Kind kind = kShort;
  HMIDIIN__* handle = nullptr;
  DWORD message = 0;
  std::vector<uint8_t> bytes;  // kLongIn: the data; kOut: a short message
  HMIDIOUT__* out = nullptr;
  MIDIHDR* header = nullptr;   // kOut of a long message
  size_t length = 0;
};

// One lock for the lists, the handles and the delivery queue.
struct State {
  std::mutex lock;
  std::condition_variable wake;     // the delivery thread waits here
  std::condition_variable settled;  // WaitForDelivery and midiInClose wait here
  std::vector<std::shared_ptr<Port>> inputs;
  std::vector<std::shared_ptr<Port>> outputs;
  std::set<const HMIDIIN__*> handles;     // open inputs
  std::set<const HMIDIOUT__*> outHandles;  // open outputs
  std::deque<Pending> queue;
  HMIDIIN__* inCallback = nullptr;
  bool outBusy = false;  // an asynchronous device is taking bytes
  // What it is taking them for: the program's handle (with whether the
  // bytes are the program's own long-message buffer) and the device's port.
  const HMIDIOUT__* outCurrent = nullptr;
  bool outCurrentLong = false;
  const Port* outPort = nullptr;
  std::thread::id deliveryThread;
  bool threadStarted = false;
  std::shared_ptr<platform::winmm::DriverMidiDevices> drivers;
};

State& S() {
  // Never destroyed: the delivery thread may outlive static destruction.
  static State* state = new State;
  return *state;
}

bool MoreShortFor(const State& s, const HMIDIIN__* handle) {
  for (const Pending& p : s.queue)
    if (p.kind == Pending::kShort && p.handle == handle) return true;
  return false;
}

// Under the lock, which it gives up while the device takes the bytes.
void DeliverOut(State& s, std::unique_lock<std::mutex>& hold, const Pending& next) {
  HMIDIOUT__* out = next.out;
  if (!s.outHandles.count(out)) return;
  VirtualPortPair::Receiver receiver = out->port->present ? out->port->receiver : nullptr;
  const uint8_t* bytes = next.header ? reinterpret_cast<const uint8_t*>(next.header->lpData) : next.bytes.data();
  const size_t length = next.header ? next.length : next.bytes.size();
  s.outBusy = true;
  s.outCurrent = out;
  s.outCurrentLong = next.header != nullptr;
  s.outPort = out->port.get();
  hold.unlock();
  if (receiver && length) receiver(bytes, length);
  hold.lock();
  s.outBusy = false;
  s.outCurrent = nullptr;
  s.outCurrentLong = false;
  s.outPort = nullptr;
  if (next.header) {
    next.header->dwFlags = (next.header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
    --out->queued;
  }
}

// Under the lock, which it gives up around each callback. Fills the
// handle's buffers in order; bytes beyond the last buffer are lost.
void DeliverLong(State& s, std::unique_lock<std::mutex>& hold, HMIDIIN__* handle, const std::vector<uint8_t>& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    if (!s.handles.count(handle) || !handle->started || !handle->callback || handle->buffers.empty()) return;
    MIDIHDR* header = handle->buffers.front();
    handle->buffers.pop_front();
    const size_t n = std::min<size_t>(header->dwBufferLength, bytes.size() - at);
    std::memcpy(header->lpData, bytes.data() + at, n);
    at += n;
    header->dwBytesRecorded = static_cast<DWORD>(n);
    header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
    s.inCallback = handle;
    const MIDIINPROC callback = handle->callback;
    const DWORD_PTR instance = handle->instance;
    const DWORD stamp = GetTickCount() - handle->startTime;
    hold.unlock();
    callback(handle, MIM_LONGDATA, instance, reinterpret_cast<DWORD_PTR>(header), stamp);
    hold.lock();
    s.inCallback = nullptr;
    if (n == 0) return;
  }
}

void DeliveryLoop() {
  State& s = S();
  std::unique_lock<std::mutex> hold(s.lock);
  for (;;) {
    s.wake.wait(hold, [&] { return !s.queue.empty(); });
    const Pending next = std::move(s.queue.front());
    s.queue.pop_front();
    HMIDIIN__* handle = next.handle;
    if (next.kind == Pending::kOut) {
      DeliverOut(s, hold, next);
    } else if (next.kind == Pending::kLongIn) {
      DeliverLong(s, hold, handle, next.bytes);
    } else if (s.handles.count(handle) && handle->started && handle->callback) {
      const UINT kind = handle->status && MoreShortFor(s, handle) ? MIM_MOREDATA : MIM_DATA;
      s.inCallback = handle;
      const MIDIINPROC callback = handle->callback;
      const DWORD_PTR instance = handle->instance;
      const DWORD stamp = GetTickCount() - handle->startTime;
      hold.unlock();
      callback(handle, kind, instance, next.message, stamp);
      hold.lock();
      s.inCallback = nullptr;
    }
    s.settled.notify_all();
  }
}

// Under the lock.
void StartDelivery(State& s) {
  if (s.threadStarted) return;
  s.threadStarted = true;
  std::thread thread(DeliveryLoop);
  s.deliveryThread = thread.get_id();
  thread.detach();
}

void Unplug(std::vector<std::shared_ptr<Port>>& list, const std::shared_ptr<Port>& port) {
  if (!port) return;
  port->present = false;
  list.erase(std::remove(list.begin(), list.end(), port), list.end());
}

// The length of a short message from its status byte (0 for data bytes
// and the system-exclusive bytes, which the input does not carry).
int MessageLength(uint8_t status) {
  if (status < 0x80) return 0;
  if (status < 0xC0) return 3;
  if (status < 0xE0) return 2;
  if (status < 0xF0) return 3;
  switch (status) {
    case 0xF1:
    case 0xF3: return 2;
    case 0xF2: return 3;
    case 0xF0:
    case 0xF7: return 0;
    default: return 1;
  }
}

// Under the lock: bytes arriving at input `port`, for its handles.
// With `carry`, the parse goes on from where the port's last bytes left
// it, as a driver's reads may cut a message anywhere.
constexpr size_t kHeldExclusiveBytes = 64 * 1024;

void FeedInput(State& s, const std::shared_ptr<Port>& fIn, const std::vector<uint8_t>& bytes, bool carry = false) {
  // Byte by byte: real-time bytes go out at once, wherever they fall;
  // a status byte starts a message (and ends system-exclusive data, which
  // the short input does not carry); data bytes fill the current message,
  // with running status for channel messages.
  auto emit = [&](DWORD message) {
    for (const HMIDIIN__* in : s.handles)
      if (in->port == fIn && in->callback) {
        Pending p;
        p.handle = const_cast<HMIDIIN__*>(in);
        p.message = message;
        s.queue.push_back(std::move(p));
      }
  };
  Port::Parse fresh;
  Port::Parse& parse = carry ? fIn->parse : fresh;
  std::vector<uint8_t>& exclusive = parse.exclusive;
  auto emitLong = [&]() {
    for (const HMIDIIN__* in : s.handles)
      if (in->port == fIn && in->callback) {
        Pending p;
        p.kind = Pending::kLongIn;
        p.handle = const_cast<HMIDIIN__*>(in);
        p.bytes = exclusive;
        s.queue.push_back(std::move(p));
      }
    exclusive.clear();
  };
  uint8_t& status = parse.status;
  int& needed = parse.needed;
  uint8_t* data = parse.data;
  int& have = parse.have;
  bool& inExclusive = parse.inExclusive;
  for (const uint8_t b : bytes) {
    if (b >= 0xF8) {
      emit(b);
      continue;
    }
    if (inExclusive && b < 0x80) {
      exclusive.push_back(b);
      continue;
    }
    if (b == 0xF7) {
      // The end of system-exclusive data, or a stray end byte that the
      // program sees as a buffer of its own.
      exclusive.push_back(b);
      emitLong();
      inExclusive = false;
      status = 0;
      needed = 0;
      have = 0;
      continue;
    }
    if (b & 0x80) {
      if (inExclusive && !exclusive.empty()) emitLong();  // cut short by a new status
      inExclusive = b == 0xF0;
      if (inExclusive) exclusive.push_back(b);
      have = 0;
      const int length = MessageLength(b);
      if (length == 1) {  // tune request: complete at once
        emit(b);
        status = 0;
        needed = 0;
        continue;
      }
      status = length ? b : 0;
      needed = length ? length - 1 : 0;
      continue;
    }
    if (!status) continue;
    data[have++] = b;
    if (have == needed) {
      DWORD message = status;
      for (int k = 0; k < have; ++k) message |= static_cast<DWORD>(data[k]) << (8 * (k + 1));
      emit(message);
      have = 0;
      if (status >= 0xF0) status = 0;  // system common messages have no running status
    }
  }
  // What arrived of an unfinished system-exclusive message goes out as a
  // buffer of its own, unless the next read may end it: a driver's reads
  // cut long messages anywhere, and the program's buffer takes the message
  // whole, as it would from the driver. A message that never ends is
  // handed on in pieces of kHeldExclusiveBytes.
  if (inExclusive && !exclusive.empty() && (!carry || exclusive.size() >= kHeldExclusiveBytes)) emitLong();
  if (!s.queue.empty()) {
    StartDelivery(s);
    s.wake.notify_all();
  }
}

}  // namespace

namespace platform::winmm {

VirtualPortPair::VirtualPortPair(const std::string& name, bool withInput, bool withOutput) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  if (withInput) {
    fIn = std::make_shared<Port>();
    fIn->name = name;
    s.inputs.push_back(fIn);
  }
  if (withOutput) {
    fOut = std::make_shared<Port>();
    fOut->name = name;
    s.outputs.push_back(fOut);
  }
}

namespace {

// Under the lock: a receiver that is running for this port returns before
// the device's state behind it may go (from inside it there is nothing to
// wait for).
void WaitForReceiver(State& s, std::unique_lock<std::mutex>& hold, const Port* port) {
  if (!port || std::this_thread::get_id() == s.deliveryThread) return;
  s.settled.wait(hold, [&] { return !(s.outBusy && s.outPort == port); });
}

}  // namespace

VirtualPortPair::~VirtualPortPair() {
  State& s = S();
  std::unique_lock<std::mutex> hold(s.lock);
  Unplug(s.inputs, fIn);
  Unplug(s.outputs, fOut);
  if (fOut) fOut->receiver = nullptr;
  WaitForReceiver(s, hold, fOut.get());
}

const std::string& VirtualPortPair::Name() const { return fIn ? fIn->name : fOut->name; }

void VirtualPortPair::SetReceiver(Receiver receiver) {
  if (!fOut) return;
  std::unique_lock<std::mutex> hold(S().lock);
  fOut->receiver = std::move(receiver);
  WaitForReceiver(S(), hold, fOut.get());
}

bool VirtualPortPair::InputOpen() const {
  std::lock_guard<std::mutex> hold(S().lock);
  return fIn && fIn->opens > 0;
}

bool VirtualPortPair::OutputOpen() const {
  std::lock_guard<std::mutex> hold(S().lock);
  return fOut && fOut->opens > 0;
}

void VirtualPortPair::Send(const std::vector<uint8_t>& bytes) {
  if (!fIn) return;
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  FeedInput(s, fIn, bytes);
}

void VirtualPortPair::SetAsynchronousOutput(bool asynchronous) {
  if (!fOut) return;
  std::lock_guard<std::mutex> hold(S().lock);
  fOut->asyncOutput = asynchronous;
}

void WaitForDelivery() {
  State& s = S();
  std::unique_lock<std::mutex> hold(s.lock);
  if (std::this_thread::get_id() == s.deliveryThread) return;
  s.settled.wait(hold, [&] { return s.queue.empty() && s.inCallback == nullptr && !s.outBusy; });
}

}  // namespace platform::winmm

namespace {

template <typename Caps>
MMRESULT FillCaps(const std::vector<std::shared_ptr<Port>>& list, UINT_PTR id, Caps* caps, UINT size) {
  if (!caps || size < sizeof(Caps)) return MMSYSERR_INVALPARAM;
  if (id >= list.size()) return MMSYSERR_BADDEVICEID;
  std::memset(caps, 0, sizeof(Caps));
  caps->wMid = 0xFFFF;
  caps->wPid = 0xFFFF;
  caps->vDriverVersion = 0x0100;
  // Port names are 8-bit text: the wide form widens each byte.
  const std::string& name = list[id]->name;
  for (size_t k = 0; k < name.size() && k < MAXPNAMELEN - 1; ++k)
    caps->szPname[k] = static_cast<std::remove_reference_t<decltype(caps->szPname[0])>>(
        sizeof(caps->szPname[0]) == 1 ? name[k] : static_cast<unsigned char>(name[k]));
  return MMSYSERR_NOERROR;
}

}  // namespace

namespace {

using DriverDevice = platform::winmm::DriverMidiDevices::Device;

// Under the lock: the virtual ports, then the drivers' devices (as ports
// of their own, made for the caller).
std::vector<std::shared_ptr<Port>> PortList(State& s, bool input, std::vector<DriverDevice>* devices = nullptr) {
  std::vector<std::shared_ptr<Port>> list = input ? s.inputs : s.outputs;
  if (!s.drivers) return list;
  const std::vector<DriverDevice> found = input ? s.drivers->Inputs() : s.drivers->Outputs();
  for (const DriverDevice& d : found) {
    auto port = std::make_shared<Port>();
    port->name = d.name;
    list.push_back(port);
  }
  if (devices) *devices = found;
  return list;
}

}  // namespace

namespace platform::winmm {

void SetDriverMidiDevices(std::shared_ptr<DriverMidiDevices> devices) {
  std::lock_guard<std::mutex> hold(S().lock);
  S().drivers = std::move(devices);
}

}  // namespace platform::winmm

UINT midiInGetNumDevs() {
  std::lock_guard<std::mutex> hold(S().lock);
  return static_cast<UINT>(PortList(S(), true).size());
}

UINT midiOutGetNumDevs() {
  std::lock_guard<std::mutex> hold(S().lock);
  return static_cast<UINT>(PortList(S(), false).size());
}

MMRESULT midiInGetDevCapsA(UINT_PTR deviceID, LPMIDIINCAPSA caps, UINT size) {
  std::lock_guard<std::mutex> hold(S().lock);
  return FillCaps(PortList(S(), true), deviceID, caps, size);
}

MMRESULT midiOutGetDevCapsA(UINT_PTR deviceID, LPMIDIOUTCAPSA caps, UINT size) {
  std::lock_guard<std::mutex> hold(S().lock);
  const MMRESULT result = FillCaps(PortList(S(), false), deviceID, caps, size);
  if (result == MMSYSERR_NOERROR) {
    caps->wTechnology = MOD_MIDIPORT;
    caps->wChannelMask = 0xFFFF;
  }
  return result;
}

MMRESULT midiInGetDevCapsW(UINT_PTR deviceID, LPMIDIINCAPSW caps, UINT size) {
  std::lock_guard<std::mutex> hold(S().lock);
  return FillCaps(PortList(S(), true), deviceID, caps, size);
}

MMRESULT midiOutGetDevCapsW(UINT_PTR deviceID, LPMIDIOUTCAPSW caps, UINT size) {
  std::lock_guard<std::mutex> hold(S().lock);
  const MMRESULT result = FillCaps(PortList(S(), false), deviceID, caps, size);
  if (result == MMSYSERR_NOERROR) {
    caps->wTechnology = MOD_MIDIPORT;
    caps->wChannelMask = 0xFFFF;
  }
  return result;
}

MMRESULT midiInOpen(LPHMIDIIN handle, UINT deviceID, DWORD_PTR callback, DWORD_PTR instance, DWORD flags) {
  if (!handle) return MMSYSERR_INVALPARAM;
  *handle = nullptr;
  const DWORD type = flags & CALLBACK_TYPEMASK;
  if (type != CALLBACK_NULL && type != CALLBACK_FUNCTION) return MMSYSERR_INVALFLAG;
  State& s = S();
  std::unique_ptr<platform::winmm::DriverMidiPin> pin;
  std::shared_ptr<Port> driverPort;
  {
    std::unique_lock<std::mutex> hold(s.lock);
    if (deviceID >= s.inputs.size()) {
      std::vector<DriverDevice> devices;
      const auto list = PortList(s, true, &devices);
      if (deviceID >= list.size()) return MMSYSERR_BADDEVICEID;
      const DriverDevice device = devices[deviceID - s.inputs.size()];
      auto drivers = s.drivers;
      hold.unlock();
      pin = drivers->Open(device, true);
      if (!pin) return MMSYSERR_ALLOCATED;
      driverPort = list[deviceID];
    }
  }
  std::lock_guard<std::mutex> hold(s.lock);
  if (!driverPort && deviceID >= s.inputs.size()) return MMSYSERR_BADDEVICEID;
  const auto port = driverPort ? driverPort : s.inputs[deviceID];
  if (port->opens > 0) return MMSYSERR_ALLOCATED;
  auto* in = new HMIDIIN__;
  in->port = port;
  if (pin) {
    port->parse = Port::Parse{};
    in->pin = std::move(pin);
    // The driver's input reaches the handle as a virtual port's does.
    in->reader = std::thread([in] {
      uint8_t bytes[512];
      while (!in->stop) {
        const size_t n = in->pin->Read(bytes, sizeof(bytes));
        if (n == 0) {
          in->pin->Wait();
          continue;
        }
        std::lock_guard<std::mutex> feed(S().lock);
        FeedInput(S(), in->port, std::vector<uint8_t>(bytes, bytes + n), true);
      }
    });
  }
  in->callback = type == CALLBACK_FUNCTION ? reinterpret_cast<MIDIINPROC>(callback) : nullptr;
  in->instance = instance;
  in->status = (flags & MIDI_IO_STATUS) != 0;
  ++port->opens;
  s.handles.insert(in);
  *handle = in;
  return MMSYSERR_NOERROR;
}

MMRESULT midiInStart(HMIDIIN handle) {
  std::lock_guard<std::mutex> hold(S().lock);
  if (!S().handles.count(handle)) return MMSYSERR_INVALHANDLE;
  if (!handle->started) handle->startTime = GetTickCount();
  handle->started = true;
  return MMSYSERR_NOERROR;
}

MMRESULT midiInStop(HMIDIIN handle) {
  std::lock_guard<std::mutex> hold(S().lock);
  if (!S().handles.count(handle)) return MMSYSERR_INVALHANDLE;
  handle->started = false;
  return MMSYSERR_NOERROR;
}

MMRESULT midiInReset(HMIDIIN handle) {
  State& s = S();
  std::deque<MIDIHDR*> returned;
  MIDIINPROC callback = nullptr;
  DWORD_PTR instance = 0;
  DWORD stamp = 0;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.handles.count(handle)) return MMSYSERR_INVALHANDLE;
    handle->started = false;
    s.queue.erase(
        std::remove_if(s.queue.begin(), s.queue.end(), [&](const Pending& p) { return p.handle == handle; }),
        s.queue.end());
    returned.swap(handle->buffers);
    for (MIDIHDR* header : returned) {
      header->dwBytesRecorded = 0;
      header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
    }
    callback = handle->callback;
    instance = handle->instance;
    stamp = GetTickCount() - handle->startTime;
    s.settled.notify_all();
  }
  if (callback)
    for (MIDIHDR* header : returned)
      callback(handle, MIM_LONGDATA, instance, reinterpret_cast<DWORD_PTR>(header), stamp);
  return MMSYSERR_NOERROR;
}

MMRESULT midiInPrepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT size) {
  if (!header || size < sizeof(MIDIHDR) || !header->lpData || !header->dwBufferLength) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> hold(S().lock);
  if (!S().handles.count(handle)) return MMSYSERR_INVALHANDLE;
  header->dwFlags = (header->dwFlags | MHDR_PREPARED) & ~(MHDR_DONE | MHDR_INQUEUE);
  return MMSYSERR_NOERROR;
}

MMRESULT midiInUnprepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT size) {
  if (!header || size < sizeof(MIDIHDR)) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> hold(S().lock);
  if (!S().handles.count(handle)) return MMSYSERR_INVALHANDLE;
  if (header->dwFlags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  header->dwFlags &= ~MHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT midiInAddBuffer(HMIDIIN handle, LPMIDIHDR header, UINT size) {
  if (!header || size < sizeof(MIDIHDR) || !header->lpData || !header->dwBufferLength) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> hold(S().lock);
  if (!S().handles.count(handle)) return MMSYSERR_INVALHANDLE;
  if (!(header->dwFlags & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
  if (header->dwFlags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  header->dwFlags = (header->dwFlags | MHDR_INQUEUE) & ~MHDR_DONE;
  header->dwBytesRecorded = 0;
  handle->buffers.push_back(header);
  return MMSYSERR_NOERROR;
}

MMRESULT midiInClose(HMIDIIN handle) {
  State& s = S();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.handles.count(handle)) return MMSYSERR_INVALHANDLE;
    if (!handle->buffers.empty()) return MIDIERR_STILLPLAYING;
  }
  if (handle->reader.joinable()) {
    handle->stop = true;
    handle->pin->Wake();
    handle->reader.join();
  }
  std::unique_lock<std::mutex> hold(s.lock);
  if (!s.handles.count(handle)) return MMSYSERR_INVALHANDLE;
  s.handles.erase(handle);
  s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(), [&](const Pending& p) { return p.handle == handle; }),
                s.queue.end());
  // A callback running for this handle finishes before the handle (and
  // the caller's instance data) may go; from inside the callback there is
  // nothing to wait for.
  if (std::this_thread::get_id() != s.deliveryThread)
    s.settled.wait(hold, [&] { return s.inCallback != handle; });
  --handle->port->opens;
  delete handle;
  s.settled.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT midiOutOpen(LPHMIDIOUT handle, UINT deviceID, DWORD_PTR callback, DWORD_PTR, DWORD flags) {
  if (!handle) return MMSYSERR_INVALPARAM;
  *handle = nullptr;
  // Output here is finished before the send returns: there is nothing to
  // call back.
  if ((flags & CALLBACK_TYPEMASK) != CALLBACK_NULL || callback) return MMSYSERR_INVALFLAG;
  State& s = S();
  std::shared_ptr<Port> driverPort;
  std::shared_ptr<platform::winmm::DriverMidiPin> pin;
  {
    std::unique_lock<std::mutex> hold(s.lock);
    if (deviceID >= s.outputs.size()) {
      std::vector<DriverDevice> devices;
      const auto list = PortList(s, false, &devices);
      if (deviceID >= list.size()) return MMSYSERR_BADDEVICEID;
      const DriverDevice device = devices[deviceID - s.outputs.size()];
      auto drivers = s.drivers;
      hold.unlock();
      pin = drivers->Open(device, false);
      if (!pin) return MMSYSERR_ALLOCATED;
      driverPort = list[deviceID];
      // A long message goes to the driver's pin as the program gave it.
      driverPort->receiver = [pin](const uint8_t* bytes, size_t length) { pin->Write(bytes, length); };
    }
  }
  std::lock_guard<std::mutex> hold(s.lock);
  if (!driverPort && deviceID >= s.outputs.size()) return MMSYSERR_BADDEVICEID;
  auto* out = new HMIDIOUT__;
  out->pin = pin;
  out->port = driverPort ? driverPort : s.outputs[deviceID];
  ++out->port->opens;
  s.outHandles.insert(out);
  *handle = out;
  return MMSYSERR_NOERROR;
}

namespace {

// `header` is the long message's header (null for a short message): on an
// asynchronous device it is queued and finished by the delivery thread.
MMRESULT Deliver(HMIDIOUT handle, const uint8_t* bytes, size_t length, MIDIHDR* header) {
  VirtualPortPair::Receiver receiver;
  {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.outHandles.count(handle)) return MMSYSERR_INVALHANDLE;
    if (!handle->port->present) return MMSYSERR_NODRIVER;
    if (handle->port->asyncOutput) {
      Pending p;
      p.kind = Pending::kOut;
      p.out = handle;
      if (header) {
        header->dwFlags = (header->dwFlags | MHDR_INQUEUE) & ~MHDR_DONE;
        p.header = header;
        p.length = length;
        ++handle->queued;
      } else {
        p.bytes.assign(bytes, bytes + length);
      }
      s.queue.push_back(std::move(p));
      StartDelivery(s);
      s.wake.notify_all();
      return MMSYSERR_NOERROR;
    }
    receiver = handle->port->receiver;
    if (header) header->dwFlags = (header->dwFlags | MHDR_INQUEUE) & ~MHDR_DONE;
  }
  if (receiver && length) receiver(bytes, length);
  if (header) {
    std::lock_guard<std::mutex> hold(S().lock);
    header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
  }
  return MMSYSERR_NOERROR;
}

}  // namespace

MMRESULT midiOutShortMsg(HMIDIOUT handle, DWORD message) {
  const uint8_t bytes[3] = {static_cast<uint8_t>(message), static_cast<uint8_t>(message >> 8),
                            static_cast<uint8_t>(message >> 16)};
  const int length = MessageLength(bytes[0]);
  if (length == 0) return MMSYSERR_INVALPARAM;
  return Deliver(handle, bytes, static_cast<size_t>(length), nullptr);
}

MMRESULT midiOutPrepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT size) {
  if (!header || size < sizeof(MIDIHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> hold(S().lock);
  if (!S().outHandles.count(handle)) return MMSYSERR_INVALHANDLE;
  header->dwFlags = (header->dwFlags | MHDR_PREPARED) & ~(MHDR_DONE | MHDR_INQUEUE);
  return MMSYSERR_NOERROR;
}

MMRESULT midiOutUnprepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT size) {
  if (!header || size < sizeof(MIDIHDR)) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> hold(S().lock);
  if (!S().outHandles.count(handle)) return MMSYSERR_INVALHANDLE;
  if (header->dwFlags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  header->dwFlags &= ~MHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT midiOutLongMsg(HMIDIOUT handle, LPMIDIHDR header, UINT size) {
  if (!header || size < sizeof(MIDIHDR)) return MMSYSERR_INVALPARAM;
  if (!(header->dwFlags & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
  const size_t length = header->dwBytesRecorded ? header->dwBytesRecorded : header->dwBufferLength;
  if (length > header->dwBufferLength) return MMSYSERR_INVALPARAM;
  {
    std::lock_guard<std::mutex> hold(S().lock);
    if (header->dwFlags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  }
  return Deliver(handle, reinterpret_cast<const uint8_t*>(header->lpData), length, header);
}

MMRESULT midiOutReset(HMIDIOUT handle) {
  State& s = S();
  std::unique_lock<std::mutex> hold(s.lock);
  if (!s.outHandles.count(handle)) return MMSYSERR_INVALHANDLE;
  for (auto it = s.queue.begin(); it != s.queue.end();) {
    if (it->kind == Pending::kOut && it->out == handle && it->header) {
      it->header->dwFlags = (it->header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
      --handle->queued;
      it = s.queue.erase(it);
    } else {
      ++it;
    }
  }
  // As on Windows, every long message is done when the reset returns: the
  // queued ones are given back above, and the one the device is taking
  // right now is waited for, since the program frees its buffer next (a
  // short message's bytes are the layer's own copy).
  if (std::this_thread::get_id() != s.deliveryThread)
    s.settled.wait(hold, [&] { return !(s.outBusy && s.outCurrent == handle && s.outCurrentLong); });
  s.settled.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT midiOutClose(HMIDIOUT handle) {
  std::lock_guard<std::mutex> hold(S().lock);
  if (!S().outHandles.count(handle)) return MMSYSERR_INVALHANDLE;
  // The message being taken by the device right now counts as queued.
  if (handle->queued > 0) return MIDIERR_STILLPLAYING;
  S().outHandles.erase(handle);
  --handle->port->opens;
  delete handle;
  return MMSYSERR_NOERROR;
}
