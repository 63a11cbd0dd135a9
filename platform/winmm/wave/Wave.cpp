// Wave devices over the port class's filters: the endpoint list from the
// registered subdevices and their device-class entries (the serving
// machine's in an attached program, whose pins are then opened there), one
// pin per open device streamed by the program-side engine on a thread of
// the handle.
#include "platform/winmm/wave.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ks/KsUser.h"
#include "platform/ks/adapter.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"
#include "platform/win32/sync.h"

namespace {

std::u16string Lower(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

std::u16string GuidText(const GUID& g) {
  char buffer[40];
  std::snprintf(buffer, sizeof(buffer), "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return std::u16string(buffer, buffer + std::strlen(buffer));
}

struct Endpoint {
  std::u16string path;      // "\\?\...\<subdevice>"
  std::u16string friendly;  // from the interface's Device Parameters
};

std::vector<Endpoint> Endpoints(bool capture) {
  const std::u16string category = Lower(GuidText(capture ? KSCATEGORY_CAPTURE : KSCATEGORY_RENDER));
  std::vector<Endpoint> list;
  for (const auto& s : platform::ks::Filters()) {
    // A MIDI port's filter has render and capture interfaces too.
    if (s.midi) continue;
    for (size_t k = 0; k < s.interfaceLinks.size(); ++k) {
      const std::u16string& link = s.interfaceLinks[k];
      if (Lower(link).find(category) == std::u16string::npos) continue;
      // The friendly name the driver stored for the interface; the
      // subdevice name otherwise.
      const std::u16string& friendly = k < s.friendlyNames.size() ? s.friendlyNames[k] : std::u16string();
      list.push_back({u"\\\\?\\" + link.substr(4), friendly.empty() ? s.name : friendly});
      break;
    }
  }
  return list;
}

template <typename Caps>
MMRESULT FillCaps(bool capture, UINT_PTR id, Caps* caps, UINT size) {
  if (!caps || size < sizeof(Caps)) return MMSYSERR_INVALPARAM;
  const std::vector<Endpoint> list = Endpoints(capture);
  if (id >= list.size()) return MMSYSERR_BADDEVICEID;
  std::memset(caps, 0, sizeof(Caps));
  caps->wMid = 0xFF;
  caps->wPid = 1;
  caps->vDriverVersion = 0x0100;
  const std::u16string& name = list[id].friendly;
  const size_t n = std::min<size_t>(name.size(), MAXPNAMELEN - 1);
  std::memcpy(caps->szPname, name.data(), n * sizeof(char16_t));
  caps->wChannels = 2;
  return MMSYSERR_NOERROR;
}

// One open device.
struct WaveHandle {
  bool capture = false;
  bool realTime = false;
  DWORD callbackType = CALLBACK_NULL;
  DWORD_PTR callback = 0;
  DWORD_PTR instance = 0;
  platform::ks::KsPin pin;
  std::unique_ptr<platform::ks::UserPinEngine> engine;
  uint32_t periodBytes = 0;
  std::mutex lock;
  std::condition_variable changed;
  std::deque<WAVEHDR*> queue;  // headers waiting or in progress
  std::deque<WAVEHDR*> done;   // finished, to be reported
  DWORD offset = 0;            // bytes of the front header used
  bool running = false;
  std::atomic<bool> stop{false};
  std::thread thread;
  // Periods of the pin served (WaveRT) or of bytes taken (cyclic input).
  std::atomic<uint64_t> taken{0};
  std::mutex progressLock;
  std::condition_variable progress;

  uint64_t Served() const {
    if (realTime) return engine->Served();
    // A cyclic output's bytes go to the pin as they are written.
    return capture ? taken.load() / periodBytes : UINT64_MAX;
  }
  void Progressed() {
    std::lock_guard<std::mutex> hold(progressLock);
    progress.notify_all();
  }

  void Notify(UINT message, DWORD_PTR p1) {
    if (callbackType == CALLBACK_FUNCTION && callback)
      reinterpret_cast<WAVECALLBACK>(callback)(reinterpret_cast<HANDLE>(this), message, instance, p1, 0);
    else if (callbackType == CALLBACK_EVENT && callback)
      SetEvent(reinterpret_cast<HANDLE>(callback));
  }
  // Hands finished headers to the program (on this layer's thread).
  void Report() {
    std::deque<WAVEHDR*> finished;
    {
      std::lock_guard<std::mutex> hold(lock);
      finished.swap(done);
    }
    for (WAVEHDR* h : finished) Notify(capture ? WIM_DATA : WOM_DONE, reinterpret_cast<DWORD_PTR>(h));
  }
  void Finish(WAVEHDR* h) {  // lock held
    h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    done.push_back(h);
    changed.notify_all();
  }
  // The engine's bytes: render takes queued headers (silence past them),
  // capture fills them.
  void Bytes(uint8_t* data, uint32_t count) {
    std::lock_guard<std::mutex> hold(lock);
    if (capture) taken += count;
    uint32_t at = 0;
    while (at < count && !queue.empty()) {
      WAVEHDR* h = queue.front();
      const DWORD room = h->dwBufferLength - offset;
      const DWORD n = std::min<DWORD>(room, count - at);
      if (capture)
        std::memcpy(h->lpData + offset, data + at, n);
      else
        std::memcpy(data + at, h->lpData + offset, n);
      offset += n;
      at += n;
      if (capture) h->dwBytesRecorded = offset;
      if (offset == h->dwBufferLength) {
        queue.pop_front();
        offset = 0;
        Finish(h);
      }
    }
    if (!capture && at < count) std::memset(data + at, 0, count - at);
  }
  void Loop() {
    while (!stop.load()) {
      if (realTime) {
        engine->Serve(INFINITE);
      } else if (capture) {
        // No more than the added headers hold.
        uint64_t room = 0;
        {
          std::lock_guard<std::mutex> hold(lock);
          if (running)
            for (const WAVEHDR* h : queue) room += h->dwBufferLength;
          room -= std::min<uint64_t>(room, offset);
        }
        if (room) engine->Pump(static_cast<uint32_t>(std::min<uint64_t>(room, 1u << 20)));
        std::unique_lock<std::mutex> hold(lock);
        changed.wait_for(hold, std::chrono::milliseconds(1), [this] { return stop.load() || !done.empty(); });
      } else {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [this] { return stop.load() || !done.empty(); });
      }
      Report();
      Progressed();
    }
    Report();
  }
  void StopThread() {
    if (!thread.joinable()) return;
    {
      std::lock_guard<std::mutex> hold(lock);
      stop = true;
      changed.notify_all();
    }
    if (realTime) pin.Wake();
    thread.join();
  }
};

std::mutex gHandlesLock;
std::vector<WaveHandle*> gHandles;

WaveHandle* Find(void* handle, bool capture) {
  std::lock_guard<std::mutex> hold(gHandlesLock);
  for (WaveHandle* h : gHandles)
    if (h == handle && h->capture == capture) return h;
  return nullptr;
}

MMRESULT Open(bool capture, void** out, UINT id, LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD_PTR instance,
              DWORD flags) {
  if (!format) return MMSYSERR_INVALPARAM;
  const DWORD type = flags & CALLBACK_TYPEMASK;
  if (type != CALLBACK_NULL && type != CALLBACK_FUNCTION && type != CALLBACK_EVENT) return MMSYSERR_INVALFLAG;
  const bool query = (flags & WAVE_FORMAT_QUERY) != 0;
  if (!query && !out) return MMSYSERR_INVALPARAM;
  if (format->wFormatTag != WAVE_FORMAT_PCM && format->wFormatTag != WAVE_FORMAT_EXTENSIBLE) return WAVERR_BADFORMAT;
  if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
    if (format->cbSize < 22) return WAVERR_BADFORMAT;
    const auto* ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format);
    if (!(ext->SubFormat == KSDATAFORMAT_SUBTYPE_PCM)) return WAVERR_BADFORMAT;
  }
  if (format->nChannels == 0 || format->wBitsPerSample == 0 || format->wBitsPerSample % 8 ||
      format->nBlockAlign != format->nChannels * format->wBitsPerSample / 8)
    return WAVERR_BADFORMAT;
  const std::vector<Endpoint> list = Endpoints(capture);
  if (id >= list.size()) return MMSYSERR_BADDEVICEID;

  auto h = std::make_unique<WaveHandle>();
  h->capture = capture;
  if (!h->pin.Open(list[id].path)) return GetLastError() == ERROR_BUSY ? MMSYSERR_ALLOCATED : MMSYSERR_NODRIVER;
  KSDATARANGE_AUDIO range{};
  range.DataRange.FormatSize = sizeof(range);
  range.DataRange.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
  range.DataRange.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  range.DataRange.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
  range.MaximumChannels = format->nChannels;
  // The pins answer 32-bit containers for 24 to 32 bits.
  range.MinimumBitsPerSample = format->wBitsPerSample == 32 ? 24 : format->wBitsPerSample;
  range.MaximumBitsPerSample = format->wBitsPerSample;
  range.MinimumSampleFrequency = range.MaximumSampleFrequency = format->nSamplesPerSec;
  if (!h->pin.Create(0, range)) return WAVERR_BADFORMAT;
  // The pin's format must be the program's (its container and channels).
  const std::vector<uint8_t>& made = h->pin.Format();
  if (made.size() < sizeof(KSDATAFORMAT) + sizeof(WAVEFORMATEX)) return WAVERR_BADFORMAT;
  WAVEFORMATEX pinFormat;
  std::memcpy(&pinFormat, made.data() + sizeof(KSDATAFORMAT), sizeof(pinFormat));
  if (pinFormat.nChannels != format->nChannels || pinFormat.wBitsPerSample != format->wBitsPerSample ||
      pinFormat.nSamplesPerSec != format->nSamplesPerSec)
    return WAVERR_BADFORMAT;
  if (query) return MMSYSERR_NOERROR;

  KSALLOCATOR_FRAMING framing{};
  h->periodBytes = h->pin.Framing(&framing) && framing.FrameSize ? framing.FrameSize : 512u * format->nBlockAlign;
  h->realTime = h->pin.MapBuffer(2 * h->periodBytes, 2);
  WaveHandle* raw = h.get();
  h->engine = std::make_unique<platform::ks::UserPinEngine>(
      h->pin, capture, h->periodBytes, [raw](uint8_t* data, uint32_t count) { raw->Bytes(data, count); });
  if (!h->pin.SetState(KSSTATE_PAUSE)) return MMSYSERR_ERROR;
  if (h->realTime && !h->engine->PrimeRT()) return MMSYSERR_ERROR;
  // Output plays from the start (silence until headers come); input runs
  // from waveInStart.
  if (!capture) {
    if (!h->pin.SetState(KSSTATE_RUN)) return MMSYSERR_ERROR;
    h->running = true;
  }
  h->callbackType = type;
  h->callback = callback;
  h->instance = instance;
  h->thread = std::thread([raw] { raw->Loop(); });
  {
    std::lock_guard<std::mutex> hold(gHandlesLock);
    gHandles.push_back(raw);
  }
  *out = h.release();
  raw->Notify(capture ? WIM_OPEN : WOM_OPEN, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT Prepare(void* handle, bool capture, LPWAVEHDR header, UINT size) {
  if (!Find(handle, capture)) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT Unprepare(void* handle, bool capture, LPWAVEHDR header, UINT size) {
  if (!Find(handle, capture)) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT Queue(void* handle, bool capture, LPWAVEHDR header, UINT size) {
  WaveHandle* h = Find(handle, capture);
  if (!h) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  // A part frame cannot be played or recorded.
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  header->dwBytesRecorded = 0;
  std::lock_guard<std::mutex> hold(h->lock);
  if (header->dwBufferLength == 0) {
    h->Finish(header);
    return MMSYSERR_NOERROR;
  }
  if (!capture && !h->realTime) {
    // The cyclic pin queues the bytes ahead of what plays.
    const bool ok = h->pin.Write(header->lpData, header->dwBufferLength);
    if (!ok) {
      header->dwFlags &= ~WHDR_INQUEUE;
      return MMSYSERR_ERROR;
    }
    h->Finish(header);
    return MMSYSERR_NOERROR;
  }
  h->queue.push_back(header);
  h->changed.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT Reset(void* handle, bool capture) {
  WaveHandle* h = Find(handle, capture);
  if (!h) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> hold(h->lock);
  if (capture && h->running) {
    h->pin.SetState(KSSTATE_PAUSE);
    h->running = false;
  }
  while (!h->queue.empty()) {
    WAVEHDR* header = h->queue.front();
    h->queue.pop_front();
    h->Finish(header);
  }
  h->offset = 0;
  return MMSYSERR_NOERROR;
}

MMRESULT Close(void* handle, bool capture) {
  WaveHandle* h = Find(handle, capture);
  if (!h) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> hold(h->lock);
    if (!h->queue.empty()) return WAVERR_STILLPLAYING;
  }
  {
    std::lock_guard<std::mutex> hold(gHandlesLock);
    gHandles.erase(std::find(gHandles.begin(), gHandles.end(), h));
  }
  h->StopThread();
  h->pin.SetState(KSSTATE_STOP);
  h->pin.Close();
  h->Notify(capture ? WIM_CLOSE : WOM_CLOSE, 0);
  delete h;
  return MMSYSERR_NOERROR;
}

}  // namespace

namespace platform::winmm {

bool WaveWaitServed(HANDLE handle, uint64_t periods, DWORD milliseconds) {
  WaveHandle* h = Find(handle, false);
  if (!h) h = Find(handle, true);
  if (!h) return false;
  std::unique_lock<std::mutex> hold(h->progressLock);
  return h->progress.wait_for(hold, std::chrono::milliseconds(milliseconds),
                              [h, periods] { return h->Served() >= periods; });
}

bool WaveWaitCaughtUp(HANDLE handle, DWORD milliseconds) {
  WaveHandle* h = Find(handle, false);
  if (!h) h = Find(handle, true);
  if (!h) return false;
  if (!h->realTime || !h->engine) return true;
  // The register moves in the kernel, not always with an event of its own:
  // it is read again at least every millisecond.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock<std::mutex> hold(h->progressLock);
  while (!h->engine->CaughtUp()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    h->progress.wait_for(hold, std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace platform::winmm

UINT waveOutGetNumDevs() { return static_cast<UINT>(Endpoints(false).size()); }
UINT waveInGetNumDevs() { return static_cast<UINT>(Endpoints(true).size()); }
MMRESULT waveOutGetDevCapsW(UINT_PTR id, LPWAVEOUTCAPSW caps, UINT size) { return FillCaps(false, id, caps, size); }
MMRESULT waveInGetDevCapsW(UINT_PTR id, LPWAVEINCAPSW caps, UINT size) { return FillCaps(true, id, caps, size); }

MMRESULT waveOutOpen(LPHWAVEOUT handle, UINT id, LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags) {
  return Open(false, reinterpret_cast<void**>(handle), id, format, callback, instance, flags);
}
MMRESULT waveOutPrepareHeader(HWAVEOUT h, LPWAVEHDR header, UINT size) { return Prepare(h, false, header, size); }
MMRESULT waveOutUnprepareHeader(HWAVEOUT h, LPWAVEHDR header, UINT size) { return Unprepare(h, false, header, size); }
MMRESULT waveOutWrite(HWAVEOUT h, LPWAVEHDR header, UINT size) { return Queue(h, false, header, size); }
MMRESULT waveOutReset(HWAVEOUT h) { return Reset(h, false); }
MMRESULT waveOutClose(HWAVEOUT h) { return Close(h, false); }

MMRESULT waveInOpen(LPHWAVEIN handle, UINT id, LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD_PTR instance,
                    DWORD flags) {
  return Open(true, reinterpret_cast<void**>(handle), id, format, callback, instance, flags);
}
MMRESULT waveInPrepareHeader(HWAVEIN h, LPWAVEHDR header, UINT size) { return Prepare(h, true, header, size); }
MMRESULT waveInUnprepareHeader(HWAVEIN h, LPWAVEHDR header, UINT size) { return Unprepare(h, true, header, size); }
MMRESULT waveInAddBuffer(HWAVEIN h, LPWAVEHDR header, UINT size) { return Queue(h, true, header, size); }
MMRESULT waveInStart(HWAVEIN handle) {
  WaveHandle* h = Find(handle, true);
  if (!h) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> hold(h->lock);
  if (!h->running) {
    if (!h->pin.SetState(KSSTATE_RUN)) return MMSYSERR_ERROR;
    h->running = true;
  }
  return MMSYSERR_NOERROR;
}
MMRESULT waveInStop(HWAVEIN handle) {
  WaveHandle* h = Find(handle, true);
  if (!h) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> hold(h->lock);
  if (h->running) {
    h->pin.SetState(KSSTATE_PAUSE);
    h->running = false;
  }
  // The header being filled is handed back with what it holds.
  if (!h->queue.empty() && h->offset) {
    WAVEHDR* header = h->queue.front();
    h->queue.pop_front();
    header->dwBytesRecorded = h->offset;
    h->offset = 0;
    h->Finish(header);
  }
  return MMSYSERR_NOERROR;
}
MMRESULT waveInReset(HWAVEIN h) { return Reset(h, true); }
MMRESULT waveInClose(HWAVEIN h) { return Close(h, true); }
