#include "midiconsole/model/MidiPort.h"

#include <chrono>
#include <thread>

#include <cstdio>
#include <cstring>

#include "midiconsole/console/BrennafordError.h"

MidiPort::MidiPort(const InterfaceLocation& location)
    : fInputDevice(location.inputDevice),
      fOutputDevice(location.outputDevice),
      fBuffers(new InputBuffer[kInputBufferCount]) {
  uint32_t inputs = 8, outputs = 8;
  if (location.modelId == kModelMicroFerrow) {
    inputs = 4;
    outputs = 6;
  } else if (location.modelId == kModelDigitalChronvale) {
    inputs = outputs = 2;
  }
  fDescription = InterfaceModelInfo{location.modelId, inputs, outputs, location.modelId};
  for (size_t i = 0; i < kInputBufferCount; ++i) {
    std::memset(&fBuffers[i].header, 0, sizeof(MIDIHDR));
    fBuffers[i].header.lpData = reinterpret_cast<LPSTR>(fBuffers[i].data);
    fBuffers[i].header.dwBufferLength = kInputBufferSize;
  }
}

MidiPort::~MidiPort() {
  std::printf("Deleting MidiPort.\n");
  if (IsOpen()) Close();
}

bool MidiPort::IsOpen() const {
  Orvanta::Mutex::WithLock hold(fLock);
  return !fClosed;
}

void MidiPort::SetCableCounts(uint32_t inputs, uint32_t outputs) {
  fDescription.inputCables = inputs;
  fDescription.outputCables = outputs;
}

void MidiPort::Open() {
  Orvanta::Mutex::WithLock hold(fLock);
  if (!fClosed) return;
  if (midiOutOpen(&fOut, fOutputDevice, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
    fOut = nullptr;
    throw BRENNAFORD_ERROR(6);
  }
  if (midiInOpen(&fIn, fInputDevice, reinterpret_cast<DWORD_PTR>(&MidiPort::MidiInProc),
                 reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
    fIn = nullptr;
    // A closed port holds no handle: the output would otherwise stay open
    // with nothing left to close it.
    midiOutClose(fOut);
    fOut = nullptr;
    throw BRENNAFORD_ERROR(6);
  }
  if (midiInStart(fIn) != MMSYSERR_NOERROR) {
    std::printf("Failed to start input.\n");
  } else {
    for (size_t i = 0; i < kInputBufferCount; ++i) RequeueBuffer(&fBuffers[i].header);
  }
  fClosed = false;
  SetInterval(0.01);
  Start(false);
}

void MidiPort::Close() {
  std::printf("Closing MidiPort.");
  HMIDIIN in = nullptr;
  {
    Orvanta::Mutex::WithLock hold(fLock);
    Stop();
    if (fOut) {
      // What was already sent is delivered first, within a bound: a
      // model's last message (the SMPTE engine's clearing write) goes out
      // right before the port closes. The reset then gives back whatever
      // the device has not taken by then.
      const auto until = std::chrono::steady_clock::now() + kCloseDeliveryBound;
      for (ReleaseSent(); !fSending.empty() && std::chrono::steady_clock::now() < until; ReleaseSent())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      midiOutReset(fOut);
      ReleaseSent();
      midiOutClose(fOut);
      fOut = nullptr;
    }
    fClosed = true;
    in = fIn;
    fSysExQueue.clear();
    fShortQueue.clear();
  }
  // The input is reset and closed outside the lock: a callback in flight
  // may be waiting for it, and midiInClose waits for that callback. With the
  // closed flag set, the buffers the reset gives back are not queued.
  if (in) {
    midiInReset(in);
    for (size_t i = 0; i < kInputBufferCount; ++i) midiInUnprepareHeader(in, &fBuffers[i].header, sizeof(MIDIHDR));
    midiInClose(in);
  }
  Orvanta::Mutex::WithLock hold(fLock);
  fIn = nullptr;
}

void MidiPort::RequeueBuffer(MIDIHDR* header) {
  if (!fIn) return;
  midiInUnprepareHeader(fIn, header, sizeof(MIDIHDR));
  header->dwUser = reinterpret_cast<DWORD_PTR>(this);
  header->dwBytesRecorded = 0;
  header->dwFlags = 0;
  if (midiInPrepareHeader(fIn, header, sizeof(MIDIHDR)) != MMSYSERR_NOERROR) std::printf("Failed to prepare header.\n");
  if (midiInAddBuffer(fIn, header, sizeof(MIDIHDR)) != MMSYSERR_NOERROR) {
    midiInUnprepareHeader(fIn, header, sizeof(MIDIHDR));
    std::printf("Failed to add buffer.\n");
  }
}

void CALLBACK MidiPort::MidiInProc(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  if (auto* port = reinterpret_cast<MidiPort*>(instance)) port->OnMidiIn(message, param1);
}

void MidiPort::OnMidiIn(UINT message, DWORD_PTR param1) {
  if (message == MIM_DATA || message == MIM_MOREDATA) {
    Orvanta::Mutex::WithLock hold(fLock);
    fShortQueue.push_back(static_cast<DWORD>(param1));
  } else if (message == MIM_LONGDATA) {
    Orvanta::Mutex::WithLock hold(fLock);
    if (!fClosed) fSysExQueue.push_back(reinterpret_cast<MIDIHDR*>(param1));
  }
}

void MidiPort::OnTimer() {
  DrainShortMessages();
  DrainSysEx();
  ReleaseSent();
}

void MidiPort::DrainSysEx() {
  for (;;) {
    MIDIHDR* header = nullptr;
    {
      Orvanta::Mutex::WithLock hold(fLock);
      if (fClosed || fSysExQueue.empty()) return;
      header = fSysExQueue.front();
      fSysExQueue.pop_front();
    }
    ReceiveSysEx(reinterpret_cast<const uint8_t*>(header->lpData), header->dwBytesRecorded);
    Orvanta::Mutex::WithLock hold(fLock);
    // The handler may have closed the port; the buffer then stays home.
    if (!fClosed) RequeueBuffer(header);
  }
}

void MidiPort::DrainShortMessages() {
  for (;;) {
    DWORD message = 0;
    {
      Orvanta::Mutex::WithLock hold(fLock);
      if (fClosed || fShortQueue.empty()) return;
      message = fShortQueue.front();
      fShortQueue.pop_front();
    }
    if ((message & 0xFF) != 0xF1) continue;  // only MTC quarter frames are used
    TakeQuarterFrame(static_cast<uint8_t>(message >> 8));
  }
}

void MidiPort::TakeQuarterFrame(uint8_t data) {
  if (data & 0x80) return;
  ++fPieceCount;
  const uint8_t piece = data >> 4, value = data & 0x0F;
  switch (piece) {
    case 0:
      fAssembling.frames = value;
      break;
    case 1:
      fAssembling.frames |= value << 4;
      break;
    case 2:
      fAssembling.seconds = value;
      break;
    case 3:
      fAssembling.seconds |= value << 4;
      break;
    case 4:
      fAssembling.minutes = value;
      break;
    case 5:
      fAssembling.minutes |= value << 4;
      break;
    case 6:
      fAssembling.hours = value;
      break;
    case 7:
      fAssembling.hours |= value << 4;
      if (fPieceCount >= 8) {
        fPieceCount = 0;
        fLastMtcTime = fAssembling;
        fAssembling = SYNCCOUNT{};
        if (IsOpen()) OnMtcTime();
      }
      break;
    default:
      break;
  }
}

void MidiPort::SendSysEx(const uint8_t* bytes, size_t length) {
  Orvanta::Mutex::WithLock hold(fLock);
  if (fClosed || !fOut || !bytes || length == 0) return;
  ReleaseSent();
  auto sent = std::make_unique<SentMessage>();
  sent->bytes.assign(bytes, bytes + length);
  std::memset(&sent->header, 0, sizeof(MIDIHDR));
  sent->header.lpData = reinterpret_cast<LPSTR>(sent->bytes.data());
  sent->header.dwBufferLength = sent->header.dwBytesRecorded = static_cast<DWORD>(length);
  sent->header.dwUser = reinterpret_cast<DWORD_PTR>(this);
  if (midiOutPrepareHeader(fOut, &sent->header, sizeof(MIDIHDR)) != MMSYSERR_NOERROR) return;
  // WINMM reads the copy until it is done with the header: it is kept until
  // then and freed by ReleaseSent.
  if (midiOutLongMsg(fOut, &sent->header, sizeof(MIDIHDR)) != MMSYSERR_NOERROR) {
    midiOutUnprepareHeader(fOut, &sent->header, sizeof(MIDIHDR));
    return;
  }
  fSending.push_back(std::move(sent));
  ReleaseSent();
}

void MidiPort::ReleaseSent() {
  Orvanta::Mutex::WithLock hold(fLock);
  for (auto it = fSending.begin(); it != fSending.end();) {
    // Still queued answers MIDIERR_STILLPLAYING: the copy stays.
    if (!fOut || midiOutUnprepareHeader(fOut, &(*it)->header, sizeof(MIDIHDR)) == MMSYSERR_NOERROR)
      it = fSending.erase(it);
    else
      ++it;
  }
}
