#include "hardware/effectsmixer/MixerLink.h"

#include <cstring>

namespace hardware {

namespace {

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t FloatBits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

float BitsFloat(uint32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

uint32_t Le32(const uint8_t* b) {
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

}  // namespace

void MixerLink::ResetParser() {
  fToken = 0;
  fStep = 0;
  fAddress = 0xFFFFFFFFu;
  fCount = 0;
  fValue = 0;
  fData.clear();
}

void MixerLink::Reset() {
  ResetParser();
  fState = 0;
  fPeerState = 0;
  fOut.clear();
}

bool MixerLink::Reject() {
  ResetParser();
  fState = 0;
  ++fRejected;
  return false;
}

bool MixerLink::Receive(const uint8_t* bytes, uint32_t length) {
  if (!bytes || length < 4 || length % 4 != 0 || length > kMaxPacket) return Reject();
  const uint8_t a = bytes[0];
  const uint8_t s = bytes[1];
  if (a > 2) return Reject();
  const uint8_t expected = static_cast<uint8_t>(fReceiveSequence + 1);
  fReceiveSequence = s;
  if (expected != s) {
    if (fState == 2) return Reject();
    if (fState == 1) return true;
  }
  if (a != 2 && (length != 4 || bytes[2] != 0 || bytes[3] != 0)) return Reject();
  if (fState == 2 && fPeerState == 2 && a == 1) return Reject();
  static constexpr uint8_t kNext[3][3] = {{1, 1, 0}, {1, 2, 2}, {0, 2, 2}};
  const uint32_t next = kNext[fState][a];
  if (next == 2 && fState == 1) fOut.clear();
  if (next == 0 && fState != 0) ResetParser();
  fState = next;
  fPeerState = a;
  if (fState == 2 && fPeerState == 2 && length > 2 && !Parse(bytes + 2, length - 2)) return Reject();
  return true;
}

bool MixerLink::Parse(const uint8_t* bytes, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t b = bytes[i];
    if (fToken == 0) {
      switch (b) {
        case 0x00:
          break;
        case 'a':
          if (fHandler) fHandler->All();
          break;
        case 'b':
        case 'B':
          if (fHandler) fHandler->BeginBatch(b == 'B');
          break;
        case 'e':
          if (fHandler) fHandler->EndBatch();
          break;
        case 'i':
        case 'f':
        case 'I':
        case 'F':
        case 'd':
        case '#':
          fToken = b;
          fStep = 0;
          fAddress = 0;
          fCount = 0;
          fData.clear();
          break;
        default:
          ResetParser();
          return false;
      }
      continue;
    }
    const uint32_t step = fStep++;
    switch (fToken) {
      case 'i':  // value, then address
        if (step == 0) {
          fValue = b;
        } else {
          fAddress |= uint32_t{b} << (8 * (step - 1));
          if (step == 4) {
            fToken = 0;
            if (fHandler) fHandler->Byte(fAddress, fValue);
          }
        }
        break;
      case 'f':  // address, then value
      case '#':  // address, then one byte
        fData.push_back(b);
        if (fToken == '#' && fData.size() == 5) {
          fToken = 0;
          if (fHandler) fHandler->Hash(Le32(fData.data()), fData[4]);
        } else if (fToken == 'f' && fData.size() == 8) {
          fToken = 0;
          if (fHandler) fHandler->Float(Le32(fData.data()), BitsFloat(Le32(fData.data() + 4)));
        }
        break;
      case 'I':
      case 'F':
        if (step == 0) {
          fCount = b;
        } else if (step <= 4) {
          fAddress |= uint32_t{b} << (8 * (step - 1));
          if (step == 4 && fCount == 0) fToken = 0;
        } else {
          fData.push_back(b);
          const uint32_t width = fToken == 'I' ? 1 : 4;
          if (fData.size() == fCount * width) {
            const uint8_t token = fToken;
            fToken = 0;
            for (uint32_t k = 0; k < fCount && fHandler; ++k) {
              const uint32_t address = (fAddress & 0xFFFFFF00u) | ((fAddress + k) & 0xFF);
              if (token == 'I') {
                fHandler->Byte(address, fData[k]);
              } else {
                fHandler->Float(address, BitsFloat(Le32(fData.data() + 4 * k)));
              }
            }
          }
        }
        break;
      case 'd':
        if (step == 0) {
          fCount = b;
          if (fCount == 0) {
            fToken = 0;
            if (fHandler) fHandler->Text(std::string());
          }
        } else {
          fData.push_back(b);
          if (fData.size() == fCount) {
            fToken = 0;
            if (fHandler) fHandler->Text(std::string(fData.begin(), fData.end()));
          }
        }
        break;
      default:
        ResetParser();
        return false;
    }
  }
  return true;
}

std::vector<uint8_t> MixerLink::BuildPacket() {
  std::vector<uint8_t> packet;
  packet.reserve(kMaxPacket);
  packet.push_back(static_cast<uint8_t>(fState));
  packet.push_back(fSendSequence++);
  if (fState == 2) {
    while (!fOut.empty() && packet.size() < 2 + kMaxPayload) {
      packet.push_back(fOut.front());
      fOut.pop_front();
    }
  }
  while (packet.size() < 4 || packet.size() % 4 != 0) packet.push_back(0);
  return packet;
}

void MixerLink::Queue(const uint8_t* bytes, uint32_t length) { fOut.insert(fOut.end(), bytes, bytes + length); }

bool MixerLink::QueueByte(uint32_t address, uint8_t value) {
  if (fState != 2) return false;
  std::vector<uint8_t> m = {'i', value};
  PutLe32(m, address);
  Queue(m.data(), static_cast<uint32_t>(m.size()));
  return true;
}

bool MixerLink::QueueFloat(uint32_t address, float value) {
  if (fState != 2) return false;
  std::vector<uint8_t> m = {'f'};
  PutLe32(m, address);
  PutLe32(m, FloatBits(value));
  Queue(m.data(), static_cast<uint32_t>(m.size()));
  return true;
}

bool MixerLink::QueueBytes(uint32_t address, const uint8_t* values, uint32_t count) {
  if (fState != 2 || count == 0 || count > 255 || (address & 0xFF) + count > 256) return false;
  std::vector<uint8_t> m = {'I', static_cast<uint8_t>(count)};
  PutLe32(m, address);
  m.insert(m.end(), values, values + count);
  Queue(m.data(), static_cast<uint32_t>(m.size()));
  return true;
}

bool MixerLink::QueueFloats(uint32_t address, const float* values, uint32_t count) {
  if (fState != 2 || count == 0 || count > 255 || (address & 0xFF) + count > 256) return false;
  std::vector<uint8_t> m = {'F', static_cast<uint8_t>(count)};
  PutLe32(m, address);
  for (uint32_t k = 0; k < count; ++k) PutLe32(m, FloatBits(values[k]));
  Queue(m.data(), static_cast<uint32_t>(m.size()));
  return true;
}

}  // namespace hardware
