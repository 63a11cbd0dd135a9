// A simulated SAC-2K on a pair of virtual MIDI ports: it keeps what it is
// sent (lamps by their code, the solo lamps apart, knob rings, motor fader
// positions, the 3 x 80 character display and the start-up messages) and
// sends fader moves, button presses and knob turns as a user makes them.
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

class Sak2kSurface {
 public:
  explicit Sak2kSurface(const std::string& portName);
  ~Sak2kSurface();

  // A lamp by its code; `solo`: the solo lamp of that code (controller 25).
  bool Lamp(uint8_t code, bool solo = false) const;
  uint8_t Ring(int strip) const;
  // 7 bits; index 8 is the master fader.
  uint8_t Fader(int index) const;
  // Row 0 to 2, 80 characters.
  std::string Row(int row) const;
  // Start-up (or sign-off) message pairs taken: both system-exclusive
  // messages with device 7F.
  int Starts() const;
  std::vector<std::vector<uint8_t>> Received() const;
  void ClearReceived();
  bool PortsOpen() const;

  // What a user does.
  void MoveFader(int index, uint8_t value);
  void Press(uint8_t button);
  void Release(uint8_t button);
  // d up to 0x40 turns up by d; above, down by 0x80 - d.
  void Turn(int strip, uint8_t d);
  void SendRaw(const std::vector<uint8_t>& bytes);

 private:
  void Complete(const std::vector<uint8_t>& message);

  mutable std::mutex fLock;
  MidiAssembler fAssembler;
  std::array<bool, 128> fLamps{}, fSoloLamps{};
  std::array<uint8_t, 8> fRings{};
  std::array<uint8_t, 9> fFaders{};
  std::array<std::string, 3> fRows{std::string(80, ' '), std::string(80, ' '), std::string(80, ' ')};
  int fStartHalves = 0;
  std::vector<std::vector<uint8_t>> fReceived;
  std::unique_ptr<platform::winmm::VirtualPortPair> fPorts;
};

}  // namespace hardware
