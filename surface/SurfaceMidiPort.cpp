#include "surface/SurfaceMidiPort.h"

#include "platform/win32/clock.h"

SurfaceMidiPort::SurfaceMidiPort(const SurfaceEntry& entry)
    : fMidiIn(entry.fMidiIn), fMidiOut(entry.fMidiOut), fType(entry.fType), fGroupID(entry.fGroupID),
      fGroupPos(entry.fGroupPos) {
  InitializeCriticalSection(&fLock);
}

SurfaceMidiPort::~SurfaceMidiPort() {
  Close();
  FreeFinished(true);
  DeleteCriticalSection(&fLock);
}

void SurfaceMidiPort::Open() {
  EnterCriticalSection(&fLock);
  if (!fOpen) {
    HMIDIIN in = nullptr;
    if (midiInOpen(&in, fMidiIn, reinterpret_cast<DWORD_PTR>(&SurfaceMidiPort::InputProc),
                   reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) == MMSYSERR_NOERROR) {
      fIn = in;
      HMIDIOUT out = nullptr;
      if (midiOutOpen(&out, fMidiOut, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        LeaveCriticalSection(&fLock);
        Close();
        return;
      }
      fOut = out;
      fOpen = true;
      midiInStart(fIn);
      LeaveCriticalSection(&fLock);
      Reset();
      return;
    }
  }
  LeaveCriticalSection(&fLock);
}

void SurfaceMidiPort::Close() {
  Reset();
  EnterCriticalSection(&fLock);
  fOpen = false;
  HMIDIIN in = fIn;
  HMIDIOUT out = fOut;
  fIn = nullptr;
  fOut = nullptr;
  LeaveCriticalSection(&fLock);
  // The input is closed outside the lock: closing waits for a callback in
  // progress, and that callback waits for the lock.
  if (in) {
    midiInReset(in);
    midiInClose(in);
  }
  if (out) {
    midiOutReset(out);
    FreeFinished(true);
    midiOutClose(out);
  }
}

void SurfaceMidiPort::Reset() {
  EnterCriticalSection(&fLock);
  if (fOut) midiOutReset(fOut);
  fQueue.clear();
  LeaveCriticalSection(&fLock);
}

void SurfaceMidiPort::FreeFinished(bool all) {
  for (auto it = fSending.begin(); it != fSending.end();) {
    Buffer* buffer = *it;
    if (all || (buffer->fHeader.dwFlags & MHDR_DONE)) {
      if (fOut) midiOutUnprepareHeader(fOut, &buffer->fHeader, sizeof(MIDIHDR));
      delete buffer;
      it = fSending.erase(it);
    } else {
      ++it;
    }
  }
}

void SurfaceMidiPort::Send(const uint8_t* bytes, size_t length) {
  if (!fOpen || !fOut || !bytes || length == 0) return;
  FreeFinished(false);
  auto* buffer = new Buffer;
  buffer->fBytes.assign(bytes, bytes + length);
  buffer->fHeader = MIDIHDR{};
  buffer->fHeader.lpData = reinterpret_cast<LPSTR>(buffer->fBytes.data());
  buffer->fHeader.dwBufferLength = static_cast<DWORD>(length);
  buffer->fHeader.dwBytesRecorded = static_cast<DWORD>(length);
  buffer->fHeader.dwUser = reinterpret_cast<DWORD_PTR>(this);
  if (midiOutPrepareHeader(fOut, &buffer->fHeader, sizeof(MIDIHDR)) != MMSYSERR_NOERROR) {
    delete buffer;
    return;
  }
  if (midiOutLongMsg(fOut, &buffer->fHeader, sizeof(MIDIHDR)) != MMSYSERR_NOERROR)
    buffer->fHeader.dwFlags |= MHDR_DONE;  // never queued: nothing will finish it
  fSending.push_back(buffer);
  FreeFinished(false);
}

bool SurfaceMidiPort::PopMessage(uint32_t* message) {
  bool found = false;
  EnterCriticalSection(&fLock);
  if (fOpen && !fQueue.empty()) {
    *message = fQueue.front();
    fQueue.pop_front();
    found = true;
  }
  LeaveCriticalSection(&fLock);
  return found;
}

void SurfaceMidiPort::Pause() { Sleep(250); }

void CALLBACK SurfaceMidiPort::InputProc(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  if (message != MIM_DATA || !instance) return;
  try {
    reinterpret_cast<SurfaceMidiPort*>(instance)->Received(static_cast<uint32_t>(param1));
  } catch (...) {
  }
}

void SurfaceMidiPort::Received(uint32_t message) {
  EnterCriticalSection(&fLock);
  if (fOpen) {
    if ((message & 0xFF) == 0) message |= fLastStatus;
    else fLastStatus = static_cast<uint8_t>(message & 0xFF);
    fQueue.push_back(message);
  }
  LeaveCriticalSection(&fLock);
}
