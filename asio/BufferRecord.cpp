#include "asio/BufferRecord.h"

#include <cstring>

namespace zarnasio {

namespace {
constexpr uint32_t kGroupFrames = 16;
}

BufferRecord::BufferRecord(bool input, int32_t channel, uint32_t frames, bool packed, uint32_t enabledInputs,
                           uint32_t enabledOutputs)
    : fInput(input), fPacked(packed), fGroups(frames / kGroupFrames), fChannel(channel) {
  const uint32_t g = packed ? 12 : 16;
  const uint32_t c = static_cast<uint32_t>(channel);
  fOffset = (input ? enabledOutputs + 1 + c : c + 1) * g;
  fStride = (enabledInputs + enabledOutputs + 2) * g;
  fStorage = std::make_unique<int32_t[]>(2ull * frames);
  fHalf0 = fStorage.get();
  fHalf1 = fStorage.get() + frames;
}

void BufferRecord::UnpackSlot(const uint32_t* w, int32_t* s) {
  for (int run = 0; run < 4; ++run, w += 3, s += 4) {
    const uint32_t s0 = w[0] >> 8;
    const uint32_t s1 = ((w[0] & 0xFF) << 16) | (w[1] >> 16);
    const uint32_t s2 = ((w[1] & 0xFFFF) << 8) | (w[2] >> 24);
    const uint32_t s3 = w[2] & 0xFFFFFF;
    s[0] = static_cast<int32_t>(s0 << 8);
    s[1] = static_cast<int32_t>(s1 << 8);
    s[2] = static_cast<int32_t>(s2 << 8);
    s[3] = static_cast<int32_t>(s3 << 8);
  }
}

void BufferRecord::AddIntoPackedSlot(uint32_t* w, const int32_t* host) {
  int32_t card[16];
  UnpackSlot(w, card);
  for (int run = 0; run < 4; ++run, w += 3) {
    uint32_t s[4];
    for (int k = 0; k < 4; ++k) {
      const uint32_t old = static_cast<uint32_t>(card[run * 4 + k]) >> 8;
      s[k] = (old + static_cast<uint32_t>(host[run * 4 + k] >> 8)) & 0xFFFFFF;
    }
    w[0] = s[0] << 8 | s[1] >> 16;
    w[1] = s[1] << 16 | s[2] >> 8;
    w[2] = s[2] << 24 | s[3];
  }
}

void BufferRecord::CopyIn(const uint32_t* inputBase, int32_t half) {
  const uint32_t* slot = inputBase + fOffset;
  int32_t* out = Half(half);
  for (uint32_t g = 0; g < fGroups; ++g, slot += fStride, out += kGroupFrames) {
    if (fPacked) UnpackSlot(slot, out);
    else std::memcpy(out, slot, kGroupFrames * sizeof(int32_t));
  }
}

void BufferRecord::AddOut(uint32_t* outputBase, int32_t half) {
  uint32_t* slot = outputBase + fOffset;
  const int32_t* in = Half(half);
  for (uint32_t g = 0; g < fGroups; ++g, slot += fStride, in += kGroupFrames) {
    if (fPacked) {
      AddIntoPackedSlot(slot, in);
    } else {
      for (uint32_t k = 0; k < kGroupFrames; ++k) slot[k] += static_cast<uint32_t>(in[k]);
    }
  }
}

}  // namespace zarnasio
