// What the editing-host plug-ins ask of a device family's own configuration
// beyond the VideoConfig every family shares: the PCI cards' engine holder,
// detected input, audio routing and frame counter, and the FireWire units'
// audio banks and host modes. A plug-in reaches them through AsPCI and
// AsFireWire, which answer null for a configuration of another family. The
// resolver that maps a configuration onto its family is one seam: the
// library's families install theirs, tests a double of their own.
#pragma once

#include <cstdint>

#include "framework/core/UString.h"

class VideoConfig;

namespace ZarnVideoFamily {

class PCIConfigAccess {
 public:
  virtual ~PCIConfigAccess() = default;
  // The program holding the video engine; empty when none does.
  virtual UString GetVideoClientName() = 0;
  // The format code detected on the input (bits 8-11 size and scan, bits
  // 12-14 rate); false without a signal.
  virtual bool GetDetectedInputFormat(uint32_t& code) = 0;
  // The 3-bit routing of input pair 1 or 2 (2 HDMI, 3 SDI among others).
  virtual uint32_t GetAudioInputRouting(int pair) = 0;
  // The 2-bit output routing field at bit 8, 10, 12 or 14.
  virtual uint32_t GetAudioOutputRouting(int bit) = 0;
  virtual uint32_t GetSampleRate() = 0;
  // Measured HDMI rate and SDI embedded rate, when known.
  virtual bool GetDigitalInputRate(uint32_t& rate) = 0;
  virtual bool GetEmbeddedAudioRate(uint32_t& rate) = 0;
  // 16 marks a segmented-frame input.
  virtual uint32_t GetInputFlags() = 0;
  // The mode word; bits 8-11 are the format code.
  virtual uint32_t GetConfigModeWord() = 0;
  // 0 source, 0x10000 internal, 0x20000 reference.
  virtual uint32_t GetCaptureClock() = 0;
  virtual uint32_t GetCurrentFrame() = 0;
  // True when frame n was reached within the time-out.
  virtual bool WaitForNthFrame(uint32_t frame, uint32_t timeoutMs) = 0;
  // The counter time of frame n, 0 on failure.
  virtual uint64_t GetFrameTimeInfo(uint32_t frame) = 0;
  virtual bool IsVideoRunning() = 0;
  // The format code of the signal on the reference input (bits 12-14 the
  // rate); false without one.
  virtual bool GetDetectedReferenceFormat(uint32_t& code) = 0;
};

class FireWireConfigAccess {
 public:
  virtual ~FireWireConfigAccess() = default;
  // Mode bits 12-13, HD bit 14, 3-bit bank codes.
  virtual uint32_t GetAudioRoutingWord() = 0;
  // pair 1 or 2; direction 0 output, 1 input.
  virtual uint32_t GetAudioBank(int pair, int direction) = 0;
  virtual void SetAudioBank(int pair, int direction, uint32_t code, int writeMode) = 0;
  // The routing mode (0, 0x1000, 0x2000, 0x3000) of the routing word.
  virtual void SetAudioRoutingMode(uint32_t mode, int writeMode) = 0;
  // 1 clears, 2 sets the HD audio bit.
  virtual void SetHDAudio(uint32_t value, int writeMode) = 0;
  virtual void SetAvidMode(bool on) = 0;
  virtual void SetPlaybackMode(bool on) = 0;
  // The playback format mode's flags; false when it is not valid.
  virtual bool GetPlaybackModeFlags(uint32_t& flags) = 0;
  // The engine's device kind (768: the unit with two channel pairs per
  // direction).
  virtual uint32_t GetDeviceKind() = 0;
};

class Resolver {
 public:
  virtual ~Resolver() = default;
  virtual PCIConfigAccess* AsPCI(VideoConfig& config) = 0;
  virtual FireWireConfigAccess* AsFireWire(VideoConfig& config) = 0;
};

// The resolver in use (null: the fallback below answers, or no family when
// there is none); the caller keeps it alive.
void SetResolver(Resolver* resolver);
// The resolver that answers while SetResolver has none installed (a test's
// double thus wins over it, and its removal brings it back).
void SetFallbackResolver(Resolver* resolver);
// Makes the library's own families, the PCI cards' and the FireWire units'
// configurations, the fallback; the editing-host modules call it as they
// start. Calling it again changes nothing.
void UseLibraryFamilies();
PCIConfigAccess* AsPCI(VideoConfig* config);
FireWireConfigAccess* AsFireWire(VideoConfig* config);

}  // namespace ZarnVideoFamily
