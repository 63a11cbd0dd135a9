// The PCI video cards' formats: one row of the family's exported table
// with its frame byte count, looked up from a code and flags.
#pragma once

#include "video/lib/VideoFormat.h"

class PCIVideoFormat : public VideoFormatImpl {
 public:
  struct FormatData {
    uint32_t code;
    uint32_t flags;
    uint32_t bytesPerLine;
    float width;
    float height;
    UString name;
    // For the fixed-size rows (flag 0x400), else 0.
    uint32_t frameBytes;
  };
  static constexpr unsigned long kNumberOfFormats = 30;
  static const FormatData kFormatTable[kNumberOfFormats];

  // Row 0.
  PCIVideoFormat();
  PCIVideoFormat(unsigned long code, VideoFormat::Flags flags);
  PCIVideoFormat(const PCIVideoFormat& other);
  PCIVideoFormat& operator=(const PCIVideoFormat& other);
  ~PCIVideoFormat() override;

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

  unsigned long GetNumberOfExtraLinesAbove() const;
  unsigned long GetNumberOfExtraLinesBelow() const;
  unsigned long GetTotalNumberOfLines() const;
  unsigned long GetOffsetToFrameData() const;
  unsigned long BytesPerLine() const;
  // Paints every line of a slot (all total lines) black in the row's
  // sample layout.
  void ClearFrameToBlack(void* slot) const;

  static unsigned long GetNumberOfPlaybackFormats();
  // Throws unsigned long -50 for n at or above the count.
  static VideoFormat GetNthPlaybackFormat(unsigned long n);

 private:
  explicit PCIVideoFormat(const FormatData& row);

  FormatData fRow;
};
