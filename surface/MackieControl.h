// The Mackie Control protocol (main unit and extender): motor faders as
// pitch bend, buttons and lamps as notes, knob rings and knobs as control
// changes, the 2 x 56 character display as system-exclusive messages.
// MasterMackieControl adds the master-section buttons.
#pragma once

#include "surface/ControlSurface.h"

class MackieControl : public ControlSurface {
 public:
  MackieControl(GroupMaster* group, const SurfaceEntry& entry);

  void SendFaders(bool force) override;
  void ShowPanRing(uint32_t strip, uint32_t value) override;
  void ShowTrimRing(uint32_t strip, uint32_t value) override;
  void ShowVpotMode(uint32_t mode) override;
  void SetLamp(uint32_t lamp, bool on) override;
  void SetStripText(uint32_t strip, const char* text) override;
  void ShowTitle() override;
  void ClearDisplay() override;
  void HandleMidi(const uint8_t* bytes, size_t length) override;

  // 4 Option, 2 Control, 1 Shift.
  uint32_t Modifiers() const { return (fOption ? 4u : 0u) | (fControl ? 2u : 0u) | (fShift ? 1u : 0u); }
  // The note of a lamp, or -1 when the surface has none.
  static int LampNote(uint32_t lamp);

 protected:
  uint8_t Model() const { return static_cast<uint8_t>(fPort.Type()); }
  void DoNote(uint8_t note, bool pressed);

  bool fAlt = false;
  bool fOption = false;
  bool fShift = false;
  bool fControl = false;
};

class MasterMackieControl : public MackieControl {
 public:
  using MackieControl::MackieControl;
  ~MasterMackieControl() override = default;
  void HandleMidi(const uint8_t* bytes, size_t length) override;
};
