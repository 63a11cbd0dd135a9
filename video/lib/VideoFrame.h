// VideoFrame: one buffer of a mode's ring with its format, its vertical-
// sync stamp, its timecode and its line-21 caption state. Each family
// derives its frames. The operations are in a fixed slot order that
// clients call by slot: new operations go at the end.
#pragma once

#include <cstdint>

#include "video/lib/VideoFormat.h"

class VideoFrame {
 public:
  VideoFrame& operator=(const VideoFrame& other);

  // ---- the virtual operations, in slot order ----
  virtual ~VideoFrame();
  // Copies the frame out to a client buffer: BytesPerFrame bytes from the
  // frame pointer when the destination holds that many, else nothing.
  virtual void WriteToBuffer(void* destination, unsigned long destinationBytes, unsigned long rowBytes, bool flag,
                             int value);
  // Fills the frame from a client buffer.
  virtual void ReadFromBuffer(const void* source, unsigned long sourceBytes, unsigned long rowBytes) = 0;
  // An ancillary caption packet; frames without an ancillary area do
  // nothing.
  virtual void WriteVANCCaption(uint8_t did, uint8_t sdid, uint8_t count, uint8_t reserved, const uint8_t* data);

  // ---- not virtual ----
  const VideoFormat& GetFormat() const { return fFormat; }
  uint8_t* GetFramePtr() const { return fFrame; }
  uint8_t* GetPtr() const { return fBuffer; }
  uint64_t GetVSyncTimestamp() const { return fVSyncTimestamp; }
  void SetVSyncTimestamp(uint64_t stamp) { fVSyncTimestamp = stamp; }
  uint32_t GetTimecode() const { return fTimecode; }
  uint64_t GetTimecodeTime() const { return fTimecodeTime; }
  void SetTimecode(uint32_t value, uint64_t time) {
    fTimecode = value;
    fTimecodeTime = time;
  }

  // Line 21 of both fields ('2vuy' and 'v210' frames): Write draws a
  // caption word (field 1's pair, then field 2's; bytes not given are the
  // null character 0x80), Clear paints the two lines black again once a
  // caption was drawn.
  bool IsLine21Dirty() const { return fLine21Dirty; }
  void ClearLine21Caption();
  void WriteLine21Caption(const uint8_t* bytes, unsigned long count);

  // The luma value of sample j of a caption line carrying the 17-bit word
  // w (start bit and both characters).
  static int Line21Luma(unsigned j, uint32_t word);

 protected:
  explicit VideoFrame(const VideoFormat& format);
  VideoFrame(const VideoFrame& other);

  VideoFormat fFormat;
  uint8_t* fBuffer = nullptr;
  uint8_t* fFrame = nullptr;
  uint64_t fVSyncTimestamp = 0;
  uint32_t fTimecode = 0;
  uint64_t fTimecodeTime = 0;
  bool fLine21Dirty = false;

 private:
  // The first caption line (field 1; field 2's follows), or null for a
  // frame that carries none; `lineBytes` its length.
  uint8_t* CaptionLine(unsigned long& lineBytes) const;
};
