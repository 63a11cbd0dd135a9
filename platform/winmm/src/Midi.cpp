// The virtual MIDI ports: the port lists, the handles programs open on
// them and the delivery thread that hands input to the callbacks.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "platform/win32/clock.h"
#include "platform/winmm/mmsystem.h"
#include "platform/winmm/virtual_ports.h"

namespace platform::winmm {

struct VirtualPortPair::Port {
  std::string name;
  Receiver receiver;
  bool present = true;
  int opens = 0;
};

}  // namespace platform::winmm

using platform::winmm::VirtualPortPair;
using Port = VirtualPortPair::Port;

struct HMIDIIN__ {
  std::shared_ptr<Port> port;
  MIDIINPROC callback = nullptr;
  DWORD_PTR instance = 0;
  bool started = false;
  DWORD startTime = 0;
};

struct HMIDIOUT__ {
  std::shared_ptr<Port> port;
};

namespace {

struct Pending {
  HMIDIIN__* handle;
  DWORD message;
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
  std::thread::id deliveryThread;
  bool threadStarted = false;
};

State& S() {
  // Never destroyed: the delivery thread may outlive static destruction.
  static State* state = new State;
  return *state;
}

void DeliveryLoop() {
  State& s = S();
  std::unique_lock<std::mutex> hold(s.lock);
  for (;;) {
    s.wake.wait(hold, [&] { return !s.queue.empty(); });
    const Pending next = s.queue.front();
    s.queue.pop_front();
    HMIDIIN__* handle = next.handle;
    if (s.handles.count(handle) && handle->started && handle->callback) {
      s.inCallback = handle;
      const MIDIINPROC callback = handle->callback;
      const DWORD_PTR instance = handle->instance;
      const DWORD stamp = GetTickCount() - handle->startTime;
      hold.unlock();
      callback(handle, MIM_DATA, instance, next.message, stamp);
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

VirtualPortPair::~VirtualPortPair() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  Unplug(s.inputs, fIn);
  Unplug(s.outputs, fOut);
  if (fOut) fOut->receiver = nullptr;
}

const std::string& VirtualPortPair::Name() const { return fIn ? fIn->name : fOut->name; }

void VirtualPortPair::SetReceiver(Receiver receiver) {
  if (!fOut) return;
  std::lock_guard<std::mutex> hold(S().lock);
  fOut->receiver = std::move(receiver);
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
  // Byte by byte: real-time bytes go out at once, wherever they fall;
  // a status byte starts a message (and ends system-exclusive data, which
  // the short input does not carry); data bytes fill the current message,
  // with running status for channel messages.
  auto emit = [&](DWORD message) {
    for (const HMIDIIN__* in : s.handles)
      if (in->port == fIn && in->callback) s.queue.push_back(Pending{const_cast<HMIDIIN__*>(in), message});
  };
  uint8_t status = 0;
  int needed = 0;
  uint8_t data[2] = {};
  int have = 0;
  bool inExclusive = false;
  for (const uint8_t b : bytes) {
    if (b >= 0xF8) {
      emit(b);
      continue;
    }
    if (b & 0x80) {
      inExclusive = b == 0xF0;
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
    if (inExclusive || !status) continue;
    data[have++] = b;
    if (have == needed) {
      DWORD message = status;
      for (int k = 0; k < have; ++k) message |= static_cast<DWORD>(data[k]) << (8 * (k + 1));
      emit(message);
      have = 0;
      if (status >= 0xF0) status = 0;  // system common messages have no running status
    }
  }
  if (!s.queue.empty()) {
    StartDelivery(s);
    s.wake.notify_all();
  }
}

void WaitForDelivery() {
  State& s = S();
  std::unique_lock<std::mutex> hold(s.lock);
  if (std::this_thread::get_id() == s.deliveryThread) return;
  s.settled.wait(hold, [&] { return s.queue.empty() && s.inCallback == nullptr; });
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
  std::strncpy(caps->szPname, list[id]->name.c_str(), MAXPNAMELEN - 1);
  return MMSYSERR_NOERROR;
}

}  // namespace

UINT midiInGetNumDevs() {
  std::lock_guard<std::mutex> hold(S().lock);
  return static_cast<UINT>(S().inputs.size());
}

UINT midiOutGetNumDevs() {
  std::lock_guard<std::mutex> hold(S().lock);
  return static_cast<UINT>(S().outputs.size());
}

MMRESULT midiInGetDevCapsA(UINT_PTR deviceID, LPMIDIINCAPSA caps, UINT size) {
  std::lock_guard<std::mutex> hold(S().lock);
  return FillCaps(S().inputs, deviceID, caps, size);
}

MMRESULT midiOutGetDevCapsA(UINT_PTR deviceID, LPMIDIOUTCAPSA caps, UINT size) {
  std::lock_guard<std::mutex> hold(S().lock);
  const MMRESULT result = FillCaps(S().outputs, deviceID, caps, size);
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
  std::lock_guard<std::mutex> hold(s.lock);
  if (deviceID >= s.inputs.size()) return MMSYSERR_BADDEVICEID;
  const auto& port = s.inputs[deviceID];
  if (port->opens > 0) return MMSYSERR_ALLOCATED;
  auto* in = new HMIDIIN__;
  in->port = port;
  in->callback = type == CALLBACK_FUNCTION ? reinterpret_cast<MIDIINPROC>(callback) : nullptr;
  in->instance = instance;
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
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.handles.count(handle)) return MMSYSERR_INVALHANDLE;
  handle->started = false;
  s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(), [&](const Pending& p) { return p.handle == handle; }),
                s.queue.end());
  s.settled.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT midiInClose(HMIDIIN handle) {
  State& s = S();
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
  std::lock_guard<std::mutex> hold(s.lock);
  if (deviceID >= s.outputs.size()) return MMSYSERR_BADDEVICEID;
  auto* out = new HMIDIOUT__;
  out->port = s.outputs[deviceID];
  ++out->port->opens;
  s.outHandles.insert(out);
  *handle = out;
  return MMSYSERR_NOERROR;
}

namespace {

MMRESULT Deliver(HMIDIOUT handle, const uint8_t* bytes, size_t length) {
  VirtualPortPair::Receiver receiver;
  {
    std::lock_guard<std::mutex> hold(S().lock);
    if (!S().outHandles.count(handle)) return MMSYSERR_INVALHANDLE;
    if (!handle->port->present) return MMSYSERR_NODRIVER;
    receiver = handle->port->receiver;
  }
  if (receiver && length) receiver(bytes, length);
  return MMSYSERR_NOERROR;
}

}  // namespace

MMRESULT midiOutShortMsg(HMIDIOUT handle, DWORD message) {
  const uint8_t bytes[3] = {static_cast<uint8_t>(message), static_cast<uint8_t>(message >> 8),
                            static_cast<uint8_t>(message >> 16)};
  const int length = MessageLength(bytes[0]);
  if (length == 0) return MMSYSERR_INVALPARAM;
  return Deliver(handle, bytes, static_cast<size_t>(length));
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
  header->dwFlags = (header->dwFlags | MHDR_INQUEUE) & ~MHDR_DONE;
  const MMRESULT result = Deliver(handle, reinterpret_cast<const uint8_t*>(header->lpData), length);
  header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
  return result;
}

MMRESULT midiOutReset(HMIDIOUT handle) {
  std::lock_guard<std::mutex> hold(S().lock);
  return S().outHandles.count(handle) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT midiOutClose(HMIDIOUT handle) {
  std::lock_guard<std::mutex> hold(S().lock);
  if (!S().outHandles.count(handle)) return MMSYSERR_INVALHANDLE;
  S().outHandles.erase(handle);
  --handle->port->opens;
  delete handle;
  return MMSYSERR_NOERROR;
}
