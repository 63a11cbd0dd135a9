// One host channel of the stream: where its samples lie in the card buffer
// and the host's two halves. A period of the card buffer is a run of
// 16-frame groups; each group holds a slot per channel (slot 0 unused, the
// enabled outputs, the enabled inputs, one last slot), 16 words unpacked or
// 12 words packed (16 samples of 24 bits). The host sees 32-bit samples; a
// packed sample fills the upper three bytes, the low byte is 0.
#pragma once

#include <cstdint>
#include <memory>

namespace zarnasio {

class BufferRecord {
 public:
  // Offsets and strides follow from the enabled counts at creation.
  BufferRecord(bool input, int32_t channel, uint32_t frames, bool packed, uint32_t enabledInputs,
               uint32_t enabledOutputs);

  bool IsInput() const { return fInput; }
  int32_t Channel() const { return fChannel; }
  bool Packed() const { return fPacked; }
  uint32_t Offset() const { return fOffset; }
  uint32_t Stride() const { return fStride; }
  int32_t* Half(int32_t index) { return index ? fHalf1 : fHalf0; }

  // Copies this period's card slots into the host half.
  void CopyIn(const uint32_t* inputBase, int32_t half);
  // Adds the host half into the card slots (wrapping).
  void AddOut(uint32_t* outputBase, int32_t half);

  // One packed slot: 16 samples of 24 bits in 12 words.
  static void UnpackSlot(const uint32_t* slot, int32_t* samples);
  static void AddIntoPackedSlot(uint32_t* slot, const int32_t* samples);

 private:
  bool fInput;
  bool fPacked;
  uint32_t fGroups;
  int32_t fChannel;
  uint32_t fOffset;
  uint32_t fStride;
  std::unique_ptr<int32_t[]> fStorage;
  int32_t* fHalf0;
  int32_t* fHalf1;
};

}  // namespace zarnasio
