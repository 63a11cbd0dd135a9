// The HUI protocol: switches and lamps as zone and port pairs of control
// changes, faders as coarse and fine control changes, 4-character strip
// displays, a mode display and a 2 x 40 main display, and a ping every
// 750 ms. MasterHUI adds the master-section switches.
#pragma once

#include "surface/ControlSurface.h"

class HUIControl : public ControlSurface {
 public:
  HUIControl(GroupMaster* group, const SurfaceEntry& entry);

  void Tick() override;
  void SendFaders(bool force) override;
  void ShowPanRing(uint32_t strip, uint32_t value) override;
  void ShowTrimRing(uint32_t strip, uint32_t value) override;
  void ShowVpotMode(uint32_t mode) override;
  void SetLamp(uint32_t lamp, bool on) override;
  void SetStripText(uint32_t strip, const char* text) override;
  void ShowTitle() override;
  void ClearDisplay() override;
  void HandleMidi(const uint8_t* bytes, size_t length) override;

  uint32_t Modifiers() const { return (fOption ? 4u : 0u) | (fControl ? 2u : 0u) | (fShift ? 1u : 0u); }

 protected:
  // A master switch's action (7 to 22), or 0.
  int MasterAction(uint8_t zone, uint8_t port, bool on) const;
  void Switch(uint8_t zone, uint8_t port, bool on);
  void Knob(uint8_t controller, uint8_t value);
  void SendMainLine(int line, const std::string& text);
  void SendModeText(const char* four);

  bool fPending = false;
  uint8_t fFirst[3] = {};
  bool fAlternate = false;
  uint32_t fNextPing = 0;
  bool fZone8Port4 = false;
  bool fOption = false;
  bool fShift = false;
  bool fControl = false;
};

class MasterHUI : public HUIControl {
 public:
  using HUIControl::HUIControl;
  ~MasterHUI() override = default;
};
