#include "midiconsole/model/PedalType2AV.h"

#include "midiconsole/model/MIDIMediatorAV.h"
#include "midiconsole/model/PedalListAV.h"

namespace {

constexpr size_t kDownCount = 19, kDownList = 21, kUpCount = 115, kUpList = 117;
constexpr uint8_t kStartMark = 0x10;

size_t CountAt(int list) { return list == 0 ? kDownCount : kUpCount; }
size_t ListAt(int list) { return list == 0 ? kDownList : kUpList; }

}  // namespace

PedalType2AV::PedalType2AV(MIDIMediatorAV* engine, PedalListAV* list) : fEngine(engine), fList(list) {
  fEngine->AddReference();
}

PedalType2AV::~PedalType2AV() { fEngine->Release(); }

PedalType2Msg& PedalType2AV::Msg() { return fEngine->CurrentRecord().fPedalType2; }

void PedalType2AV::Changed() { fList->Tell(&PedalListProvider::Listener::PedalChanged, this); }

int PedalType2AV::GetPolarity() { return Msg().Byte(9) & 1 ? 1 : 2; }

void PedalType2AV::SetPolarity(uint8_t polarity) {
  Msg().SetByte(9, polarity == 1 ? 1 : 0);
  Changed();
}

int PedalType2AV::GetPedalMode() {
  const uint8_t mode = Msg().Byte(8);
  return mode == 1 || mode == 2 ? mode : 0;
}

void PedalType2AV::SetPedalMode(int mode) { Msg().SetByte(8, static_cast<uint8_t>(mode & 0x7F)); }

void PedalType2AV::GetClickSettings(uint8_t out[6]) {
  PedalType2Msg& m = Msg();
  out[0] = m.Byte(13);
  out[1] = m.Byte(14);
  out[2] = 0;
  out[3] = static_cast<uint8_t>(m.Byte(15) << 4 | (m.Byte(16) & 0x0F));
  out[4] = m.Byte(17);
  out[5] = m.Byte(18);
}

void PedalType2AV::SetClickSettings(const uint8_t in[6]) {
  PedalType2Msg& m = Msg();
  m.SetByte(13, in[0]);
  m.SetByte(14, in[1]);
  m.SetByte(15, in[3] >> 4);
  m.SetByte(16, in[3] & 0x0F);
  m.SetByte(17, in[4]);
  m.SetByte(18, in[5]);
  Changed();
}

void PedalType2AV::SendPedal() { fEngine->SendMsg(Msg()); }

int PedalType2AV::GetPackedValue() { return Msg().Byte(10) << 16 | Msg().Byte(11) << 8 | Msg().Byte(12); }

void PedalType2AV::SetPackedValue(int value) {
  Msg().SetByte(10, static_cast<uint8_t>(value >> 16));
  Msg().SetByte(11, static_cast<uint8_t>(value >> 8));
  Msg().SetByte(12, static_cast<uint8_t>(value));
  Changed();
}

int PedalType2AV::GetBytesRemaining(int list) {
  const int count = Msg().Byte(CountAt(list));
  return count < kListBytes ? kListBytes - count : 0;
}

int PedalType2AV::GetMessageCount(int list) {
  PedalType2Msg& m = Msg();
  const size_t count = m.Byte(CountAt(list)) < kListBytes ? m.Byte(CountAt(list)) : kListBytes;
  if (count == 0) return 0;
  int messages = 1;
  for (size_t e = 1; e < 2 * count; ++e) messages += (m.Byte(ListAt(list) + e) & kStartMark) != 0;
  return messages;
}

bool PedalType2AV::AddMessage(int list, const uint8_t* bytes, uint8_t count) {
  if (GetBytesRemaining(list) < count) return false;
  PedalType2Msg& m = Msg();
  const size_t c = m.Byte(CountAt(list));
  const size_t at = ListAt(list);
  for (size_t i = 0; i < count; ++i) {
    m.SetByte(at + 2 * (c + i), bytes[i] >> 4);
    m.SetByte(at + 2 * (c + i) + 1, bytes[i] & 0x0F);
  }
  if (c != 0) m.SetByte(at + 2 * c, static_cast<uint8_t>(m.Byte(at + 2 * c) | kStartMark));
  m.SetByte(CountAt(list), static_cast<uint8_t>(c + count));
  Changed();
  return true;
}

int PedalType2AV::GetMessage(int list, int index, uint8_t* out) {
  PedalType2Msg& m = Msg();
  const size_t count = m.Byte(CountAt(list)) < kListBytes ? m.Byte(CountAt(list)) : kListBytes;
  const size_t at = ListAt(list);
  int message = -1, copied = 0;
  for (size_t e = 0; e < 2 * count; e += 2) {
    const uint8_t high = m.Byte(at + e);
    if (e == 0 || (high & kStartMark)) {
      if (message == index) break;
      ++message;
    }
    if (message == index) out[copied++] = static_cast<uint8_t>((high & 0x0F) << 4 | (m.Byte(at + e + 1) & 0x0F));
  }
  return message == index ? copied : 0;
}

void PedalType2AV::ClearMessages() {
  PedalType2Msg& m = Msg();
  for (size_t e = 0; e < 94; ++e) {
    m.SetByte(kDownList + e, 0);
    m.SetByte(kUpList + e, 0);
  }
  m.SetByte(kDownCount, 0);
  m.SetByte(kUpCount, 0);
  Changed();
}

bool PedalType2AV::AnyFieldChanged() {
  PedalType2Msg& m = Msg();
  auto changed = [&](size_t from, size_t to) {
    for (size_t p = from; p <= to; ++p)
      if (const Field* f = m.FieldAt(p); f && f->IsValid()) return true;
    return false;
  };
  return changed(8, 19) || changed(21, 115) || changed(117, 210);
}
