// Cuts a MIDI byte stream into whole messages: channel messages (with
// running status) and system-exclusive data up to its F7; real-time bytes
// are dropped wherever they come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace hardware {

class MidiAssembler {
 public:
  using Message = std::vector<uint8_t>;
  void Take(const uint8_t* bytes, size_t length, const std::function<void(const Message&)>& complete) {
    for (size_t i = 0; i < length; ++i) {
      const uint8_t b = bytes[i];
      if (b >= 0xF8) continue;
      if (b & 0x80) {
        if (!fPartial.empty() && fPartial[0] == 0xF0 && b == 0xF7) {
          fPartial.push_back(b);
          complete(fPartial);
          fPartial.clear();
          continue;
        }
        fPartial.assign(1, b);
        continue;
      }
      if (fPartial.empty()) continue;
      fPartial.push_back(b);
      const uint8_t status = fPartial[0];
      if (status >= 0xF0) continue;  // system-exclusive data, or a system message this device ignores
      if (fPartial.size() == ((status & 0xE0) == 0xC0 ? 2u : 3u)) {
        complete(fPartial);
        fPartial.assign(1, status);  // running status
      }
    }
  }

 private:
  Message fPartial;
};

}  // namespace hardware
