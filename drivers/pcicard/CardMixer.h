// The card mixer: which cells and monitors get one of the DSP's mixing
// voices, the voices' gain pairs with their pan law and ramps, the voice
// input map, the input trims, and the mixer model from which the DSP
// program is generated and handed to the DSP. It reaches the card through
// CardMixerHost, so it runs the same on the card and on a test's DSP
// memory.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"
#include "drivers/pcicard/MixerModel.h"

namespace sl {

// Control block words the mixer uses (byte offsets).
enum : uint32_t {
  kVoiceMapWord = 0,
  kGainTableWord = 4,
  kRampTableWord = 8,
  kProgramSlot1Word = 12,
  kProgramSlot0Word = 16,
  kTrimTableWord = 24,
  kCrossfadeWord = 112,
  kCopyRequestWord = 116,
  kRunSlotWord = 120,
  kCopySourceWord = 248,
  kCopyDestinationWord = 252,
  kCopyLengthWord = 256,
  kSwitchWord = 260,
  kSwitchHandshakeWord = 264,
  kRampStartWord = 268,
  kTrimUpdateWord = 272,
};

class CardMixerHost {
 public:
  virtual uint32_t ReadControl(uint32_t offset) = 0;
  virtual void WriteControl(uint32_t offset, uint32_t value) = 0;
  virtual uint32_t ReadDsp(uint32_t address) = 0;
  virtual void WriteDsp(uint32_t address, uint32_t value) = 0;
  // The preallocated program buffer (kProgramWords; null when there is
  // none) and its bus address.
  virtual uint32_t* ProgramBuffer() = 0;
  virtual uint32_t ProgramBusAddress() = 0;
  virtual uint32_t MixerRateMultiple() = 0;
  virtual void PostMixerEvent(uint32_t code) = 0;

  // The routing the mixer reads.
  virtual bool IsInputActive(uint32_t input) = 0;
  // 1: the first half of a double-rate pair (its partner 12 channels up).
  virtual uint32_t InputPairRole(uint32_t input) = 0;
  // 2: the second half of a double-rate output pair (the odd samples of
  // the output 12 channels down).
  virtual uint32_t OutputPairRole(uint32_t) { return 0; }
  virtual bool IsOutputActive(uint32_t output) = 0;
  virtual bool IsOutputListed(uint32_t output) = 0;
  virtual bool HostMonitoring() = 0;
  virtual bool MonitorOn(uint32_t input) = 0;
  virtual int32_t MonitorOutput(uint32_t input) = 0;
  virtual uint8_t MonitorGain(uint32_t input) = 0;
  virtual uint8_t MonitorPan(uint32_t input) = 0;
  virtual uint8_t Trim(uint32_t input) = 0;
  virtual bool InputSwitch(uint32_t input) = 0;
  // The trim value the DSP applies to an input, for its meter.
  virtual void SetMeterScale(uint32_t, uint8_t) {}

 protected:
  ~CardMixerHost() = default;
};

class CardMixer : public PoolObject {
 public:
  static constexpr uint32_t kInputs = 96;
  static constexpr uint32_t kPairs = 48;
  static constexpr uint32_t kPairBytes = 3 + 5 * kInputs;
  static constexpr uint32_t kRampSteps = 240;

  // `cells`: 48 pairs of {u16 fader, u8 mute, 96 x {u16 level, u8 pan,
  // u8 solo, u8 mute}} (the settings' mixer block).
  CardMixer(CardMixerHost* host, uint8_t* cells, uint32_t stride);
  CardMixer(const CardMixer&) = delete;
  CardMixer& operator=(const CardMixer&) = delete;

  // Every cell and pair at its default (level and fader 0x8000, pan 64,
  // solo 0, mutes 1).
  static void DefaultCells(uint8_t* cells);

  // The gain law: level and fader 0..0x8000, pan 0..128.
  static void GainPair(uint32_t level, uint32_t fader, uint32_t pan, uint32_t* left, uint32_t* right);

  // Cells.
  uint16_t PairFader(uint32_t pair) const;
  uint8_t PairMute(uint32_t pair) const;
  void SetPairFader(uint32_t pair, uint16_t level);
  void SetPairMute(uint32_t pair, bool on);
  uint16_t CellLevel(uint32_t pair, uint32_t input) const;
  uint8_t CellPan(uint32_t pair, uint32_t input) const;
  uint8_t CellSolo(uint32_t pair, uint32_t input) const;
  uint8_t CellMute(uint32_t pair, uint32_t input) const;
  void SetCellLevel(uint32_t pair, uint32_t input, uint16_t level);
  void SetCellPan(uint32_t pair, uint32_t input, uint8_t pan);
  void SetCellSolo(uint32_t pair, uint32_t input, bool on);
  void SetCellMute(uint32_t pair, uint32_t input, bool on);

  // Talkback and listenback, the live state the gains and the schedule
  // follow and the settings stream carries: the input (4095 none), the dim
  // level (128 = unity) and per output pair its flag (the low byte a
  // client set, or the stream's word).
  struct Dim {
    bool engaged = false;
    uint32_t input = 4095;
    uint32_t level = 128;
    uint32_t outputs[kPairs] = {};
  };
  Dim fTalkback;
  Dim fListenback;
  uint32_t fTalkbackLink = 0;
  // Both off, no outputs, levels 128, inputs 4095, the link 0.
  void ResetTalkback();
  // Per pair the dim gain of both its channels (256 = unity): the
  // talkback level on a talkback pair, the listenback level where that is
  // lower or where only listenback is engaged. The period's completion
  // reads them, and whether either is engaged, as they were last set.
  void RecomputeDimGains();
  uint32_t DimGain(uint32_t pair) const { return pair < kPairs ? __atomic_load_n(&fDimGains[pair], __ATOMIC_RELAXED) : 256; }
  bool AnyDimEngaged() const { return __atomic_load_n(&fDimEngaged, __ATOMIC_ACQUIRE); }

  // Card operations.
  void SetStopping(bool on) { fStopping = on; }
  void InitVoicePool(uint32_t count);
  void SetHardwareRateMultiple(uint32_t multiple);
  void ScheduleMixer();
  void RebuildMixerGains();
  void CommitMixer();
  void ApplyMixCell(bool gains, bool schedule);
  void ApplyRateMultiple();
  void ReloadMixer() {
    ScheduleMixer();
    RebuildMixerGains();
  }
  void ApplyInputTrims();
  // The engine starts on new channel orders: each pair's mode and played
  // flag follow the outputs, and when any changed the program is built and
  // handed over anew (a pair the host now plays starts from its samples).
  void RefreshOutputGroups();
  // The DSP was rebooted: everything it held is written again (trims,
  // voice input map, gains) and the program handed over anew.
  void RestoreHardware();
  bool IsMixCellWithinCapacity(uint32_t pair, uint32_t input) const;
  bool IsSoloActive(uint32_t pair);
  uint32_t GetBusLiveInputCount(uint32_t pair) const { return pair < kPairs ? fLiveInputs[pair] : 0; }
  uint32_t LiveMonitors() const { return fLiveMonitors; }
  uint32_t LiveCells() const { return fLiveCells; }
  uint32_t PoolSize() const { return fPoolSize; }
  bool HasCellVoice(uint32_t pair, uint32_t input) const { return fCellVoice[pair][input] != kNone; }
  uint8_t CellVoice(uint32_t pair, uint32_t input) const { return fCellVoice[pair][input]; }
  bool GainsApplied() const { return fGainsApplied; }
  void ClearGainsApplied() { fGainsApplied = false; }
  // The metered pair's group (-1 none), then a new program.
  void SetMeteredGroup(int32_t group);
  // Generates the program and hands it to the DSP; false when it did not
  // fit or the DSP did not take it (the old program runs on).
  bool UploadProgram();
  // Whether a program could not be built or taken since the last call (the
  // DSP then runs the one before).
  bool TakeProgramFailure() {
    const bool failed = fProgramFailed;
    fProgramFailed = false;
    return failed;
  }
  // The voice stride: 96 on the first generation, 180 on the second.
  void SetVoiceStride(uint32_t stride) { fStride = stride; }
  uint32_t VoiceStride() const { return fStride; }
  const uint8_t* TrimBytes() const { return fTrimSent; }
  MixerModel& Model() { return fModel; }

 private:
  static constexpr uint8_t kNone = 0xFF;

  uint8_t* Pair(uint32_t pair) const { return fCells + pair * kPairBytes; }
  uint8_t* Cell(uint32_t pair, uint32_t input) const { return Pair(pair) + 3 + 5 * input; }
  bool CellOn(uint32_t pair, uint32_t input, bool silent, bool solo);
  uint32_t AssignVoice(uint32_t input, uint32_t group, uint32_t level, uint32_t fader, uint32_t pan, bool monitor);
  void ReleaseVoice(uint32_t input, uint32_t voice);
  void SetVoiceInput(uint32_t voice, uint32_t channel);
  void WriteVoiceMap();
  void WriteGainPair(uint32_t voice, uint32_t level, uint32_t fader, uint32_t pan);
  bool RampGainPair(uint32_t voice, uint32_t level, uint32_t fader, uint32_t pan);
  void RampVoice(uint32_t input, uint32_t voice, uint32_t level, uint32_t fader, uint32_t pan, bool* changed);
  void StartRamp();
  void GroupFlags(uint32_t group, int32_t* mode, uint8_t* listed) const;
  void PrepareGroups();
  bool WaitSwitch();
  uint32_t PopFreeVoice();
  uint32_t DimLevel(uint32_t pair, uint32_t input, bool monitor) const;

  CardMixerHost* fHost;
  uint8_t* fCells;
  MixerModel fModel;
  uint8_t fFree[MixerModel::kVoices] = {};
  uint32_t fFreeHead = 0;
  uint32_t fFreeCount = 0;
  uint32_t fStride;
  uint32_t fPoolSize = 0;
  uint32_t fLiveMonitors = 0;
  uint32_t fLiveCells = 0;
  uint32_t fLastPair = kPairs - 1;
  uint32_t fLastInput = kInputs - 1;
  uint8_t fLiveInputs[kPairs] = {};
  bool fStopping = false;
  bool fGainsDirty = false;
  bool fScheduleDirty = false;
  bool fGainsApplied = false;
  uint32_t fSlot = 0;
  int32_t fMeteredGroup = -1;
  // Per cell and per input monitor: voice (kNone), wanted.
  uint8_t fCellVoice[kPairs][kInputs];
  bool fCellWanted[kPairs][kInputs] = {};
  uint8_t fMonitorVoice[kInputs];
  bool fMonitorWanted[kInputs] = {};
  bool fMonitorMoved[kInputs] = {};
  int32_t fMonitorCurrent[kInputs];
  // The voice input map as last written, and its dirty words.
  uint8_t fVoiceMap[MixerModel::kVoices] = {};
  int32_t fMapLow = -1;
  int32_t fMapHigh = -1;
  uint8_t fTrimSent[100];
  uint32_t fDimGains[kPairs];
  bool fDimEngaged = false;
  bool fProgramFailed = false;
};

}  // namespace sl
