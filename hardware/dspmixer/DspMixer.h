// The on-board DSP mixer of the older simulated FireWire units (the
// Tavrikmk2, product 3; KeldorHD 5; Ostrel 9; Vindle 13; Sollen8 15;
// Lorvak 51; Sollen4 69): four
// mixes of the unit's inputs set through register writes, applied to the
// audio the unit talks and hears, its state and meters reported back as
// 4-byte device packets in the frames it talks, and a front panel with a
// 16-character display.
//
// Registers (offsets from 0xFFFF_F000_0000; the 32-bit form 0xF000_xxxx
// reaches the same ones):
//   0x4000 + 256 m + 4 i  entry of input i in mix m: 0xC3 in bits 24-31,
//           flags in bits 16-17 (bit 0 mute, bit 1 solo), pan in bits 8-15
//           (0 to 128, 64 the centre), level in bits 0-7 (128 unity)
//   0x0C20 + 4 m  output of mix m: 0x03 in bits 24-31, the output code in
//           bits 8-12 (0 none, n the output pair n - 1 of the stream, n - 2
//           at the quadrupled rate, where only the analog pairs stream),
//           the fader in bits 0-7 (128 unity)
//   0x0B2C  command: 0xC00 | e mixer enable, 0x1001 / 0x1002 panel claimed
//           / released, 0x1004 panel refresh, 0x11001400 | channel << 16 |
//           value followed by 0x12001300 | flag << 16 | c a panel event,
//           0xB00 | s the meter source s
//   0x0C04  assignment: bits 0-3 the phones code (taken with bit 24), bits
//           8-15 the optical input mode (8-9), output mode (10-11) and the
//           Sollen8's third optical mode and rate state (12, 13) (taken
//           with bit 25), bits 16-23 the Vindle's mains volume assignment
//           (taken with bit 26); a read answers the fields alone
//   0x0C08, 0x0C14  the mixer's second and low flag byte
//   0x0C18  mixer enable, bit 0 (1 at power-up)
//   0x0C1C  (Ostrel) input settings of inputs 0-3, a byte each (input i in
//           bits 8i): 0x80 | flag << 6 | 6-bit value; a read answers them
//           without bit 7
//   0x0C70, 0x0C74, 0x0C78  (Vindle) input values of inputs 0-11 in groups
//           of four, a byte each: 0x80 | flag << 5 | 5-bit value (a byte
//           without bit 7 changes nothing)
//   0x0B1C  (KeldorHD) 1024 resets the mixer to its power-up state
//   0x0C40..0x0C4C  the name of the preset to store (16 characters)
//   0x0C50  preset command: 0x01000000 | n recalls preset n, 0x02000000 | n
//           stores the mixer as preset n under the name
//   0x0C60..0x0C6C  the panel's text, 16 characters in big-endian quadlets
//   0x5000 + 16 n  the stored name of preset n
//
// Device packets: every frame the unit talks carries one packet p0-p3 in
// payload bytes 0-3, its kind in p0 bits 3-7 and its value in p1:
//   1 select (p1 = mix << 5 | input); 2 level, 3 pan, 4 flags, 21 input
//   value (Vindle: flag << 5 | value) of the selected input, each moving the
//   selection to the next input; 5 the mix fader, 6 the mix output code;
//   12 the mixer enable, 13 the low and 14 the second flag byte; 31 a
//   meter: p3 bits 0-4 the channel, p1 the peak since the channel's last
//   meter in 128ths of full scale; with p3 bit 7 the level of a sync input
//   instead (channel = source << 1 | side, 0x80 while the source is
//   present).
// One round: per mix a select and the levels of its entries (20, 16 on the
// Sollen8, 10 on the Vindle), again for the pans and the flags, then its
// fader and output; the Vindle's input values; the three flag packets; the
// meters of the present mixer inputs, then both sides of the selected sync
// source. A change by the host or on the panel shows in the next round.
//
// The Lorvak (product 51) and the Sollen4 (69) number their ten mixer
// inputs apart from the stream: unit inputs 0-3 are the stream's input
// channels 2-5, unit inputs 8-9 channels 6-7 (the S/PDIF pair), unit inputs
// 4-7 stream nothing. Their registers differ:
//   0x4000 + 256 m + 4 i  0xFF in bits 24-31: flags in bits 16-18 (bit 2
//           the entry's option), pan in bits 8-15, level in bits 0-7;
//           0x80800000 | b << 8 sets the entry's fifth byte, 0x80400000 |
//           b << 8 its fourth
//   0x0C20 + 4 m  output of mix m as above, bit 4 of the code kept (the
//           codes are those of the phones field: 1 phones, 2 main out, 6
//           analog, 7 S/PDIF)
//   0x0C04  the phones code alone, taken with bit 24
//   0x0C70, 0x0C74  input values of inputs 0-7 (input 4k + j in byte j of
//           the k-th register): 0x80 | flag << 6 | 6-bit value
//   0x0C80  the two-bit setting of inputs 0-1 (Sollen4: 0-3), a byte each:
//           0x80 | setting
//   0x0C84  the pair setting of the pairs (0,1), (2,3), (4,5), a byte each:
//           0x80 | setting
// and so do their packets: a run of entries starts with a select of the
// unit input it begins at, so the runs break where the unit's numbering
// leaves the stream's (unit inputs 0-3, 4-5, 6-7, 8-9); after the level,
// pan and flag runs come runs of the entries' fourth (23) and fifth (24)
// bytes; the input values (21: flag << 6 | value) and settings (22: the
// pair setting in bit 0, the two-bit setting in bits 1-2, the input's
// signal bit in bit 3, inputs 0-3 only) follow the mixes; 13 and 14 are not
// sent; a meter (31) has the unit's input in p2 bits 0-4 and the peak in
// p1, p3 unused.
//
// Mixing: mixer input i is the stream's input channel i + 2 (at the
// quadrupled rate, channel i: only the analog inputs stream then); stream
// channels 0-1 return mix 1 to the host. Mix m sums its unmuted inputs
// (only the soloed ones while any is soloed) at their levels with an
// equal-power pan, times its fader, onto the output pair its code names,
// added to what the host plays there; a disabled mixer is silent. The
// phones pair (outputs 0-1) plays the pair its code names.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "hardware/firewire/UnitStreams.h"

namespace hardware {

class FireWireUnit;

class DspMixer {
 public:
  static constexpr uint32_t kMixes = 4;
  static constexpr uint32_t kInputs = 32;
  static constexpr uint32_t kEntries = 0x4000;
  static constexpr uint32_t kMixOutputs = 0x0C20;
  static constexpr uint32_t kCommand = 0x0B2C;
  static constexpr uint32_t kAssignment = 0x0C04;
  static constexpr uint32_t kHighFlagByte = 0x0C08;
  static constexpr uint32_t kLowFlagByte = 0x0C14;
  static constexpr uint32_t kMixerEnable = 0x0C18;
  static constexpr uint32_t kPresetName = 0x0C40;
  static constexpr uint32_t kPresetCommand = 0x0C50;
  static constexpr uint32_t kPanelText = 0x0C60;
  static constexpr uint32_t kInfoBlocks = 0x5000;
  static constexpr uint32_t kPresets = 16;
  static constexpr uint32_t kInputSettings = 0x0C1C;
  static constexpr uint32_t kInputValues = 0x0C70;
  static constexpr uint32_t kStreamMode = 0x0B1C;
  static constexpr uint32_t kTwoBitSettings = 0x0C80;
  static constexpr uint32_t kPairSettings = 0x0C84;
  static constexpr uint32_t kSampleOffset = 6;

  // Constants of a model.
  struct Model {
    uint32_t productId = 3;
    // The configuration word's rate field (0x0B14).
    uint32_t rateFieldMask = 0x18;
    uint32_t rateFieldShift = 3;
    // Entries per mix the unit reports.
    uint32_t reportedInputs = 20;
    // The Lorvak family's registers and packets.
    bool lorvak = false;
  };
  static bool IsModel(uint32_t productId);
  // The model of a product id; the Tavrikmk2's for another one.
  static Model ModelOf(uint32_t productId);

  // Packet kinds (p0 bits 3-7).
  enum Kind : uint8_t {
    kNone = 0,
    kSelect = 1,
    kLevel = 2,
    kPan = 3,
    kFlags = 4,
    kFader = 5,
    kOutput = 6,
    kInputValue = 21,
    kInputOptions = 22,
    kEntryByte4 = 23,
    kEntryByte5 = 24,
    kEnable = 12,
    kLowFlags = 13,
    kHighFlags = 14,
    kMeter = 31,
  };

  struct Entry {
    uint8_t level = 0;   // 128 unity
    uint8_t pan = 64;    // 0 to 128
    uint8_t flags = 0;   // bit 0 mute, bit 1 solo (Lorvak: bit 2 the option)
    uint8_t byte4 = 0;   // (Lorvak) the entry's fourth and fifth bytes
    uint8_t byte5 = 0;
  };
  struct Mix {
    Entry entries[kInputs];
    uint8_t fader = 128;
    uint8_t output = 0;  // 0 none, n the output pair n - 1
  };
  // A panel event as the host sent it.
  struct PanelEvent {
    uint32_t channel, value, flag, c;
  };

  DspMixer(FireWireUnit& unit, const Model& model);
  ~DspMixer();
  DspMixer(const DspMixer&) = delete;
  DspMixer& operator=(const DspMixer&) = delete;

  // The unit's stream layout at a rate code, from its optical modes.
  StreamLayout LayoutFor(uint32_t rateCode) const;
  // The mixer inputs the unit has at a rate code.
  uint32_t PresentInputs(uint32_t rateCode) const;
  // Packets in one round at a rate code.
  uint32_t RoundLength(uint32_t rateCode) const;

  // ---- the state ----
  Entry EntryAt(uint32_t mix, uint32_t input) const;
  Mix MixAt(uint32_t mix) const;
  bool Enabled() const;
  uint8_t LowFlagByte() const;
  uint8_t HighFlagByte() const;
  uint32_t PhonesCode() const;
  uint32_t OpticalInputMode() const;
  uint32_t OpticalOutputMode() const;
  // The assignment fields as the unit keeps them.
  uint32_t Assignment() const;
  // An input's setting byte (Ostrel: flag << 6 | value; Vindle: flag << 5
  // | value).
  uint8_t InputSetting(uint32_t input) const;
  // A setting changed on the unit's panel (reported in the next round on
  // the Vindle).
  void TurnInputSetting(uint32_t input, uint8_t value);
  // (Lorvak) an input's options: bit 0 its pair's setting, bits 1-2 its
  // two-bit setting, bit 3 its signal bit (set from the panel).
  uint8_t InputOptions(uint32_t input) const;
  void SetSignalBit(uint32_t input, bool on);
  // (Lorvak) the stream's input channel of a unit input (-1 none).
  static int32_t LorvakChannel(uint32_t unitInput);

  // ---- the front panel ----
  // A mute or solo key pressed (it toggles), a level or a fader turned.
  void PressMute(uint32_t mix, uint32_t input);
  void PressSolo(uint32_t mix, uint32_t input);
  void TurnLevel(uint32_t mix, uint32_t input, uint8_t level);
  void TurnFader(uint32_t mix, uint8_t fader);
  // The display's 16 characters (blanks until the host writes).
  std::string PanelText() const;
  bool PanelClaimed() const;
  uint32_t PanelRefreshes() const;
  std::vector<PanelEvent> PanelEvents() const;
  // The meter source the host selected (0 none).
  uint32_t MeterSource() const;
  // Whether a sync input (a clock source code) carries a signal.
  void SetSyncPresent(uint32_t source, bool present);

 private:
  struct State {
    Mix mixes[kMixes];
    bool enabled = true;
    uint8_t lowFlags = 0;
    uint8_t highFlags = 0;
    uint8_t settings[kInputs] = {};
    uint8_t options[kInputs] = {};
  };
  struct Packet {
    uint8_t kind, value, channel;
  };

  void OnRegister(uint32_t offset, uint32_t value);
  // The Lorvak family's registers (under fLock); false: not one of them.
  bool OnLorvakRegister(uint32_t offset, uint32_t value);
  void BuildLorvakRound(uint32_t present);
  // The stream channel of a mixer input (-1 none).
  int32_t InputChannel(uint32_t input, uint32_t rateCode) const;
  void OnCommand(uint32_t value);
  void OnPresetCommand(uint32_t value);
  uint32_t ClassOf(uint32_t rateCode) const;
  StreamLayout LayoutLocked(uint32_t rateCode) const;
  uint32_t PresentInputsLocked(uint32_t rateCode) const;
  uint32_t InputSettingsWord() const;
  void BuildRound(uint32_t present);
  // The stream channel a mix output code names (-1 none).
  static int32_t PairChannel(uint32_t code, uint32_t rateClass);
  static int32_t LorvakPair(uint32_t code);
  void MixFrame(const int32_t* inputs, uint32_t count, uint32_t rateCode, float mix[kMixes][2]) const;
  void OnTalked(const int32_t* inputs, uint32_t count, uint8_t* payload, uint32_t bytes);
  void OnHeard(const int32_t* inputs, uint32_t count, int32_t* outputs, uint32_t outputCount);

  FireWireUnit& fUnit;
  Model fModel;
  mutable std::mutex fLock;
  State fState;
  State fPresets[kPresets];
  bool fPresetStored[kPresets] = {};
  uint32_t fAssignment = 0;
  uint32_t fPanelWords[4];
  bool fPanelClaimed = false;
  uint32_t fRefreshes = 0;
  std::vector<PanelEvent> fPanelEvents;
  bool fEventPending = false;
  uint32_t fPendingEvent = 0;
  uint32_t fMeterSource = 0;
  std::set<uint32_t> fSyncPresent;
  // The round being sent and the peaks since each channel's last meter.
  std::vector<Packet> fRound;
  size_t fRoundAt = 0;
  float fPeaks[kInputs] = {};
};

}  // namespace hardware
