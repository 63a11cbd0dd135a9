// The 9-pin deck port of a PCI video card: the configuration's deck-control
// methods. A write carries at most 7 bytes; a read takes what the card's
// receive ring holds, whole messages behind their frame-info headers.
#pragma once

#include <cstdint>

#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoDeviceObjects.h"

class PCISony9PinPort : public Sony9PinPort {
 public:
  explicit PCISony9PinPort(VideoConfigPtr config);
  PCISony9PinPort(const PCISony9PinPort& other);
  PCISony9PinPort& operator=(const PCISony9PinPort& other);
  ~PCISony9PinPort() override;

  bool Open() override;
  void Write(const void* data, uint32_t length, bool atFrameEdge) override;
  // Nothing for a capacity below the card's ring (128 bytes).
  uint32_t Read(void* buffer, uint32_t capacity) override;

 private:
  VideoConfigPtr fConfig;
};
