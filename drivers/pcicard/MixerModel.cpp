#include "drivers/pcicard/MixerModel.h"

namespace sl {

MixerModel::MixerModel() {
  for (uint32_t v = 0; v < kVoices; ++v) fVoices[v].number = static_cast<uint8_t>(v);
  Reset(OutputGroup::kNotGenerated);
}

void MixerModel::Reset(int32_t mode) {
  for (auto& v : fVoices) {
    v.state = MixerVoice::kFree;
    v.next = v.previous = nullptr;
    v.flag = 0;
  }
  for (uint32_t g = 0; g < kGroups; ++g) {
    OutputGroup& group = fGroups[g];
    group.mode = mode;
    group.listed = 0;
    group.voiceCount = 0;
    group.head = nullptr;
    group.metered = 0;
    // The pair after every twelfth starts the next 24-channel block, one
    // word further on.
    const uint8_t stride = (g % 12) == 11 ? 3 : 2;
    group.stride[0] = stride;
    group.stride[1] = stride;
  }
}

void MixerModel::AddVoice(uint32_t voice, uint32_t group, bool monitor, uint8_t state) {
  if (voice >= kVoices || group >= kGroups) return;
  MixerVoice& v = fVoices[voice];
  if (v.state != MixerVoice::kFree) Unlink(v);
  OutputGroup& g = fGroups[group];
  v.state = state;
  v.group = static_cast<uint8_t>(group);
  v.flag = monitor ? 1 : 0;
  v.previous = nullptr;
  v.next = g.head;
  if (g.head) g.head->previous = &v;
  g.head = &v;
  ++g.voiceCount;
}

void MixerModel::MarkLeaving(uint32_t voice) {
  if (voice < kVoices && fVoices[voice].state != MixerVoice::kFree) fVoices[voice].state = MixerVoice::kLeaving;
}

void MixerModel::Unlink(MixerVoice& v) {
  OutputGroup& g = fGroups[v.group];
  if (v.previous)
    v.previous->next = v.next;
  else if (g.head == &v)
    g.head = v.next;
  if (v.next) v.next->previous = v.previous;
  v.next = v.previous = nullptr;
  if (g.voiceCount) --g.voiceCount;
}

void MixerModel::Commit() {
  for (auto& v : fVoices) {
    if (v.state == MixerVoice::kAdded) {
      v.state = MixerVoice::kActive;
    } else if (v.state == MixerVoice::kLeaving) {
      Unlink(v);
      v.state = MixerVoice::kFree;
    }
  }
}

void MixerModel::SetMeteredGroup(int32_t group) {
  for (uint32_t g = 0; g < kGroups; ++g) fGroups[g].metered = static_cast<int32_t>(g) == group ? 1 : 0;
}

}  // namespace sl
