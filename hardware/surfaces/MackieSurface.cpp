#include "hardware/surfaces/MackieSurface.h"

#include "platform/winmm/virtual_ports.h"

namespace hardware {

MackieSurface::MackieSurface(const std::string& portName, bool extender)
    : fModel(extender ? 0x15 : 0x14), fDisplay(112, ' ') {
  fPorts = std::make_unique<platform::winmm::VirtualPortPair>(portName);
  fPorts->SetReceiver([this](const uint8_t* bytes, size_t length) { Take(bytes, length); });
}

MackieSurface::~MackieSurface() { fPorts.reset(); }

bool MackieSurface::Lamp(uint8_t note) const {
  std::lock_guard<std::mutex> hold(fLock);
  return fLamps[note & 0x7F];
}

uint8_t MackieSurface::Ring(int strip) const {
  std::lock_guard<std::mutex> hold(fLock);
  return fRings[strip & 15];
}

uint16_t MackieSurface::Fader(int index) const {
  std::lock_guard<std::mutex> hold(fLock);
  return fFaders[index & 15];
}

std::string MackieSurface::Display() const {
  std::lock_guard<std::mutex> hold(fLock);
  return fDisplay;
}

std::vector<std::vector<uint8_t>> MackieSurface::Received() const {
  std::lock_guard<std::mutex> hold(fLock);
  return fReceived;
}

void MackieSurface::ClearReceived() {
  std::lock_guard<std::mutex> hold(fLock);
  fReceived.clear();
}

bool MackieSurface::PortsOpen() const { return fPorts->InputOpen() && fPorts->OutputOpen(); }

// A byte stream: channel messages of three bytes (this protocol uses no
// others from the host) and system-exclusive data up to F7.
void MackieSurface::Take(const uint8_t* bytes, size_t length) {
  std::lock_guard<std::mutex> hold(fLock);
  for (size_t i = 0; i < length; ++i) {
    const uint8_t b = bytes[i];
    if (b >= 0xF8) continue;  // real-time bytes may come anywhere
    if (b & 0x80) {
      if (!fPartial.empty() && fPartial[0] == 0xF0 && b == 0xF7) {
        fPartial.push_back(b);
        Complete(fPartial);
        fPartial.clear();
        continue;
      }
      fPartial.assign(1, b);
      continue;
    }
    if (fPartial.empty()) continue;
    fPartial.push_back(b);
    const uint8_t status = fPartial[0];
    if (status != 0xF0 && fPartial.size() == ((status & 0xE0) == 0xC0 ? 2u : 3u)) {
      Complete(fPartial);
      fPartial.assign(1, status);  // running status
    }
  }
}

void MackieSurface::Complete(const std::vector<uint8_t>& m) {
  fReceived.push_back(m);
  const uint8_t status = m[0];
  if (status == 0x90 && m.size() == 3) {
    fLamps[m[1]] = m[2] != 0;
  } else if ((status & 0xF0) == 0xE0 && m.size() == 3) {
    fFaders[status & 0x0F] = static_cast<uint16_t>(m[1] | (m[2] << 7));
  } else if (status == 0xB0 && m.size() == 3 && m[1] >= 0x30 && m[1] < 0x40) {
    fRings[m[1] - 0x30] = m[2];
  } else if (status == 0xF0 && m.size() >= 8 && m[1] == 0 && m[2] == 0 && m[3] == 0x66 && m[4] == fModel &&
             m[5] == 0x12) {
    size_t at = m[6];
    for (size_t k = 7; k + 1 < m.size() && at < fDisplay.size(); ++k, ++at) fDisplay[at] = static_cast<char>(m[k]);
  }
}

void MackieSurface::MoveFader(int index, uint16_t position) {
  SendRaw({static_cast<uint8_t>(0xE0 | (index & 15)), static_cast<uint8_t>(position & 0x7F),
           static_cast<uint8_t>((position >> 7) & 0x7F)});
}

void MackieSurface::Press(uint8_t note) { SendRaw({0x90, static_cast<uint8_t>(note & 0x7F), 0x7F}); }
void MackieSurface::Release(uint8_t note) { SendRaw({0x90, static_cast<uint8_t>(note & 0x7F), 0x00}); }

void MackieSurface::Turn(int strip, int ticks, bool down) {
  SendRaw({0xB0, static_cast<uint8_t>(0x10 + (strip & 7)), static_cast<uint8_t>((ticks & 0x0F) | (down ? 0x40 : 0))});
}

void MackieSurface::SendRaw(const std::vector<uint8_t>& bytes) { fPorts->Send(bytes); }

}  // namespace hardware
