#include "drivers/midi/port/PortCollection.h"

SelectPortCollection::SelectPortCollection(MidiDeviceLink* link, const UsbMidiDeviceInfo& info, const WCHAR* prefix)
    : PortCollection(link, 0), fInfo(info) {
  fPrefix.Set(prefix);
  fDefaultPort = info.kind == 4 ? 99 : 0;
  fInputPort = fDefaultPort;
  fOutput.SetPortFraming(true);
}

bool SelectPortCollection::HasCapture(ULONG port) {
  if (fInfo.kind == 4 && port == 99) return true;
  return port <= fInfo.second && port <= fInfo.third;
}

void SelectPortCollection::MakeNames(ULONG port, MidiTextBuffer* subdevice, MidiTextBuffer* friendly) {
  friendly->Clear();
  if (fInfo.kind == 6 || fInfo.kind == 7) {
    friendly->Append(fPrefix.text);
    friendly->Append(port == 1 ? u": Port A" : u": Port B");
  } else if (port == 0) {
    friendly->Append(fPrefix.text);
    friendly->Append(u": Sync In - Out All");
  } else if (port == 99) {
    friendly->Append(fPrefix.text);
    friendly->Append(u": SYNC/ADAT");
  } else {
    friendly->Append(u"Port ");
    friendly->AppendNumber(port);
    friendly->Append(u" on ");
    friendly->Append(fPrefix.text);
  }
  subdevice->Set(fPrefix.text);
  subdevice->AppendNumber(fInfo.index, true);
  subdevice->Append(u"Port");
  subdevice->AppendNumber(port);
  subdevice->Replace(u' ', u'_');
}

void SelectPortCollection::OnOpen() {
  static const UCHAR kAll[2] = {0xF5, 0x00};
  WriteDevice(kAll, 2);
}

ULONG SelectPortCollection::QueueOutput(MidiStream* stream, ULONG port, const UCHAR* bytes, ULONG count) {
  // The selector goes with the bytes and is written where they reach the
  // wire (see MidiByteQueue), never inside another stream's message.
  return fOutput.Append(stream, bytes, count, static_cast<UCHAR>(port));
}

bool SelectPortCollection::Pump() {
  if (fReady == 0) return true;
  UCHAR bytes[12];
  const ULONG n = fOutput.Peek(bytes, sizeof(bytes));
  if (n) {
    const ULONG taken = WriteDevice(bytes, n);
    fOutput.Remove(taken);
    if (taken == 0) InterlockedExchange(&fReady, 0);
  }
  return !fOutput.IsEmpty();
}

void SelectPortCollection::ParseInput(const UCHAR* bytes, ULONG count) {
  for (ULONG i = 0; i < count; ++i) {
    const UCHAR b = bytes[i];
    if (fSelecting) {
      fSelecting = false;
      if (b == 0)
        fInputPort = fDefaultPort;
      else if (b <= 99)
        fInputPort = b;
      continue;
    }
    if (b == 0xF5) {
      fSelecting = true;
      continue;
    }
    if (b == 0xF0) {
      fCapturing = true;
      fHeader[0] = b;
      fHeaderCount = 1;
      continue;
    }
    if (fCapturing) {
      fHeader[fHeaderCount++] = b;
      if (fHeaderCount == 5) {
        if (fHeader[1] == 0x00 && fHeader[2] == 0x00 && fHeader[3] == 0x33 && (fHeader[4] == 2 || fHeader[4] == 7))
          fInputPort = fDefaultPort;
        Deliver(fInputPort, fHeader, 5);
        fCapturing = false;
      }
      continue;
    }
    RouteInputByte(b, fInputPort);
  }
}

void SelectPortCollection::RouteInputByte(UCHAR b, UCHAR port) {
  if (b == 0xF2) fDiversion[port] = 3;
  if (b >= 0xF8) fDiversion[port] = 1;
  if (fDiversion[port]) {
    --fDiversion[port];
    Deliver(0, &b, 1);
  } else {
    Deliver(port, &b, 1);
  }
}

void SelectPortCollection::Reset() {
  fOutput.Clear();
  InterlockedExchange(&fReady, 1);
}

void SelectPortCollection::ReleaseSource(MidiStream* stream) { fOutput.Release(stream); }
