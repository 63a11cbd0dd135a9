// Video formats: the layout of one frame as a client exchanges it with a
// device (pixel format code, raster, bytes, scan and frame rates). Clients
// hold the VideoFormat handle; each device family supplies the
// implementation, whose rows come from the family's exported table.
// VideoFormatImpl's operations are in a fixed slot order that clients call
// by slot: new operations go at the end.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/core/UString.h"

class FireWireVideoFormat;
class PCIVideoFormat;
class VideoConfigPtr;
class VideoService;

class VideoFormat {
 public:
  // The flag word of a format (bits below, combined).
  using Flags = uint32_t;
  static constexpr Flags kNoFlags = 0;
  static constexpr Flags k625Lines = 0x002;
  static constexpr Flags k525Lines = 0x004;
  static constexpr Flags k720Lines = 0x008;
  static constexpr Flags k1080Lines = 0x010;
  // With k525Lines: 480 active lines instead of 486.
  static constexpr Flags k480ActiveLines = 0x020;
  // With k625Lines in the PCI table: the layout with one extra line.
  static constexpr Flags kExtraLine = 0x040;
  // In a request to the PCI family only: the 4800-byte-line 10-bit 1080 rows.
  static constexpr Flags kDense10Bit = 0x080;
  static constexpr Flags kScanMask = 0x300;
  static constexpr Flags kInterlaced = 0x100;
  static constexpr Flags kProgressive = 0x200;
  static constexpr Flags kSegmentedFrame = 0x300;
  // The client's frames are converted (the device runs another format), or
  // the frame size is fixed (compressed kinds).
  static constexpr Flags kConverted = 0x400;

  explicit VideoFormat(std::unique_ptr<class VideoFormatImpl> impl);
  // The service's '2vuy' 525-line format.
  explicit VideoFormat(const VideoService& service);
  VideoFormat(const VideoService& service, unsigned long code, Flags flags);
  // Through the configuration's service; an empty handle gives the unknown
  // format.
  explicit VideoFormat(const VideoConfigPtr& config);
  VideoFormat(const VideoConfigPtr& config, unsigned long code, Flags flags);
  VideoFormat(const VideoFormat& other);
  VideoFormat& operator=(const VideoFormat& other);
  ~VideoFormat();

  bool operator==(const VideoFormat& other) const;
  bool operator!=(const VideoFormat& other) const;

  bool IsValid() const;
  unsigned long QTFormat() const;
  bool IsNTSC() const;
  unsigned long BytesPerFrame() const;
  unsigned long GetMaxBytesPerFrame(unsigned long softwareID) const;
  long Width() const;
  long Height() const;
  UString Name() const;
  Flags GetFlags() const;
  bool IsBottomFieldFirst() const;
  unsigned long GetNumPossibleFrameRates() const;
  double GetNthPossibleFrameRate(unsigned long n) const;
  // Height above 719 lines.
  bool IsHD() const;

  // The implementation when it is of that family, else null.
  const PCIVideoFormat* GetPCIVideoFormat() const;
  const FireWireVideoFormat* GetFireWireVideoFormat() const;
  // The format the device itself runs for this one.
  VideoFormat GetHardwareFormat(const VideoConfigPtr& config) const;

  const VideoFormatImpl* GetImpl() const { return fImpl.get(); }

 private:
  std::unique_ptr<VideoFormatImpl> fImpl;
};

class VideoFormatImpl {
 public:
  virtual ~VideoFormatImpl();
  virtual std::unique_ptr<VideoFormatImpl> Copy() const = 0;
  virtual std::unique_ptr<VideoFormatImpl> CopyHardwareFormat(const VideoConfigPtr& config) const = 0;
  virtual bool IsValid() const = 0;
  virtual unsigned long QTFormat() const = 0;
  virtual bool IsNTSC() const = 0;
  virtual bool Equals(const VideoFormatImpl& other) const = 0;
  virtual unsigned long BytesPerFrame() const = 0;
  virtual unsigned long GetMaxBytesPerFrame(unsigned long softwareID) const = 0;
  virtual long Width() const = 0;
  virtual long Height() const = 0;
  virtual UString Name() const = 0;
  virtual VideoFormat::Flags GetFlags() const;
  virtual bool IsBottomFieldFirst() const = 0;
  virtual unsigned long GetNumPossibleFrameRates() const = 0;
  virtual double GetNthPossibleFrameRate(unsigned long n) const = 0;
};

// The absence of a format.
class UnknownVideoFormat : public VideoFormatImpl {
 public:
  static constexpr unsigned long kCode = 0x3F3F3F3F;  // '????'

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
};

// A four-character code from its text, first character in the top byte.
constexpr unsigned long FourCC(const char (&text)[5]) {
  return (static_cast<unsigned long>(static_cast<unsigned char>(text[0])) << 24) |
         (static_cast<unsigned long>(static_cast<unsigned char>(text[1])) << 16) |
         (static_cast<unsigned long>(static_cast<unsigned char>(text[2])) << 8) |
         static_cast<unsigned long>(static_cast<unsigned char>(text[3]));
}
