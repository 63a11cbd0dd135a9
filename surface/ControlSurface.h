// One hardware surface of eight strips and a master fader: its MIDI port,
// the banks its strips show, the fill from the host's parameters, the
// host's change notifications and the motor faders. The protocol classes
// say what bytes a lamp, ring, fader or text becomes and read the input.
#pragma once

#include <cstdint>
#include <string>

#include "mixer/app/PlugInRequests.h"
#include "surface/SurfaceMidiPort.h"

class GroupMaster;

// Lamp numbers shared by the protocols (s the strip).
enum SurfaceLamp : uint32_t {
  kLampSoloActive = 0,
  kLampPanMode = 1,
  kLampChannelView = 2,
  kLampMixView = 3,
  kLampSolo = 4,
  kLampMute = 20,
  kLampSelect = 36,
  kLampSwitch4 = 52,
  kLampSwitch8 = 68,
  kLampLayer = 84,
  kLampMixMute = 85,
};

// Host units into surface units and back: single precision, (outMax / inMax)
// × value, truncated.
uint32_t ScaleValue(uint32_t value, uint32_t inMax, uint32_t outMax);

class ControlSurface {
 public:
  using Host = QuorlaPlugInApi::QuorlaPlugInHost;
  static constexpr int kFaders = 9;

  ControlSurface(GroupMaster* group, const SurfaceEntry& entry);
  virtual ~ControlSurface();
  ControlSurface(const ControlSurface&) = delete;
  ControlSurface& operator=(const ControlSurface&) = delete;

  virtual void Tick() {}
  virtual void SendFaders(bool force) = 0;
  virtual void ShowPanRing(uint32_t strip, uint32_t value) = 0;
  virtual void ShowTrimRing(uint32_t strip, uint32_t value) = 0;
  virtual void ShowVpotMode(uint32_t mode) = 0;
  virtual void ShowMixMute(bool) {}
  virtual void SetLamp(uint32_t lamp, bool on) = 0;
  virtual void SetStripText(uint32_t strip, const char* text) = 0;
  virtual void ShowTitle() = 0;
  virtual void ClearDisplay() = 0;
  virtual void Start() {}
  virtual void HandleMidi(const uint8_t* bytes, size_t length) = 0;

  void RefreshChannels(uint32_t offset);
  void RefreshMixes(uint32_t offset);
  void Blank();
  void Poll();
  void SetFaderValue(uint32_t index, int32_t value);
  bool ChannelForStrip(uint32_t strip, uint32_t* channel) const;
  bool StripForChannel(uint32_t channel, uint32_t* strip) const;
  void MixForStrip(uint32_t strip, Host** host, uint32_t* mix) const;
  bool StripForMix(Host* host, uint32_t mix, uint32_t* strip) const;
  void HandleNotification(const QuorlaPlugInApi::PlugInCommandRequest* request);

  SurfaceMidiPort& Port() { return fPort; }
  GroupMaster* Group() const { return fGroup; }
  uint32_t ChannelOffset() const { return fChannelOffset; }
  uint32_t MixOffset() const { return fMixOffset; }

 protected:
  // The three Sets of every change a control makes: the modifier word, the
  // change, and the word cleared.
  void SendToHost(Host* host, uint32_t kind, uint32_t selector, uint32_t mix, uint32_t channel, uint32_t value,
                  uint32_t modifiers);
  // A query on the followed host (or `host`): 0 when it fails.
  uint32_t Query(uint32_t kind, uint32_t selector, uint32_t mix, uint32_t channel, Host* host = nullptr) const;
  std::string QueryText(uint32_t kind, uint32_t selector, uint32_t mix, uint32_t channel, Host* host = nullptr) const;
  // Toggles a parameter from its current value.
  void Toggle(Host* host, uint32_t kind, uint32_t selector, uint32_t mix, uint32_t channel, uint32_t modifiers);

  SurfaceMidiPort fPort;
  GroupMaster* fGroup;
  uint32_t fChannelOffset = 0;
  uint32_t fMixOffset = 0;
  int32_t fSent[kFaders] = {};
  int32_t fCurrent[kFaders] = {};
};
