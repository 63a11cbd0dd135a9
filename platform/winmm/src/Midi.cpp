// The virtual MIDI ports: the port lists, the handles programs open on
// them and the delivery thread that hands input to the callbacks.
//
// The ports are the machine's: a program attached to a serving machine
// lists the machine's ports first (then any its own devices plugged, then
// the drivers' devices) and opens them through the machine, which forwards
// what a device sends to the program's input as the device sent it (the
// program's own layer cuts it into messages and fills its buffers) and
// hands what the program writes to the device. In the machine a program's
// open port is a handle of the machine's table, listed against the
// program, so it is closed when the program goes.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/machine_link.h"
#include "platform/win32/machine_services.h"
#include "platform/win32/unicode.h"
#include "platform/winmm/driver_devices.h"
#include "platform/winmm/mmsystem.h"
#include "platform/winmm/virtual_ports.h"

namespace platform::winmm {

struct VirtualPortPair::Port {
  std::string name;
  // The port's name on the machine while it is plugged (0 for a driver's
  // device); a program's stand-in for a port of the serving machine
  // carries the machine's in `remote`.
  uint64_t id = 0;
  uint64_t remote = 0;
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
  uint64_t machineHandle = 0;    // a port of the serving machine: its handle there
};

struct HMIDIOUT__ {
  std::shared_ptr<Port> port;
  std::shared_ptr<platform::winmm::DriverMidiPin> pin;
  int queued = 0;  // long messages not yet taken by the device
  uint64_t machineHandle = 0;
};

namespace {
class MachineTap;
}

namespace {

// One delivery: a short message or system-exclusive bytes to an input, or
// a program's output to an asynchronous device.
struct Pending {
  // kTap: what a device sent, for an attached program that holds its input.
  enum Kind { kShort, kLongIn, kOut, kTap };
  Kind kind = kShort;
  HMIDIIN__* handle = nullptr;
  MachineTap* tap = nullptr;
  DWORD message = 0;
  std::vector<uint8_t> bytes;  // kLongIn: the data; kOut: a short message; kTap: the device's bytes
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
  uint64_t nextPortId = 1;
  // In an attached program: the stand-ins of the machine's ports by the
  // machine's id, and the inputs it holds open there by machine handle.
  std::map<uint64_t, std::shared_ptr<Port>> machineInputs;
  std::map<uint64_t, std::shared_ptr<Port>> machineOutputs;
  std::map<uint64_t, HMIDIIN__*> machineHandles;
  // In the machine: the inputs attached programs hold, and the one whose
  // bytes are on their way to its program right now.
  std::set<MachineTap*> taps;
  const MachineTap* tapBusy = nullptr;
  // In the machine: the drivers' devices as ports of the machine, by their
  // interface path, each under an id of its own while its driver lists it
  // (inputs and outputs apart).
  std::map<std::u16string, std::shared_ptr<Port>> driverInputs;
  std::map<std::u16string, std::shared_ptr<Port>> driverOutputs;
};

// The machine's ids of the drivers' ports carry this bit: a driver's reads
// cut messages anywhere, so an attached program parses what such a port
// sends on from where its last bytes left off.
constexpr uint64_t kDriverPortBit = uint64_t{1} << 63;

State& S() {
  // Never destroyed: the delivery thread may outlive static destruction.
  static State* state = new State;
  return *state;
}

// In the machine: a port an attached program opened, as a handle of the
// machine's table. An input forwards what its device sends to the program;
// an output is the machine's own handle on the port, which takes what the
// program writes.
class MachineTap : public platform::KernelObject {
 public:
  bool input = true;
  std::shared_ptr<Port> port;
  HMIDIOUT__* out = nullptr;
  uint64_t value = 0;  // the handle, as the program names it
  std::function<bool(const platform::machine::Message&)> tell;
  // A driver's input: its pin, read by a thread of the tap that forwards
  // what comes to the program.
  std::unique_ptr<platform::winmm::DriverMidiPin> pin;
  std::thread reader;
  std::atomic<bool> stop{false};
  const char* TypeName() const override { return "MidiPort"; }
  void OnLastHandleClosed() override;
};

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
    } else if (next.kind == Pending::kTap) {
      if (s.taps.count(next.tap)) {
        s.tapBusy = next.tap;
        platform::machine::MidiInput input;
        input.handle = next.tap->value;
        input.tail.assign(next.bytes.begin(), next.bytes.end());
        const auto tell = next.tap->tell;
        hold.unlock();
        if (tell) tell(input);
        hold.lock();
        s.tapBusy = nullptr;
      }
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
  // An attached program that holds the input gets the bytes as they came:
  // its own layer reads them.
  if (!carry)
    for (MachineTap* tap : s.taps)
      if (tap->port == fIn) {
        Pending p;
        p.kind = Pending::kTap;
        p.tap = tap;
        p.bytes = bytes;
        s.queue.push_back(std::move(p));
      }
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
    fIn->id = s.nextPortId++;
    s.inputs.push_back(fIn);
  }
  if (withOutput) {
    fOut = std::make_shared<Port>();
    fOut->name = name;
    fOut->id = s.nextPortId++;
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
  s.settled.wait(hold, [&] { return s.queue.empty() && s.inCallback == nullptr && !s.outBusy && !s.tapBusy; });
}

}  // namespace platform::winmm

namespace {

using DriverDevice = platform::winmm::DriverMidiDevices::Device;

// One port of a list as a program sees it.
struct Listed {
  enum Source { kMachine, kOwn, kDriver };
  Source source = kOwn;
  std::shared_ptr<Port> port;
  DriverDevice device;  // kDriver
};

struct Listing {
  std::vector<Listed> ports;
  std::shared_ptr<platform::winmm::DriverMidiDevices> drivers;
};

// Under the lock: the stand-ins of the machine's ports as it listed them
// now; one it no longer lists is unplugged.
std::vector<std::shared_ptr<Port>> MachineStandIns(State& s, bool input,
                                                   const std::vector<platform::machine::MachineMidiPort>& listed) {
  auto& known = input ? s.machineInputs : s.machineOutputs;
  std::map<uint64_t, std::shared_ptr<Port>> now;
  std::vector<std::shared_ptr<Port>> list;
  for (const auto& port : listed) {
    auto it = known.find(port.id);
    std::shared_ptr<Port> standIn = it != known.end() ? it->second : nullptr;
    if (!standIn) {
      standIn = std::make_shared<Port>();
      standIn->name = port.name;
      standIn->remote = port.id;
    }
    now[port.id] = standIn;
    list.push_back(standIn);
  }
  for (auto& [id, port] : known)
    if (!now.count(id)) port->present = false;
  known.swap(now);
  return list;
}

// The ports a program sees: the serving machine's (when it uses them), its
// own devices' and the drivers' devices (as ports of their own, made for
// the caller). Takes the lock; the machine is asked before.
Listing ListPorts(bool input) {
  std::vector<platform::machine::MachineMidiPort> machinePorts;
  const bool attached =
      platform::machine::MidiPortsAreTheMachines() && platform::machine::MachineMidiPorts(input, &machinePorts);
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Listing listing;
  if (attached)
    for (auto& port : MachineStandIns(s, input, machinePorts))
      listing.ports.push_back(Listed{Listed::kMachine, port, {}});
  for (const auto& port : input ? s.inputs : s.outputs) listing.ports.push_back(Listed{Listed::kOwn, port, {}});
  listing.drivers = s.drivers;
  if (s.drivers)
    for (const DriverDevice& d : input ? s.drivers->Inputs() : s.drivers->Outputs()) {
      auto port = std::make_shared<Port>();
      port->name = d.name;
      listing.ports.push_back(Listed{Listed::kDriver, port, d});
    }
  return listing;
}

template <typename Caps>
MMRESULT FillCaps(const Listing& listing, UINT_PTR id, Caps* caps, UINT size) {
  if (!caps || size < sizeof(Caps)) return MMSYSERR_INVALPARAM;
  if (id >= listing.ports.size()) return MMSYSERR_BADDEVICEID;
  std::memset(caps, 0, sizeof(Caps));
  caps->wMid = 0xFFFF;
  caps->wPid = 0xFFFF;
  caps->vDriverVersion = 0x0100;
  // Port names are 8-bit text: the wide form widens each byte.
  const std::string& name = listing.ports[id].port->name;
  for (size_t k = 0; k < name.size() && k < MAXPNAMELEN - 1; ++k)
    caps->szPname[k] = static_cast<std::remove_reference_t<decltype(caps->szPname[0])>>(
        sizeof(caps->szPname[0]) == 1 ? name[k] : static_cast<unsigned char>(name[k]));
  return MMSYSERR_NOERROR;
}

// What the machine's devices send to this program's inputs, as they sent
// it: read by this program's layer as its own devices' bytes are.
void TakeMachineInput(uint64_t machineHandle, const std::string& bytes) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.machineHandles.find(machineHandle);
  if (it == s.machineHandles.end()) return;
  const std::shared_ptr<Port>& port = it->second->port;
  FeedInput(s, port, std::vector<uint8_t>(bytes.begin(), bytes.end()), (port->remote & kDriverPortBit) != 0);
}

// A port of the machine opened for this program: its handle there, or 0
// with *result the machine's answer.
uint64_t OpenOnMachine(const Listed& entry, bool input, MMRESULT* result) {
  static std::once_flag sinkSet;
  if (input) std::call_once(sinkSet, [] { platform::machine::SetMachineMidiInput(&TakeMachineInput); });
  uint32_t answer = MMSYSERR_NOERROR;
  const uint64_t machineHandle = platform::machine::OpenMachineMidiPort(input, entry.port->remote, &answer);
  *result = machineHandle ? MMSYSERR_NOERROR : (answer ? static_cast<MMRESULT>(answer) : MMSYSERR_ERROR);
  return machineHandle;
}

}  // namespace

namespace platform::winmm {

void SetDriverMidiDevices(std::shared_ptr<DriverMidiDevices> devices) {
  std::lock_guard<std::mutex> hold(S().lock);
  S().drivers = std::move(devices);
}

}  // namespace platform::winmm

UINT midiInGetNumDevs() { return static_cast<UINT>(ListPorts(true).ports.size()); }

UINT midiOutGetNumDevs() { return static_cast<UINT>(ListPorts(false).ports.size()); }

MMRESULT midiInGetDevCapsA(UINT_PTR deviceID, LPMIDIINCAPSA caps, UINT size) {
  return FillCaps(ListPorts(true), deviceID, caps, size);
}

MMRESULT midiOutGetDevCapsA(UINT_PTR deviceID, LPMIDIOUTCAPSA caps, UINT size) {
  const MMRESULT result = FillCaps(ListPorts(false), deviceID, caps, size);
  if (result == MMSYSERR_NOERROR) {
    caps->wTechnology = MOD_MIDIPORT;
    caps->wChannelMask = 0xFFFF;
  }
  return result;
}

MMRESULT midiInGetDevCapsW(UINT_PTR deviceID, LPMIDIINCAPSW caps, UINT size) {
  return FillCaps(ListPorts(true), deviceID, caps, size);
}

MMRESULT midiOutGetDevCapsW(UINT_PTR deviceID, LPMIDIOUTCAPSW caps, UINT size) {
  const MMRESULT result = FillCaps(ListPorts(false), deviceID, caps, size);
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
  const Listing listing = ListPorts(true);
  if (deviceID >= listing.ports.size()) return MMSYSERR_BADDEVICEID;
  const Listed& entry = listing.ports[deviceID];
  std::unique_ptr<platform::winmm::DriverMidiPin> pin;
  uint64_t machineHandle = 0;
  if (entry.source == Listed::kDriver) {
    pin = listing.drivers->Open(entry.device, true);
    if (!pin) return MMSYSERR_ALLOCATED;
  } else if (entry.source == Listed::kMachine) {
    MMRESULT result = MMSYSERR_NOERROR;
    machineHandle = OpenOnMachine(entry, true, &result);
    if (!machineHandle) return result;
  }
  std::unique_lock<std::mutex> hold(s.lock);
  const auto& port = entry.port;
  const MMRESULT refused = !port->present ? MMSYSERR_BADDEVICEID : port->opens > 0 ? MMSYSERR_ALLOCATED : 0;
  if (refused) {
    hold.unlock();
    if (machineHandle) platform::machine::CloseMachineMidiPort(machineHandle);
    return refused;
  }
  auto* in = new HMIDIIN__;
  in->port = port;
  if (machineHandle) port->parse = Port::Parse{};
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
  in->machineHandle = machineHandle;
  if (machineHandle) s.machineHandles[machineHandle] = in;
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
  const uint64_t machineHandle = handle->machineHandle;
  if (machineHandle) s.machineHandles.erase(machineHandle);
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
  hold.unlock();
  if (machineHandle) platform::machine::CloseMachineMidiPort(machineHandle);
  return MMSYSERR_NOERROR;
}

MMRESULT midiOutOpen(LPHMIDIOUT handle, UINT deviceID, DWORD_PTR callback, DWORD_PTR, DWORD flags) {
  if (!handle) return MMSYSERR_INVALPARAM;
  *handle = nullptr;
  // Output here is finished before the send returns: there is nothing to
  // call back.
  if ((flags & CALLBACK_TYPEMASK) != CALLBACK_NULL || callback) return MMSYSERR_INVALFLAG;
  State& s = S();
  const Listing listing = ListPorts(false);
  if (deviceID >= listing.ports.size()) return MMSYSERR_BADDEVICEID;
  const Listed& entry = listing.ports[deviceID];
  std::shared_ptr<platform::winmm::DriverMidiPin> pin;
  uint64_t machineHandle = 0;
  if (entry.source == Listed::kDriver) {
    pin = listing.drivers->Open(entry.device, false);
    if (!pin) return MMSYSERR_ALLOCATED;
    // A long message goes to the driver's pin as the program gave it.
    entry.port->receiver = [pin](const uint8_t* bytes, size_t length) { pin->Write(bytes, length); };
  } else if (entry.source == Listed::kMachine) {
    MMRESULT result = MMSYSERR_NOERROR;
    machineHandle = OpenOnMachine(entry, false, &result);
    if (!machineHandle) return result;
  }
  std::unique_lock<std::mutex> hold(s.lock);
  if (!entry.port->present) {
    hold.unlock();
    if (machineHandle) platform::machine::CloseMachineMidiPort(machineHandle);
    return MMSYSERR_BADDEVICEID;
  }
  auto* out = new HMIDIOUT__;
  out->pin = pin;
  out->port = entry.port;
  out->machineHandle = machineHandle;
  ++out->port->opens;
  s.outHandles.insert(out);
  *handle = out;
  return MMSYSERR_NOERROR;
}

namespace {

// `header` is the long message's header (null for a short message): on an
// asynchronous device it is queued and finished by the delivery thread.
// A driver's pin takes what its queue has room for. A write it refuses as
// busy is offered again a millisecond later, in pieces its queue can hold,
// so that nothing the program wrote is lost while the device plays its
// queue (on the machine's clock, which whoever drives it moves meanwhile);
// a pin that stays busy for ten seconds, or refuses otherwise, is the
// device's failure and the program is told.
MMRESULT WriteToDriver(platform::winmm::DriverMidiPin& pin, const uint8_t* bytes, size_t length) {
  constexpr size_t kPiece = 4096;
  for (size_t at = 0; at < length;) {
    const size_t n = std::min(kPiece, length - at);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pin.Write(bytes + at, n)) {
      if (GetLastError() != ERROR_BUSY || std::chrono::steady_clock::now() > giveUp) return MMSYSERR_ERROR;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    at += n;
  }
  return MMSYSERR_NOERROR;
}

MMRESULT Deliver(HMIDIOUT handle, const uint8_t* bytes, size_t length, MIDIHDR* header) {
  VirtualPortPair::Receiver receiver;
  std::shared_ptr<platform::winmm::DriverMidiPin> pin;
  uint64_t machineHandle = 0;
  {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.outHandles.count(handle)) return MMSYSERR_INVALHANDLE;
    machineHandle = handle->machineHandle;
    if (!handle->port->present && !machineHandle) return MMSYSERR_NODRIVER;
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
    // A driver's output: its own pin takes the bytes.
    pin = handle->pin;
    if (header) header->dwFlags = (header->dwFlags | MHDR_INQUEUE) & ~MHDR_DONE;
  }
  // A port of the machine: the machine takes the bytes (a copy) before it
  // answers, and says whether its device is still there.
  MMRESULT result = MMSYSERR_NOERROR;
  if (machineHandle)
    result = length ? static_cast<MMRESULT>(platform::machine::WriteMachineMidiPort(machineHandle, bytes, length))
                    : MMSYSERR_NOERROR;
  else if (pin && length)
    result = WriteToDriver(*pin, bytes, length);
  else if (receiver && length)
    receiver(bytes, length);
  if (header) {
    std::lock_guard<std::mutex> hold(S().lock);
    header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
  }
  return result;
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
  uint64_t machineHandle = 0;
  {
    std::lock_guard<std::mutex> hold(S().lock);
    if (!S().outHandles.count(handle)) return MMSYSERR_INVALHANDLE;
    // The message being taken by the device right now counts as queued.
    if (handle->queued > 0) return MIDIERR_STILLPLAYING;
    S().outHandles.erase(handle);
    --handle->port->opens;
    machineHandle = handle->machineHandle;
    delete handle;
  }
  if (machineHandle) platform::machine::CloseMachineMidiPort(machineHandle);
  return MMSYSERR_NOERROR;
}

// ---- The machine's side: the ports of the machine's devices served to the
// programs attached to it.

namespace {

namespace m = platform::machine;

void MachineTap::OnLastHandleClosed() {
  // A driver's input stops being read before the tap goes.
  if (reader.joinable()) {
    stop = true;
    pin->Wake();
    reader.join();
  }
  pin.reset();
  State& s = S();
  std::unique_lock<std::mutex> hold(s.lock);
  const bool inDelivery = std::this_thread::get_id() == s.deliveryThread;
  if (input) {
    if (s.taps.erase(this)) --port->opens;
    s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(),
                                 [&](const Pending& p) { return p.kind == Pending::kTap && p.tap == this; }),
                  s.queue.end());
    if (!inDelivery) s.settled.wait(hold, [&] { return s.tapBusy != this; });
  } else if (out) {
    // What the program wrote that an asynchronous device has not taken yet
    // goes with it; what the device is taking now is waited for.
    s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(),
                                 [&](const Pending& p) { return p.kind == Pending::kOut && p.out == out; }),
                  s.queue.end());
    if (!inDelivery) s.settled.wait(hold, [&] { return !(s.outBusy && s.outCurrent == out); });
    s.outHandles.erase(out);
    --out->port->opens;
    delete out;
    out = nullptr;
  }
  s.settled.notify_all();
}

std::u16string Widened(const std::string& name) {
  std::u16string wide;
  for (char c : name) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
  return wide;
}

// Under the lock: the drivers' devices of a direction as ports of the
// machine, with the device each stands for. A device its driver no longer
// lists is unplugged: handles still open on it fail from then on.
std::vector<std::pair<std::shared_ptr<Port>, DriverDevice>> DriverPortsLocked(State& s, bool input) {
  std::vector<std::pair<std::shared_ptr<Port>, DriverDevice>> list;
  auto& known = input ? s.driverInputs : s.driverOutputs;
  std::map<std::u16string, std::shared_ptr<Port>> now;
  if (s.drivers)
    for (const DriverDevice& device : input ? s.drivers->Inputs() : s.drivers->Outputs()) {
      auto it = known.find(device.path);
      std::shared_ptr<Port> port = it != known.end() ? it->second : nullptr;
      if (!port || port->name != device.name) {
        port = std::make_shared<Port>();
        port->name = device.name;
        port->id = s.nextPortId++ | kDriverPortBit;
      }
      now[device.path] = port;
      list.emplace_back(port, device);
    }
  for (auto& [path, port] : known)
    if (!now.count(path) || now[path] != port) port->present = false;
  known.swap(now);
  return list;
}

bool ServePorts(const m::Message& request, const m::ServiceCall& call) {
  const bool input = std::get<m::MidiPorts>(request).input != 0;
  m::MidiPortsReply reply;
  {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    std::vector<std::shared_ptr<Port>> ports = input ? s.inputs : s.outputs;
    for (auto& [port, device] : DriverPortsLocked(s, input)) ports.push_back(port);
    for (const auto& port : ports) {
      const std::string name = port->name.substr(0, 255);
      if (reply.tail.size() + 9 + name.size() > m::MidiPortsReply::kTailLimit) break;
      for (int k = 0; k < 8; ++k) reply.tail += static_cast<char>(port->id >> (8 * k));
      reply.tail += static_cast<char>(name.size());
      reply.tail += name;
    }
  }
  return call.answer(reply);
}

// What a driver's input sends, for the program that holds it: the bytes as
// the driver's reads gave them.
void ReadDriverInput(MachineTap* tap) {
  uint8_t bytes[512];
  bool waited = false;
  while (!tap->stop) {
    const size_t n = tap->pin->Read(bytes, sizeof(bytes));
    if (n == 0) {
      // A pin whose device went answers its wait at once: the reader
      // then looks again now and then until the program closes the port.
      if (waited) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      tap->pin->Wait();
      waited = true;
      continue;
    }
    waited = false;
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.taps.count(tap)) continue;
    Pending p;
    p.kind = Pending::kTap;
    p.tap = tap;
    p.bytes.assign(bytes, bytes + n);
    s.queue.push_back(std::move(p));
    StartDelivery(s);
    s.wake.notify_all();
  }
}

bool ServeOpen(const m::Message& request, const m::ServiceCall& call) {
  const auto& open = std::get<m::MidiOpen>(request);
  const bool input = open.input != 0;
  State& s = S();
  auto tap = std::make_shared<MachineTap>();
  tap->input = input;
  tap->tell = call.tell;
  std::u16string name;
  std::shared_ptr<platform::winmm::DriverMidiDevices> drivers;
  DriverDevice device;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    const auto& list = input ? s.inputs : s.outputs;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& port) { return port->id == open.port; });
    if (it != list.end()) {
      tap->port = *it;
    } else if (open.port & kDriverPortBit) {
      auto& known = input ? s.driverInputs : s.driverOutputs;
      for (const auto& [path, port] : known)
        if (port->id == open.port && port->present) {
          tap->port = port;
          device = {port->name, path};
          drivers = s.drivers;
        }
    }
    if (!tap->port) return call.answer(m::MidiOpenReply{MMSYSERR_BADDEVICEID, 0, {}});
    name = (input ? u"midi in " : u"midi out ") + Widened(tap->port->name);
  }
  // A driver's device: the machine opens its pin for the program, as the
  // program's own layer opens one in a machine of its own. An input is
  // refused before its pin is made when another program reads it.
  std::shared_ptr<platform::winmm::DriverMidiPin> outputPin;
  if (drivers) {
    {
      std::lock_guard<std::mutex> hold(s.lock);
      if (input && tap->port->opens > 0) return call.answer(m::MidiOpenReply{MMSYSERR_ALLOCATED, 0, {}});
    }
    std::unique_ptr<platform::winmm::DriverMidiPin> pin = drivers->Open(device, input);
    if (!pin) return call.answer(m::MidiOpenReply{MMSYSERR_ALLOCATED, 0, {}});
    if (input) {
      tap->pin = std::move(pin);
      tap->port->parse = Port::Parse{};
    } else {
      outputPin = std::move(pin);
    }
  }
  HANDLE handle = platform::InsertHandle(tap);
  tap->value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
  MMRESULT refused = MMSYSERR_NOERROR;
  {
    // An input has one reader on the whole machine, as on one program.
    std::lock_guard<std::mutex> hold(s.lock);
    if (!tap->port->present)
      refused = MMSYSERR_BADDEVICEID;
    else if (input && tap->port->opens > 0)
      refused = MMSYSERR_ALLOCATED;
    if (!refused) {
      ++tap->port->opens;
      if (input) {
        s.taps.insert(tap.get());
      } else {
        auto* out = new HMIDIOUT__;
        out->port = tap->port;
        out->pin = outputPin;
        s.outHandles.insert(out);
        tap->out = out;
      }
    }
  }
  if (refused) {
    CloseHandle(handle);
    return call.answer(m::MidiOpenReply{refused, 0, {}});
  }
  // Listed against the program: closed by the machine when it goes.
  if (!call.keep(handle, name)) {
    CloseHandle(handle);
    return false;
  }
  if (tap->pin) {
    MachineTap* raw = tap.get();
    tap->reader = std::thread([raw] { ReadDriverInput(raw); });
  }
  return call.answer(m::MidiOpenReply{0, tap->value, {}});
}

bool ServeOut(const m::Message& request, const m::ServiceCall& call) {
  const auto& write = std::get<m::MidiOut>(request);
  std::shared_ptr<MachineTap> tap;
  if (call.holds(write.handle, u"midi out "))
    tap = platform::LookupHandleAs<MachineTap>(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(write.handle)));
  HMIDIOUT__* out = nullptr;
  if (tap) {
    std::lock_guard<std::mutex> hold(S().lock);
    out = tap->out;
  }
  if (!out) return call.answer(m::MidiOutReply{MMSYSERR_INVALHANDLE, {}});
  // The bytes are the machine's copy: they go as a short message does,
  // whatever their length.
  const MMRESULT result =
      Deliver(out, reinterpret_cast<const uint8_t*>(write.tail.data()), write.tail.size(), nullptr);
  return call.answer(m::MidiOutReply{result, {}});
}

[[maybe_unused]] const bool kServed = [] {
  m::SetService(m::Kind::kMidiPorts, &ServePorts);
  m::SetService(m::Kind::kMidiOpen, &ServeOpen);
  m::SetService(m::Kind::kMidiOut, &ServeOut);
  return true;
}();

}  // namespace
