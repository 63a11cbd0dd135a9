#include "midiconsole/model/KnobAV.h"

#include <cstring>

#include "midiconsole/model/KnobListAV.h"
#include "midiconsole/model/MIDIMediatorAV.h"

namespace {

constexpr uint8_t kHeader[] = {0xF0, 0x00, 0x00, 0x33, 0x07, 0x17};

}  // namespace

KnobAV::KnobAV(MIDIMediatorAV* engine, KnobListAV* list, uint8_t knob) : fEngine(engine), fList(list), fKnob(knob) {
  fEngine->AddReference();
  std::memcpy(fBuffer, kHeader, sizeof kHeader);
  fBuffer[6] = knob;
}

KnobAV::~KnobAV() { fEngine->Release(); }

bool KnobAV::Take(const uint8_t* bytes, size_t length) {
  const bool changed = length != fLength || std::memcmp(fBuffer, bytes, length) != 0;
  std::memcpy(fBuffer, bytes, length);
  fLength = static_cast<uint8_t>(length);
  return changed;
}

void KnobAV::Put(size_t position, uint8_t value) {
  fBuffer[position] = value;
  fList->TellKnobChanged(this);
}

void KnobAV::GetShortMessage(uint8_t out[3]) {
  out[0] = fBuffer[13] >> 4;
  out[1] = static_cast<uint8_t>(fBuffer[14] << 4 | (fBuffer[13] & 0x0F));
  out[2] = fBuffer[15];
}

void KnobAV::SetShortMessage(uint8_t cable, uint8_t status, uint8_t data) {
  fBuffer[12] = 0;
  fBuffer[13] = static_cast<uint8_t>((cable & 7) << 4 | (status & 0x0F));
  fBuffer[14] = status >> 4;
  fBuffer[15] = data;
  fBuffer[16] = 0xF7;
  fLength = 17;
  fList->TellKnobChanged(this);
}

void KnobAV::GetSysExMessage(uint8_t* out) {
  const uint8_t count = fBuffer[14] <= kMaxSysExBytes ? fBuffer[14] : kMaxSysExBytes;
  out[0] = count;
  out[1] = fBuffer[15];
  std::memcpy(out + 2, fBuffer + 16, count);
}

bool KnobAV::SetSysExMessage(uint8_t count, uint8_t cable, const uint8_t* bytes) {
  // A message longer than the knob holds would run past its buffer.
  if (count > kMaxSysExBytes || (count > 0 && !bytes)) return false;
  fBuffer[12] = 1;
  fBuffer[13] = 0;
  fBuffer[8] = count > 0 ? bytes[0] : 0;
  fBuffer[14] = count;
  fBuffer[15] = cable;
  std::memcpy(fBuffer + 16, bytes, count);
  fBuffer[16 + count] = 0xF7;
  fLength = static_cast<uint8_t>(count + 17);
  fList->TellKnobChanged(this);
  return true;
}

void KnobAV::SendKnob() {
  if (fLength > 0) fEngine->SendSysEx(fBuffer, fLength);
}
