#include "hardware/surfaces/HuiSurface.h"

#include "platform/winmm/virtual_ports.h"

namespace hardware {

HuiSurface::HuiSurface(const std::string& portName) {
  fPorts = std::make_unique<platform::winmm::VirtualPortPair>(portName);
  fPorts->SetReceiver([this](const uint8_t* bytes, size_t length) {
    bool ping = false;
    {
      std::lock_guard<std::mutex> hold(fLock);
      const int before = fPings;
      fAssembler.Take(bytes, length, [this](const MidiAssembler::Message& m) { Complete(m); });
      ping = fPings != before;
    }
    if (ping) fPorts->Send({0x90, 0x00, 0x7F});  // the answer a HUI gives
  });
}

HuiSurface::~HuiSurface() { fPorts.reset(); }

bool HuiSurface::Lamp(uint8_t zone, uint8_t port) const {
  std::lock_guard<std::mutex> hold(fLock);
  return fLamps[zone & 31][port & 7];
}

uint8_t HuiSurface::Ring(int strip) const {
  std::lock_guard<std::mutex> hold(fLock);
  return fRings[strip & 7];
}

uint16_t HuiSurface::Fader(int strip) const {
  std::lock_guard<std::mutex> hold(fLock);
  return fFaders[strip & 7];
}

std::string HuiSurface::StripText(int strip) const {
  std::lock_guard<std::mutex> hold(fLock);
  return fStrips.substr(4 * (strip & 7), 4);
}

std::string HuiSurface::ModeText() const {
  std::lock_guard<std::mutex> hold(fLock);
  return fStrips.substr(32, 4);
}

std::string HuiSurface::MainDisplay() const {
  std::lock_guard<std::mutex> hold(fLock);
  return fMain;
}

int HuiSurface::Pings() const {
  std::lock_guard<std::mutex> hold(fLock);
  return fPings;
}

std::vector<std::vector<uint8_t>> HuiSurface::Received() const {
  std::lock_guard<std::mutex> hold(fLock);
  return fReceived;
}

void HuiSurface::ClearReceived() {
  std::lock_guard<std::mutex> hold(fLock);
  fReceived.clear();
}

bool HuiSurface::PortsOpen() const { return fPorts->InputOpen() && fPorts->OutputOpen(); }

void HuiSurface::Complete(const std::vector<uint8_t>& m) {
  fReceived.push_back(m);
  const uint8_t status = m[0];
  if (status == 0x90 && m.size() == 3 && m[1] == 0 && m[2] == 0) {
    ++fPings;
    return;
  }
  if (status == 0xF0) {
    // F0 00 00 66 05 00 <kind> ... F7
    if (m.size() < 9 || m[1] != 0 || m[2] != 0 || m[3] != 0x66 || m[4] != 0x05 || m[5] != 0) return;
    if (m[6] == 0x10 && m.size() == 13 && m[7] <= 8) {
      for (size_t k = 0; k < 4; ++k) fStrips[4 * m[7] + k] = static_cast<char>(m[8 + k]);
    } else if (m[6] == 0x12) {
      // Zones of ten characters, each after its number.
      for (size_t at = 7; at + 11 <= m.size() - 1; at += 11) {
        const uint8_t zone = m[at];
        if (zone > 7) break;
        for (size_t k = 0; k < 10; ++k) fMain[10 * zone + k] = static_cast<char>(m[at + 1 + k]);
      }
    }
    return;
  }
  if (status != 0xB0 || m.size() != 3) return;
  const uint8_t controller = m[1], value = m[2];
  if (controller >= 0x10 && controller < 0x18) {
    fRings[controller - 0x10] = value;
    return;
  }
  // Lamps (0C zone, 2C port) and faders (0i high, 2i low) come in pairs.
  if (controller == 0x0C || controller < 0x08) {
    fPendingController = controller;
    fPendingValue = value;
    return;
  }
  if (controller == 0x2C && fPendingController == 0x0C) {
    fLamps[fPendingValue & 31][value & 7] = (value & 0x40) != 0;
  } else if (controller >= 0x20 && controller < 0x28 && fPendingController == controller - 0x20) {
    fFaders[controller - 0x20] = static_cast<uint16_t>((fPendingValue << 2) | (value >> 5));
  }
  fPendingController = 0xFF;
}

void HuiSurface::MoveFader(int strip, uint16_t position) {
  const uint8_t s = static_cast<uint8_t>(strip & 7);
  SendRaw({0xB0, s, static_cast<uint8_t>((position >> 2) & 0x7F), 0xB0, static_cast<uint8_t>(0x20 + s),
           static_cast<uint8_t>((position & 3) << 5)});
}

void HuiSurface::Press(uint8_t zone, uint8_t port) {
  SendRaw({0xB0, 0x0F, static_cast<uint8_t>(zone & 0x7F), 0xB0, 0x2F, static_cast<uint8_t>(0x40 | (port & 7))});
}

void HuiSurface::Release(uint8_t zone, uint8_t port) {
  SendRaw({0xB0, 0x0F, static_cast<uint8_t>(zone & 0x7F), 0xB0, 0x2F, static_cast<uint8_t>(port & 7)});
}

void HuiSurface::Turn(int strip, int ticks, bool up) {
  SendRaw({0xB0, static_cast<uint8_t>(0x40 + (strip & 7)), static_cast<uint8_t>((ticks & 0x2F) | (up ? 0x40 : 0))});
}

void HuiSurface::SendRaw(const std::vector<uint8_t>& bytes) { fPorts->Send(bytes); }

}  // namespace hardware
