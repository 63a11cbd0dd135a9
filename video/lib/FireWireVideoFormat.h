// The FireWire video interfaces' formats: one row of the family's exported
// table, looked up from a code and flags.
#pragma once

#include "video/lib/VideoFormat.h"

class FireWireVideoFormat : public VideoFormatImpl {
 public:
  struct FormatData {
    uint32_t code;
    uint32_t flags;
    uint32_t bytesPerFrame;
    float width;
    float height;
    UString name;
  };
  static constexpr unsigned long kNumberOfFormats = 28;
  static const FormatData kFormatTable[kNumberOfFormats];

  // Row 0.
  FireWireVideoFormat();
  FireWireVideoFormat(unsigned long code, VideoFormat::Flags flags);
  FireWireVideoFormat(const FireWireVideoFormat& other);
  FireWireVideoFormat& operator=(const FireWireVideoFormat& other);
  ~FireWireVideoFormat() override;

  std::unique_ptr<VideoFormatImpl> Copy() const override;
  std::unique_ptr<VideoFormatImpl> CopyHardwareFormat(const VideoConfigPtr& config) const override;
  bool IsValid() const override;
  unsigned long QTFormat() const override;
  bool IsNTSC() const override;
  bool Equals(const VideoFormatImpl& other) const override;
  unsigned long BytesPerFrame() const override;
  unsigned long GetMaxBytesPerFrame(unsigned long softwareID) const override;
  long Width() const override;
  long Height() const override;
  UString Name() const override;
  VideoFormat::Flags GetFlags() const override;
  bool IsBottomFieldFirst() const override;
  unsigned long GetNumPossibleFrameRates() const override;
  double GetNthPossibleFrameRate(unsigned long n) const override;

  // Bytes of one frame on the bus.
  unsigned long GetFWDataSize(unsigned long softwareID) const;
  // Bytes of one bus packet at the rate.
  unsigned long GetMaxFWPacketSize(unsigned long softwareID, double framesPerSecond) const;
  // Bytes of one segment of a full-raster frame.
  unsigned long GetFullRasterSegmentSize() const;

  static unsigned long GetNumberOfPlaybackFormats();
  // Throws unsigned long -50 for n at or above the count.
  static VideoFormat GetNthPlaybackFormat(unsigned long n);

 private:
  explicit FireWireVideoFormat(const FormatData& row);

  FormatData fRow;
};
