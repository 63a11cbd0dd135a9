// A simulated HUI on a pair of virtual MIDI ports: it keeps what it is sent
// (switch lamps by zone and port, knob rings, motor fader positions, the
// four-character strip and mode displays and the 2 x 40 character main
// display), answers the host's ping, and sends fader moves, switch presses
// and knob turns as a user makes them (each as its pair of control changes).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hardware/surfaces/MidiAssembler.h"

namespace platform::winmm {
class VirtualPortPair;
}

namespace hardware {

class HuiSurface {
 public:
  explicit HuiSurface(const std::string& portName);
  ~HuiSurface();

  bool Lamp(uint8_t zone, uint8_t port) const;
  uint8_t Ring(int strip) const;
  // The motor position, 9 bits (0 to 511).
  uint16_t Fader(int strip) const;
  // Four characters each.
  std::string StripText(int strip) const;
  std::string ModeText() const;
  // Both main display lines (80 characters).
  std::string MainDisplay() const;
  // Pings (90 00 00) taken and answered.
  int Pings() const;
  std::vector<std::vector<uint8_t>> Received() const;
  void ClearReceived();
  bool PortsOpen() const;

  // What a user does. `position`: 9 bits.
  void MoveFader(int strip, uint16_t position);
  void Press(uint8_t zone, uint8_t port);
  void Release(uint8_t zone, uint8_t port);
  // `ticks` 1 to 0x2F.
  void Turn(int strip, int ticks, bool up);
  void SendRaw(const std::vector<uint8_t>& bytes);

 private:
  void Complete(const std::vector<uint8_t>& message);

  mutable std::mutex fLock;
  MidiAssembler fAssembler;
  // The first half of a pair: controller and value, or controller 0xFF.
  uint8_t fPendingController = 0xFF, fPendingValue = 0;
  std::array<std::array<bool, 8>, 32> fLamps{};
  std::array<uint8_t, 8> fRings{};
  std::array<uint16_t, 8> fFaders{};
  std::string fStrips = std::string(36, ' ');  // 8 strips and the mode display (9th)
  std::string fMain = std::string(80, ' ');
  int fPings = 0;
  std::vector<std::vector<uint8_t>> fReceived;
  std::unique_ptr<platform::winmm::VirtualPortPair> fPorts;
};

}  // namespace hardware
