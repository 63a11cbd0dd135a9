// A simulated Mackie Control main unit or extender on a pair of virtual MIDI
// ports: it keeps what it is sent (lamps, knob rings, motor fader positions
// and its 2 x 56 character display) and sends fader moves, button presses
// and knob turns as a user makes them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::winmm {
class VirtualPortPair;
}

namespace hardware {

class MackieSurface {
 public:
  // `extender`: model byte 0x15 in place of 0x14.
  MackieSurface(const std::string& portName, bool extender = false);
  ~MackieSurface();

  // What the surface shows.
  bool Lamp(uint8_t note) const;
  uint8_t Ring(int strip) const;
  // The motor position, 14 bits.
  uint16_t Fader(int index) const;
  // Both display lines (112 characters).
  std::string Display() const;
  std::string LowerLine() const { return Display().substr(56, 56); }
  std::string StripText(int strip) const { return Display().substr(56 + 7 * strip, 7); }
  // Every message received, one byte string each (system-exclusive data
  // joined until its F7).
  std::vector<std::vector<uint8_t>> Received() const;
  void ClearReceived();
  bool PortsOpen() const;

  // What a user does.
  void MoveFader(int index, uint16_t position);
  void Press(uint8_t note);
  void Release(uint8_t note);
  void Turn(int strip, int ticks, bool down);
  void SendRaw(const std::vector<uint8_t>& bytes);

 private:
  void Take(const uint8_t* bytes, size_t length);
  void Complete(const std::vector<uint8_t>& message);

  uint8_t fModel;
  mutable std::mutex fLock;
  std::array<bool, 128> fLamps{};
  std::array<uint8_t, 16> fRings{};
  std::array<uint16_t, 16> fFaders{};
  std::string fDisplay;
  std::vector<uint8_t> fPartial;
  std::vector<std::vector<uint8_t>> fReceived;
  std::unique_ptr<platform::winmm::VirtualPortPair> fPorts;
};

}  // namespace hardware
