// The card mixer as the DSP program sees it: the 48 output-pair groups and
// the 180 mixing voices, each with the program nodes it contributes. The
// card fills it from its routing; BuildAndSchedule turns it into the DSP's
// program.
#pragma once

#include <cstdint>

#include "drivers/pcicard/DspInstruction.h"

namespace sl {

struct MixerVoice {
  enum : uint8_t { kFree = 0, kActive = 1, kAdded = 2, kLeaving = 3 };
  uint8_t state = kFree;
  uint8_t group = 0;
  uint8_t number = 0;
  uint8_t flag = 0;  // a monitor's voice
  MixerVoice* next = nullptr;
  MixerVoice* previous = nullptr;
  LoadInstr load;
  MpyInstr mpy;
  AddInstr add;
};

struct OutputGroup {
  enum : int32_t { kNormal = 0, kMeteredBus = 1, kNotGenerated = 2 };
  int32_t mode = kNotGenerated;
  uint8_t listed = 0;  // the pair starts from the played samples
  uint8_t voiceCount = 0;
  MixerVoice* head = nullptr;
  uint8_t metered = 0;
  uint8_t stride[2] = {2, 2};
  ZeroInstr zero;
  LoadPairInstr pairLoad[2];
  ShiftRegInstr shift[2];
  OrInstr join;
  AddConstInstr advance;
  ShrInstr shr[2];
  StoreMeterInstr meter[2];
  ShlInstr shl[2];
  SatInstr sat;
  ZeroInstr zeroUpper;
  StoreInstr store[2];
};

class MixerModel {
 public:
  static constexpr uint32_t kGroups = 48;
  static constexpr uint32_t kVoices = 180;

  MixerModel();
  MixerModel(const MixerModel&) = delete;
  MixerModel& operator=(const MixerModel&) = delete;

  // Every voice free, every group empty in the given mode, the store
  // strides skipping the gap after each 24-channel block.
  void Reset(int32_t mode);
  // Puts a voice at the head of the group's list, added (or active).
  void AddVoice(uint32_t voice, uint32_t group, bool monitor, uint8_t state = MixerVoice::kAdded);
  // Marks a voice as leaving; it stays in its group until Commit.
  void MarkLeaving(uint32_t voice);
  // After the DSP runs the program built from the model: added voices
  // become active, leaving voices free.
  void Commit();
  // The metered group (-1: none).
  void SetMeteredGroup(int32_t group);

  OutputGroup fGroups[kGroups];
  MixerVoice fVoices[kVoices];

 private:
  void Unlink(MixerVoice& v);
};

}  // namespace sl
