// PCIVideoFrame: one slot of a PCI card's frame ring as a frame. A capture
// slot holds the two fields of an interlaced picture one after the other
// (SD and 1080 interlaced or segmented), a playback slot holds SD
// interleaved and 1080 interlaced as two field halves; progressive HD is
// one interleaved frame both ways. The frame moves pictures between a
// client's buffer ('2vuy' or 'v210' rows, optionally of another width
// through the codec's scalers) and the slot, repacking 'v210' rows into
// the card's dense 4800-byte lines where the format has them, and writes
// ancillary caption packets into the slot's VANC area.
#pragma once

#include <cstddef>
#include <cstdint>

#include "video/lib/VideoFrame.h"

class PCIVideoFormat;

// 'v210' rows (16 words of three 10-bit samples for every 48 samples) into
// one dense little-end stream of 10-bit samples: each 64 source bytes give
// 60. Answers the bytes written.
size_t PackV210To10Bit(uint8_t* destination, const uint8_t* source, size_t sourceBytes);

class PCIVideoFrame : public VideoFrame {
 public:
  static constexpr unsigned long kVANCBytes = 1024;

  PCIVideoFrame(const VideoFormat& format, uint8_t* slot, unsigned long vancSize, uint8_t* vanc);
  ~PCIVideoFrame() override;

  // Slot to client, fields interleaved; `width` 0 is the format's.
  void WriteToBuffer(void* destination, unsigned long destinationBytes, unsigned long width, bool flag,
                     int value) override;
  // Client to slot.
  void ReadFromBuffer(const void* source, unsigned long sourceBytes, unsigned long width) override;
  // One SMPTE 291M packet at the start of the VANC area.
  void WriteVANCCaption(uint8_t did, uint8_t sdid, uint8_t count, uint8_t reserved, const uint8_t* data) override;

  uint8_t* GetVANC() const { return fVANC; }
  unsigned long GetVANCSize() const { return fVANCSize; }
  // Paints the VANC area with the 10-bit blanking pattern.
  void BlankVANC();
  // Where a capture slot's first and second field lines start, in lines.
  static unsigned long FirstFieldLine(const PCIVideoFormat& format);
  static unsigned long SecondFieldLine(const PCIVideoFormat& format);

 private:
  const PCIVideoFormat* Format() const;
  bool Split() const;

  unsigned long fVANCSize;
  uint8_t* fVANC;
};
