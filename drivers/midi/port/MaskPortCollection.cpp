#include <cstring>

#include "drivers/midi/port/PortCollection.h"

MaskPortCollection::MaskPortCollection(MidiDeviceLink* link, const UsbMidiDeviceInfo& info, const WCHAR* prefix)
    : PortCollection(link, 0), fInfo(info) {
  fPrefix.Set(prefix);
  fPortCount = info.third < kMaxPorts ? info.third : kMaxPorts;
}

bool MaskPortCollection::HasCapture(ULONG port) { return port <= fInfo.second && port <= fInfo.third; }

void MaskPortCollection::MakeNames(ULONG port, MidiTextBuffer* subdevice, MidiTextBuffer* friendly) {
  friendly->Set(fPrefix.text);
  friendly->Append(u": Port ");
  if (fInfo.mode & 1) {
    friendly->AppendNumber(port + 1);
  } else {
    const char16_t letter[2] = {static_cast<char16_t>(u'A' + port), 0};
    friendly->Append(letter);
  }
  subdevice->Set(fPrefix.text);
  subdevice->AppendNumber(fInfo.index, true);
  subdevice->Append(u"Port");
  subdevice->AppendNumber(port);
  subdevice->Replace(u' ', u'_');
}

ULONG MaskPortCollection::QueueOutput(MidiStream* stream, ULONG port, const UCHAR* bytes, ULONG count) {
  if (port >= fPortCount) return count;  // no such output: discarded
  return fOutput[port].Append(stream, bytes, count);
}

bool MaskPortCollection::Pump() {
  if (fReady != 0) {
    bool write = false;
    if (fPending == 0) {
      ULONG at = 0;
      bool data = false;
      for (int group = 0; group < 3; ++group) {
        const ULONG maskAt = at++;
        UCHAR mask = 0;
        for (ULONG i = 0; i < fPortCount; ++i) {
          if (fOutput[i].IsEmpty()) continue;
          fPacket[at++] = fOutput[i].Pop();
          mask = static_cast<UCHAR>(mask | (1u << i));
          data = true;
        }
        fPacket[maskAt] = mask;
      }
      fPending = at;
      write = data;
    } else {
      write = true;
    }
    ULONG taken = 0;
    if (write) taken = WriteDevice(fPacket, fPending);
    if (write && taken == 0) {
      InterlockedExchange(&fReady, 0);  // the packet waits for the next pump
    } else {
      std::memset(fPacket, 0, sizeof(fPacket));
      fPending = 0;
    }
  }
  for (ULONG i = 0; i < fPortCount; ++i)
    if (!fOutput[i].IsEmpty()) return true;
  return fPending != 0;
}

void MaskPortCollection::ParseInput(const UCHAR* bytes, ULONG count) {
  for (ULONG k = 0; k < count; ++k) {
    const UCHAR b = bytes[k];
    if (fState == 1) {
      if (b != 0) {
        fMask = b;
        fState = 2;
      }
      continue;
    }
    ULONG port = 0;
    while (port < fPortCount && !(fMask & (1u << port))) ++port;
    if (port == fPortCount) {
      fState = 1;
      continue;
    }
    fMask = static_cast<UCHAR>(fMask & ~(1u << port));
    Deliver(port, &b, 1);
    if (fMask == 0) fState = 1;
  }
}

ULONG MaskPortCollection::PendingOutputBytes() {
  ULONG n = fPending;
  for (ULONG i = 0; i < fPortCount; ++i) n += fOutput[i].Size();
  return n;
}

void MaskPortCollection::Reset() {
  fState = 1;
  fMask = 0;
  InterlockedExchange(&fReady, 1);
  for (ULONG i = 0; i < fPortCount; ++i) fOutput[i].Clear();
}

void MaskPortCollection::ReleaseSource(MidiStream* stream) {
  for (ULONG i = 0; i < fPortCount; ++i) fOutput[i].Release(stream);
}
