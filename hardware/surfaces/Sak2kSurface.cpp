#include "hardware/surfaces/Sak2kSurface.h"

#include "platform/winmm/virtual_ports.h"

namespace hardware {

Sak2kSurface::Sak2kSurface(const std::string& portName) {
  fPorts = std::make_unique<platform::winmm::VirtualPortPair>(portName);
  fPorts->SetReceiver([this](const uint8_t* bytes, size_t length) {
    std::lock_guard<std::mutex> hold(fLock);
    fAssembler.Take(bytes, length, [this](const MidiAssembler::Message& m) { Complete(m); });
  });
}

Sak2kSurface::~Sak2kSurface() { fPorts.reset(); }

bool Sak2kSurface::Lamp(uint8_t code, bool solo) const {
  std::lock_guard<std::mutex> hold(fLock);
  return (solo ? fSoloLamps : fLamps)[code & 0x7F];
}

uint8_t Sak2kSurface::Ring(int strip) const {
  std::lock_guard<std::mutex> hold(fLock);
  return fRings[strip & 7];
}

uint8_t Sak2kSurface::Fader(int index) const {
  std::lock_guard<std::mutex> hold(fLock);
  return index >= 0 && index < 9 ? fFaders[index] : 0;
}

std::string Sak2kSurface::Row(int row) const {
  std::lock_guard<std::mutex> hold(fLock);
  return row >= 0 && row < 3 ? fRows[row] : std::string();
}

int Sak2kSurface::Starts() const {
  std::lock_guard<std::mutex> hold(fLock);
  return fStartHalves / 2;
}

std::vector<std::vector<uint8_t>> Sak2kSurface::Received() const {
  std::lock_guard<std::mutex> hold(fLock);
  return fReceived;
}

void Sak2kSurface::ClearReceived() {
  std::lock_guard<std::mutex> hold(fLock);
  fReceived.clear();
}

bool Sak2kSurface::PortsOpen() const { return fPorts->InputOpen() && fPorts->OutputOpen(); }

void Sak2kSurface::Complete(const std::vector<uint8_t>& m) {
  fReceived.push_back(m);
  const uint8_t status = m[0];
  if (status == 0xF0) {
    // F0 00 01 36 2A <device> ...
    if (m.size() < 8 || m[1] != 0 || m[2] != 1 || m[3] != 0x36 || m[4] != 0x2A) return;
    if (m[5] == 0x7F) {
      ++fStartHalves;
    } else if (m[5] == 0 && m.size() == 91 && m[6] == 0x44 && m[7] == 0x70 && m[8] < 3) {
      fRows[m[8]].assign(m.begin() + 10, m.begin() + 90);
    }
    return;
  }
  if (status != 0xB0 || m.size() != 3) return;
  const uint8_t controller = m[1], value = m[2];
  if (controller == 0x01) {
    fLamps[value] = true;
  } else if (controller == 0x25) {
    fSoloLamps[value] = true;
  } else if (controller == 0x00) {
    fLamps[value] = false;
    fSoloLamps[value] = false;
  } else if (controller >= 0x17 && controller <= 0x1F) {
    fFaders[controller - 0x17] = value;
  } else if (controller >= 0x53 && controller <= 0x5A) {
    fRings[controller - 0x53] = value;
  }
}

void Sak2kSurface::MoveFader(int index, uint8_t value) {
  if (index < 0 || index > 8) return;
  SendRaw({0xB0, static_cast<uint8_t>(0x17 + index), static_cast<uint8_t>(value & 0x7F)});
}

void Sak2kSurface::Press(uint8_t button) { SendRaw({0xB0, 0x01, static_cast<uint8_t>(button & 0x7F)}); }
void Sak2kSurface::Release(uint8_t button) { SendRaw({0xB0, 0x00, static_cast<uint8_t>(button & 0x7F)}); }

void Sak2kSurface::Turn(int strip, uint8_t d) {
  SendRaw({0xB0, static_cast<uint8_t>(0x53 + (strip & 7)), static_cast<uint8_t>(d & 0x7F)});
}

void Sak2kSurface::SendRaw(const std::vector<uint8_t>& bytes) { fPorts->Send(bytes); }

}  // namespace hardware
