// The SAC-2K protocol: every control a control change, lamps as control
// changes whose controller says on or off, a 3 x 80 display written a row
// at a time, and strip buttons in a mute and a solo layer. MasterSak2k
// adds the master-section buttons.
#pragma once

#include "surface/ControlSurface.h"

class Sak2kControl : public ControlSurface {
 public:
  static constexpr size_t kRowBytes = 91;

  Sak2kControl(GroupMaster* group, const SurfaceEntry& entry);
  ~Sak2kControl() override;

  void SendFaders(bool force) override;
  void ShowPanRing(uint32_t strip, uint32_t value) override;
  void ShowTrimRing(uint32_t strip, uint32_t value) override { ShowPanRing(strip, value); }
  void ShowVpotMode(uint32_t mode) override;
  void ShowMixMute(bool on) override;
  void SetLamp(uint32_t lamp, bool on) override;
  void SetStripText(uint32_t strip, const char* text) override;
  void ShowTitle() override;
  void ClearDisplay() override;
  void Start() override;
  void HandleMidi(const uint8_t* bytes, size_t length) override;

  void SetLayer(uint32_t layer);
  void ToggleLayer() { SetLayer(fLayer ? 0 : 1); }
  uint32_t Layer() const { return fLayer; }
  uint32_t Modifiers() const { return fShift ? 1u : 0u; }

 protected:
  void SendStartUp();
  void SendRow(uint8_t row, const char* text80);
  void Button(uint32_t button, bool pressed);
  void Knob(uint8_t controller, uint8_t value);

  bool fButtonLayer = false;
  bool fShift = false;
  bool fControl = false;
  bool fOption = false;
  uint8_t fRows[2][kRowBytes];
  uint32_t fLayer = 0;
};

class MasterSak2k : public Sak2kControl {
 public:
  using Sak2kControl::Sak2kControl;
  ~MasterSak2k() override = default;
};
