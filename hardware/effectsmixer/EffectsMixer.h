// The effects mixer of a simulated mk3 unit (on FireWire products 21, 23,
// 25 and 27; on USB and PCI Express their hybrids): its mixer store, the
// mixer-message port through which the host reads and writes it, its front
// panel, the registers around it, the mix it applies to the unit's inputs
// and the meter stream it sends beside the audio. The mixer is the same on
// every bus; the unit it sits in (its MixerPort) carries its messages,
// registers and frames the way its bus does.
//
// Registers (offsets from 0xFFFF_F000_0000):
//   0x0B14  configuration word: rate field 0x700, word clock follows the
//           system clock while bit 0x8000000 is set
//   0x0B1C  stream condition: 0x20000 and 0x100000 are recorded, 0x200000
//           resets the mixer to its defaults
//   0x0B30  panel commands (also reached at 0xF000_0B30): two ASCII letters
//           in bits 16-31 ("Se" claimed, "Sd" released, "Sr" refresh, "Sa",
//           "Sf", "Sp" the parts of a panel event, each followed by its value)
//   0x0C04  assignment: phones bits 0-3, item 21 bits 4-7, item 22 bits
//           8-12, listenback engaged bit 22, talkback engaged bit 23
//   0x0C40..0x0C4C  the name of the preset to store (16 characters)
//   0x0C50  preset command: 0x01000000 | n recalls preset n, 0x02000000 | n
//           stores the mixer as preset n under the name
//   0x0C94  main configuration word: input optical bank A on bit 0 (TOSLINK
//           with bit 16), bank B bit 1 (20); output bank A bit 8 (18), bank B
//           bit 9 (22)
//   0x5000 + 16 n  the stored name of preset n (16 bytes)
//
// Mixer messages arrive as block writes to the message port (0xFFFF_0001_0000
// on FireWire, its low 32 bits on the other buses; the packets of
// MixerLink); the unit answers with a packet every 10 ms in a status block,
// a 4-byte one when it has nothing to say. Values are stored by wire
// address (bits 24-31 area, 16-23 group, 8-15 item, 0-7 index): bytes and
// floats apart, as they arrived. An "a" asks for the whole store, sent back
// as "I" runs of its bytes and "F" runs of its floats.
//
// Mixing: mix m (0-7) sums the unit's mixer inputs c with the stored mix
// input values at area 2, group 2 + c, index m (mute item 0, solo item 1,
// pan item 2 from -1 to 1 with an equal-power law, fader item 3 as a
// linear gain), then the mix's own mute (group 0 item 1) and fader (item 2,
// 1.0 until set), onto the output pair its assignment (group 0 item 0)
// names; the sum is added to what the host plays on that pair.
//
// Meters: every frame the unit talks carries a device packet: on FireWire
// payload byte 0 above 7 (bit 3 set; bit 1 carries the serial sample
// position); the next byte of the meter stream in the frame's message byte
// (payload byte 2 on FireWire, frame byte 8 on USB, data byte 2 on PCI
// Express), and two 3-byte analysis samples (mixer inputs 0 and 1) at the
// model's meter offset (6 bytes further on USB, whose samples start there). The meter stream repeats, per 1/30 s: eight 0xFF marker bytes,
// then the level block of N + 7 I + 2 M + 4 O little-endian floats (N clip
// indicators, I input and O output channels of the present pairs, M mix
// channels of the rate), then the trailing bytes; at the doubled and
// quadrupled rates every byte is sent 2 or 4 times. Levels are the peak
// and the mean square of each channel over the frame (full scale 1.0).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "hardware/effectsmixer/MixerLink.h"
#include "hardware/effectsmixer/MixerPort.h"
#include "hardware/firewire/UnitStreams.h"

namespace hardware {

class EffectsMixer : private MixerLink::Handler {
 public:
  static constexpr uint64_t kMessagePort = 0xFFFF00010000ull;
  // The message port as the 32-bit buses address it.
  static constexpr uint32_t kMessagePort32 = 0x00010000u;
  static constexpr uint32_t kConfigWord = 0x0B14;
  static constexpr uint32_t kStreamCondition = 0x0B1C;
  static constexpr uint32_t kPanelCommand = 0x0B30;
  static constexpr uint32_t kAssignment = 0x0C04;
  static constexpr uint32_t kPresetName = 0x0C40;
  static constexpr uint32_t kPresetCommand = 0x0C50;
  static constexpr uint32_t kMainConfigWord = 0x0C94;
  static constexpr uint32_t kInfoBlocks = 0x5000;
  static constexpr uint32_t kPresets = 16;
  static constexpr uint32_t kMixes = 8;
  // Ticks of 100 ns between two status blocks.
  static constexpr int64_t kSendInterval = 100'000;
  static constexpr uint32_t kMessageByte = 2;
  static constexpr uint8_t kDevicePacketMark = 0x08;

  // Constants of a model family.
  struct Model {
    uint32_t productId = 21;
    uint32_t meterOffset = 54;
    // Largest channel counts of the mixer, clip indicators (N) and the mix
    // channels metered at rate class 1, 2 and 4.
    uint32_t maxInputs = 28;
    uint32_t maxOutputs = 30;
    uint32_t clipIndicators = 2;
    uint32_t mixChannels[3] = {16, 16, 8};
    // The mixer's inputs as channels of the stream the unit talks
    // (-1: an input the stream does not carry).
    std::vector<int32_t> inputChannels;
  };
  // The model of a product id; the Tavrikmk3's for an unknown one.
  static Model ModelOf(uint32_t productId);
  // The FireWire product whose mixer a hybrid unit on USB or PCI Express
  // carries (48 the Zudovadu3's, 55 the Vuvuzara3's, 53, 57 and 71 the
  // Tavrikmk3's); 0 for a product without the effects mixer.
  static uint32_t MixerProductOf(uint32_t usbOrPcieProduct);
  // The registers whose writes the mixer acts on (the unit hands them to
  // RegisterWritten).
  static bool Watches(uint32_t offset);

  // Which pairs are present and where their meters lie.
  struct MeterLayout {
    uint32_t rateClass = 1;
    uint32_t mixChannels = 16;
    uint32_t trailingBytes = 0;
    // Per pair its position among the present pairs, or -1.
    int32_t inputPairs[16];
    int32_t outputPairs[16];
    uint32_t presentInputs = 0;
    uint32_t presentOutputs = 0;
    uint32_t BlockFloats(uint32_t clip) const { return clip + 7 * presentInputs + 2 * mixChannels + 4 * presentOutputs; }
  };

  EffectsMixer(MixerPort& port, const Model& model, const MixerPort::FrameFormat& frames);
  ~EffectsMixer() override;
  EffectsMixer(const EffectsMixer&) = delete;
  EffectsMixer& operator=(const EffectsMixer&) = delete;

  // The unit's stream layout at a rate code, from its optical banks.
  StreamLayout LayoutFor(uint32_t rateCode) const;
  MeterLayout CurrentMeterLayout() const;

  // ---- what the unit hands the mixer ----
  // A packet written to the message port; false when the unit refuses it
  // (RefuseNext), which the host's bus reports as a failed write.
  bool TakeMessage(const uint8_t* bytes, uint32_t length);
  // A write of a watched register, after it landed.
  void RegisterWritten(uint32_t offset, uint32_t value);
  // The hooks of the unit's streams: meters into the talked frames, the
  // mix onto the heard ones.
  FrameHooks Hooks();

  // Sends the status blocks due at `now` (100 ns ticks of the machine
  // clock): one per 10 ms since the last, at most 16 at once.
  void Service(int64_t now);
  // One status block now, whatever the time.
  void SendPacket();

  // ---- the store ----
  bool HasValue(uint32_t address) const;
  // 0 for an address never set.
  float FloatAt(uint32_t address) const;
  uint8_t ByteAt(uint32_t address) const;
  // The front panel: a knob or switch moved on the unit; the host hears it
  // as an "f" (or "i") message.
  void TurnKnob(uint32_t address, float value);
  void PressSwitch(uint32_t address, uint8_t value);

  // ---- what the host did ----
  uint32_t LinkState() const;
  uint64_t PacketsReceived() const;
  uint64_t PacketsRefused() const;
  // The next `count` message writes are refused.
  void RefuseNext(int count);
  bool PanelClaimed() const;
  uint32_t PanelRefreshes() const;
  // Panel events as {strip, channel, value c, value d}.
  std::vector<std::vector<uint32_t>> PanelEvents() const;
  bool TalkbackEngaged() const;
  bool ListenbackEngaged() const;
  std::vector<uint32_t> StreamConditions() const;

  // Address helpers of the wire format.
  static uint32_t Address(uint32_t area, uint32_t group, uint32_t item, uint32_t index) {
    return area << 24 | (group & 0xFF) << 16 | (item & 0xFF) << 8 | (index & 0xFF);
  }
  static uint32_t MixInput(uint32_t mix, uint32_t input, uint32_t item) { return Address(2, input + 2, item, mix); }
  static uint32_t MixOwn(uint32_t mix, uint32_t item) { return Address(2, 0, item, mix); }

 private:
  struct Stored {
    uint8_t width;  // 1 byte, 4 float
    uint8_t byte;
    float value;
  };
  struct Levels {
    float peak[32];
    double sum[32];
  };

  // MixerLink::Handler
  void All() override;
  void Byte(uint32_t address, uint8_t value) override;
  void Float(uint32_t address, float value) override;
  void Text(const std::string& text) override { fLastText = text; }

  void OnPanelCommand(uint32_t value);
  void OnPresetCommand(uint32_t value);
  void LoadDefaults();
  void QueueAll();
  float StoredFloat(uint32_t address, float otherwise) const;
  bool StoredOn(uint32_t address) const;
  // The mixer inputs' samples of a frame (normalised).
  void MixerInputs(const int32_t* inputs, uint32_t count, float* out) const;
  // Mix m's left and right of a frame.
  void MixFrame(const float* in, float mix[kMixes][2]) const;
  void OnTalked(uint64_t frame, const int32_t* inputs, uint32_t count, uint8_t* payload, uint32_t bytes);
  void OnHeard(uint64_t frame, const int32_t* inputs, uint32_t count, int32_t* outputs, uint32_t outputCount);
  // Starts the next meter frame from the levels collected so far.
  void BuildMeterFrame();
  MeterLayout MeterLayoutOf(uint32_t configWord, uint32_t mainConfigWord) const;
  uint32_t RateClassLocked() const;

  MixerPort& fPort;
  Model fModel;
  MixerPort::FrameFormat fFrames;
  mutable std::mutex fLock;
  MixerLink fLink;
  std::map<uint32_t, Stored> fStore;
  std::map<uint32_t, Stored> fPresetStore[kPresets];
  std::string fLastText;
  int64_t fLastSent = -1;
  uint64_t fReceived = 0;
  uint64_t fRefused = 0;
  int fRefuse = 0;
  bool fPanelClaimed = false;
  uint32_t fRefreshes = 0;
  std::vector<std::vector<uint32_t>> fPanelEvents;
  std::vector<uint32_t> fPanelPending;
  std::vector<uint32_t> fConditions;
  uint32_t fPresetNameWords[4] = {};
  // Levels collected for the next meter frame: mixer inputs, mix channels
  // (2 per mix), outputs; frames counted.
  Levels fInputLevels{};
  Levels fMixLevels{};
  Levels fOutputLevels{};
  uint64_t fInputFrames = 0;
  uint64_t fOutputFrames = 0;
  // The meter frame being sent and the position in it (counted in stream
  // bytes, each byte repeated rate-class times).
  std::vector<uint8_t> fMeterFrame;
  size_t fMeterPosition = 0;
  uint32_t fMeterRepeat = 1;
};

}  // namespace hardware
