// FireWireVideoMode: the part the FireWire capture and playback modes
// share. A mode streams through a DMA program of the isoc (receive for
// capture, transmit for playback) that exists from the engine's start to
// its stop; the mode is active exactly while it has one.
#pragma once

#include <cstdint>

#include "video/lib/VideoMode.h"

class FireWireVideoIsoc;

namespace zarnfw {
class NuDCLProgram;
}

class FireWireVideoMode : public VideoMode {
 public:
  FireWireVideoMode(const FireWireVideoMode& other);

  // ---- added after the operations of VideoMode ----
  // The mode's DMA program, null when it has none.
  virtual zarnfw::NuDCLProgram* GetProgram() = 0;

  // Whether the mode has a program.
  bool IsActive() override;

 protected:
  explicit FireWireVideoMode(VideoIsoc& isoc);
  ~FireWireVideoMode() override;
  FireWireVideoIsoc& GetFireWireDevice() const;
  // The configuration mode's codes of a format: format code, PAL code and
  // (in and out) resolution code.
  static void ConvertVideoFormat(const VideoFormat& format, uint32_t& code, uint32_t& pal, uint32_t& resolution);
};
