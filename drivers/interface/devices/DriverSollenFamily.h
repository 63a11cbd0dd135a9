// What the Sollen8 (model code 8), the Sollen8 on USB (9), the Lorvak (6)
// and the Sollen4 (21) share on the DSP base: the meter read-out that
// fills only the first twenty meters and never selects the unit's meter
// source, the input-settings registers (values, two-bit settings and pair
// settings, addressed in the 32-bit form), the packet parser of the
// Lorvak and the Sollen8 on USB with its 8-byte entries, their mix writes,
// and the start deferred until the unit reports ready.
//
// The Sollen8 on FireWire keeps the DSP base's parser and mix writes; the
// variants answer the hooks below.
#pragma once

#include "drivers/interface/models/DriverDSP.h"

class DriverSollenFamily : public DriverDSP {
 public:
  static constexpr uint64_t kAssignmentAddress = 0xFFFFF0000C04ull;
  static constexpr uint64_t kControlAddress = 0xFFFFF0000B00ull;
  static constexpr uint64_t kValueRegisters = 0xF0000C70ull;
  static constexpr uint64_t kMixEntryBase32 = 0xF0004000ull;
  static constexpr uint64_t kMixOutputBase32 = 0xF0000C20ull;
  static constexpr uint32_t kStreamCondition = 0x20000;
  // The second change mask of mix m: bit i sends entry bytes 4 and 5.
  static constexpr uint32_t kSecondMaskWord = 4396;
  static constexpr uint32_t kMeteredOut = 20;

  DriverSollenFamily(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                     const ModelDescriptor* descriptor, uint32_t busKind);

  void GetMixerMeters(const uint8_t* request8, uint8_t* result144) override;
  // Writes nothing: the unit's DSP keeps no panel text.
  void WritePanelText(const uint8_t*, uint32_t) override {}
  bool UsesStreamMode() override { return false; }

 protected:
  // The control write request goes with the model's other requests, while
  // the transport that made it is still there.
  void ReleaseModelRequests() override;
  // The connection check's first step: the mixer enable, told to the unit
  // and kept in bit 16 of the device image's mixer flags.
  bool ReadMixerEnable(uint32_t* value);
  void MirrorMixerEnable(uint32_t value);
  // The family's packet parser (the Lorvak and the Sollen8 on USB).
  void ParseFamilyPacket(const uint8_t* packet);
  void WriteFamilyMixes(uint8_t* image);
  // Values, mix changes, two-bit and pair settings.
  void WriteInputSettings(uint8_t* image);
  // The status word of the models whose start waits for the unit.
  void HandleReadyWord(uint32_t word);

  // ---- what the variants answer ----
  // The unit's input for a host input (and back: the exchange is its own
  // inverse).
  virtual uint32_t UnitInput(uint32_t input) { return input; }
  virtual bool ClearsPacketKind() { return false; }
  // Inputs below this report settings bit 4.
  virtual uint32_t ReportedBit4Inputs() { return 8; }
  // The mix output byte kept for a packet's b in mix m.
  virtual uint8_t MixOutputFromPacket(uint32_t mix, uint8_t b) = 0;
  // The unit's output code written for mix m.
  virtual uint32_t MixOutputCode(uint32_t mix, uint8_t outputByte) = 0;
  virtual void StoreMeter(const uint8_t* packet) = 0;
  virtual void WriteTwoBitSettings(const uint8_t* records) = 0;
  virtual void WritePairSettings(const uint8_t* records) = 0;
  // Whether the model clocks from an external source now (the ready word
  // then sends the full start word).
  virtual bool ClocksExternally() = 0;
  virtual void BeforeReadyWord(uint32_t /*word*/) {}
  virtual void AfterReadyWord(uint32_t /*word*/) {}

  // One byte a register from `records` for `count` inputs from `first`:
  // 0x80 | the two-bit setting, written when any of them changed.
  void WriteTwoBitGroup(const uint8_t* records, uint32_t first, uint32_t count, uint64_t address);
  // Pairs (first, first + 1) .. one byte a pair; written when any changed.
  void WritePairGroup(const uint8_t* records, uint32_t firstPair, uint32_t pairs, uint64_t address);

  AsyncRequest* fControlWriteRequest = nullptr;
  // The 8-byte staging entries of the family's frames (level, pan, flags,
  // bytes 4 to 7).
  uint8_t fFamilyStaging[kMixInputs][8] = {};
};
