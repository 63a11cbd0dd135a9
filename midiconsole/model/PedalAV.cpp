#include "midiconsole/model/PedalAV.h"

#include <cstring>

#include "midiconsole/model/MIDIMediatorAV.h"
#include "midiconsole/model/PedalListAV.h"

namespace {

constexpr uint8_t kShortDefaults[] = {0x40, 0x40, 0x00, 0x00, 0x00, 0x00, 0x08, 0x3C, 0xF7};
constexpr uint8_t kClickDefaults[] = {0x0A, 0x0A, 0x00, 0x08, 0x3C, 0x40, 0xF7};

}  // namespace

PedalAV::PedalAV(MIDIMediatorAV* engine, PedalListAV* list, uint8_t key) : fEngine(engine), fList(list), fKey(key) {
  fEngine->AddReference();
  // Until the interface's own table arrives, the curve still names its
  // pedal (bit 0 for pedal B).
  fCurve.SetByte(6, static_cast<uint8_t>(key >> 4 & 1));
  const uint8_t head[] = {0xF0, 0x00, 0x00, 0x33, 0x07, 0x15};
  std::memcpy(fBuffer, head, sizeof head);
  fBuffer[6] = static_cast<uint8_t>(key & 0x10);
}

PedalAV::~PedalAV() { fEngine->Release(); }

void PedalAV::Changed() { fList->Tell(&PedalListProvider::Listener::PedalChanged, this); }

bool PedalAV::Take(const uint8_t* bytes, size_t length) {
  const bool changed = length != fLength || std::memcmp(fBuffer, bytes, length) != 0;
  std::memcpy(fBuffer, bytes, length);
  fLength = static_cast<uint8_t>(length);
  return changed;
}

void PedalAV::SetPolarity(uint8_t polarity) {
  fBuffer[6] = static_cast<uint8_t>(polarity == 2 ? fBuffer[6] | 0x20 : fBuffer[6] & ~0x20);
}

int PedalAV::GetPedalMode() {
  const uint8_t b = fBuffer[6];
  if (b & 0x04) return 5;
  switch (b & 0x07) {
    case 1:
      return 1;
    case 2:
      return fKey & 0x10 ? 3 : 2;
    case 3:
      return 4;
    default:
      return 0;
  }
}

void PedalAV::SetPedalMode(int mode) {
  fBuffer[6] &= 0xF8;
  if (mode != fLastMode && fLastMode == 2) {
    std::memcpy(fBuffer + 8, kShortDefaults, sizeof kShortDefaults);
    fLength = 17;
  }
  switch (mode) {
    case 0:
      break;
    case 1:
      fBuffer[6] |= 1;
      break;
    case 2:
      fBuffer[6] |= 2;
      if (fLastMode != 2) {
        std::memcpy(fBuffer + 8, kClickDefaults, sizeof kClickDefaults);
        fLength = 15;
      }
      break;
    case 3:
      fBuffer[6] |= 2;
      fBuffer[8] = 0xF7;
      fLength = 9;
      break;
    case 4:
      fBuffer[6] |= 3;
      if (fLastMode != 4) {
        fBuffer[8] = 0x40;
        fBuffer[9] = 0x40;
        fBuffer[12] = 1;
        fBuffer[13] = fBuffer[14] = fBuffer[15] = 0;
      }
      break;
    default:
      fBuffer[6] |= 4;
      break;
  }
  fLastMode = static_cast<uint8_t>(mode);
  Changed();
}

void PedalAV::GetClickSettings(uint8_t out[6]) {
  out[0] = fBuffer[8];
  out[1] = fBuffer[9];
  out[2] = fBuffer[10] >> 4;
  out[3] = static_cast<uint8_t>(fBuffer[11] << 4 | (fBuffer[10] & 0x0F));
  out[4] = fBuffer[12];
  out[5] = fBuffer[13];
}

void PedalAV::SetClickSettings(const uint8_t in[6]) {
  fBuffer[8] = in[0];
  fBuffer[9] = in[1];
  fBuffer[10] = static_cast<uint8_t>((in[2] & 7) << 4 | (in[3] & 0x0F));
  fBuffer[11] = in[3] >> 4;
  fBuffer[12] = in[4];
  fBuffer[13] = in[5];
  fBuffer[14] = 0xF7;
  fLength = 15;
  Changed();
}

void PedalAV::SendPedal() {
  if (fLength > 0) fEngine->SendSysEx(fBuffer, fLength);
}

void PedalAV::GetValueBytes(uint8_t out[5]) { std::memcpy(out, fBuffer + 8, 5); }

void PedalAV::SetValueBytes(const uint8_t in[3]) {
  std::memcpy(fBuffer + 8, in, 3);
  fBuffer[11] = 0;
  Changed();
}

void PedalAV::GetShortMessage(uint8_t out[3]) {
  if (fBuffer[12] != 0) {
    const uint8_t defaults[3] = {0x00, 0x80, 0x40};
    SetShortMessage(defaults);
    std::memcpy(out, defaults, 3);
    return;
  }
  out[0] = fBuffer[13] >> 4;
  out[1] = static_cast<uint8_t>(fBuffer[14] << 4 | (fBuffer[13] & 0x0F));
  out[2] = fBuffer[15];
}

void PedalAV::SetShortMessage(const uint8_t in[3]) {
  fBuffer[12] = 0;
  fBuffer[13] = static_cast<uint8_t>((in[0] & 7) << 4 | (in[1] & 0x0F));
  fBuffer[14] = in[1] >> 4;
  fBuffer[15] = in[2];
  fBuffer[16] = 0xF7;
  fLength = 17;
  Changed();
}

void PedalAV::GetSysExMessage(uint8_t out[30]) {
  if (fBuffer[12] != 1) {
    const uint8_t zeros[30] = {};
    SetSysExMessage(zeros);
    std::memset(out, 0, 30);
    return;
  }
  // The interface's count may claim more than the record holds.
  const uint8_t n = fBuffer[14] <= kMaxSysExBytes ? fBuffer[14] : kMaxSysExBytes;
  out[0] = n;
  out[1] = fBuffer[15];
  std::memcpy(out + 2, fBuffer + 16, n);
}

void PedalAV::SetSysExMessage(const uint8_t* in) {
  const uint8_t n = in[0];
  if (n > kMaxSysExBytes) return;
  fBuffer[12] = 1;
  fBuffer[13] = 0;
  fBuffer[8] = fBuffer[9] = in[2];
  fBuffer[14] = n;
  fBuffer[15] = in[1];
  std::memcpy(fBuffer + 16, in + 2, n);
  fBuffer[16 + n] = 0xF7;
  fLength = static_cast<uint8_t>(17 + n);
  Changed();
}

void PedalAV::GetCurve(uint8_t out[128]) { std::memcpy(out, fCurve.Bytes() + 8, 128); }

void PedalAV::SetCurve(const uint8_t in[128]) {
  for (size_t k = 0; k < 128; ++k) fCurve.SetByte(8 + k, in[k] & 0x7F);
  fEngine->SendMsg(fCurve);
  fList->Tell(&PedalListProvider::Listener::PedalCurveChanged, this);
}
