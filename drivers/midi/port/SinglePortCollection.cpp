#include "drivers/midi/port/PortCollection.h"

SinglePortCollection::SinglePortCollection(MidiDeviceLink* link, const UsbMidiDeviceInfo& info, ULONG index)
    : PortCollection(link, index), fInfo(info) {
  fPrefix.Set(u"Brisklet");
}

void SinglePortCollection::MakeNames(ULONG, MidiTextBuffer* subdevice, MidiTextBuffer* friendly) {
  friendly->Set(fPrefix.text);
  friendly->Append(Index() == 0 ? u": Port A" : u": Port B");
  subdevice->Set(fPrefix.text);
  subdevice->AppendNumber(fInfo.index, true);
  subdevice->Append(u"Port");
  subdevice->AppendNumber(Index());
  subdevice->Replace(u' ', u'_');
}

ULONG SinglePortCollection::QueueOutput(MidiStream* stream, ULONG, const UCHAR* bytes, ULONG count) {
  return fOutput.Append(stream, bytes, count);
}

bool SinglePortCollection::Pump() {
  if (fReady == 0 || fOutput.IsEmpty()) return false;
  UCHAR bytes[3];
  const ULONG n = fOutput.Peek(bytes, sizeof(bytes));
  const ULONG taken = WriteDevice(bytes, n);
  fOutput.Remove(taken);
  if (taken == 0) InterlockedExchange(&fReady, 0);
  return !fOutput.IsEmpty();
}

void SinglePortCollection::Reset() {
  fOutput.Clear();
  InterlockedExchange(&fReady, 1);
}
