// Messages of group 0x07: base setups, presets, pedals and memory.
// The layouts (field positions and widths) are in the source file.
#pragma once

#include "midiconsole/model/MidiMsg.h"

class PedalCurveTableMsg : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x16;
  static constexpr size_t kLength = 137;
  PedalCurveTableMsg();
  PedalCurveTableMsg(const uint8_t* bytes, size_t length);
};

class BaseSetupOrModifierName : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x20;
  static constexpr size_t kLength = 23;
  BaseSetupOrModifierName();
  BaseSetupOrModifierName(const uint8_t* bytes, size_t length);
};

class RequestCurrentBaseSetup : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x21;
  static constexpr size_t kLength = 10;
  RequestCurrentBaseSetup();
  RequestCurrentBaseSetup(const uint8_t* bytes, size_t length);
};

class ActivateBaseSetup : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x22;
  static constexpr size_t kLength = 10;
  ActivateBaseSetup();
  ActivateBaseSetup(const uint8_t* bytes, size_t length);
};

class RequestMemoryRemaining : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x26;
  static constexpr size_t kLength = 9;
  RequestMemoryRemaining();
  RequestMemoryRemaining(const uint8_t* bytes, size_t length);
};

class PatchMsg : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x27;
  static constexpr size_t kLength = 32;
  PatchMsg();
  PatchMsg(const uint8_t* bytes, size_t length);
};

class RequestBaseSetupName : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x28;
  static constexpr size_t kLength = 10;
  RequestBaseSetupName();
  RequestBaseSetupName(const uint8_t* bytes, size_t length);
};

class MemoryRemaining : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x29;
  static constexpr size_t kLength = 10;
  MemoryRemaining();
  MemoryRemaining(const uint8_t* bytes, size_t length);
};

class RequestUserControl : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x2D;
  static constexpr size_t kLength = 10;
  RequestUserControl();
  RequestUserControl(const uint8_t* bytes, size_t length);
};

class MidiCannon : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x2E;
  static constexpr size_t kLength = 11;
  MidiCannon();
  MidiCannon(const uint8_t* bytes, size_t length);
};

class RequestPatch : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x2F;
  static constexpr size_t kLength = 10;
  RequestPatch();
  RequestPatch(const uint8_t* bytes, size_t length);
};

class PresetTrigger : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x30;
  static constexpr size_t kLength = 57;
  PresetTrigger();
  PresetTrigger(const uint8_t* bytes, size_t length);
};

class RequestPresetTrigger : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x31;
  static constexpr size_t kLength = 9;
  RequestPresetTrigger();
  RequestPresetTrigger(const uint8_t* bytes, size_t length);
};

class PedalType2Msg : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x32;
  static constexpr size_t kLength = 212;
  PedalType2Msg();
  PedalType2Msg(const uint8_t* bytes, size_t length);
};

class RequestPedalType2 : public MidiMsg {
 public:
  static constexpr uint8_t kSubCode = 0x33;
  static constexpr size_t kLength = 9;
  RequestPedalType2();
  RequestPedalType2(const uint8_t* bytes, size_t length);
};
