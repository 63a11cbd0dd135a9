// The MTC generator of the simulated MIDI boxes: from a start time and a
// rate it counts time code on and gives the quarter frames (F1 0n..F1 7n)
// due for each stretch of machine time; a full sequence of eight spans two
// frames.
#pragma once

#include <cstdint>
#include <vector>

namespace hardware::midiinterface {

class MtcGenerator {
 public:
  // Rate codes as in piece 7 of the sequence: 0 24, 1 25, 2 29.97 drop,
  // 3 30 fps.
  void Start(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames, uint8_t rate);
  void Stop() { fRunning = false; }
  bool Running() const { return fRunning; }
  // The quarter frames due in this much time (none while stopped).
  std::vector<uint8_t> Advance(int64_t milliseconds);
  // The time the generator stands at: frames, seconds, minutes, hours.
  const uint8_t* Time() const { return fTime; }
  uint8_t Rate() const { return fRate; }

 private:
  bool fRunning = false;
  uint8_t fTime[4] = {};  // frames, seconds, minutes, hours
  uint8_t fRate = 1;
  int fPiece = 0;
  int64_t fCarryUs = 0;
};

}  // namespace hardware::midiinterface
