// The video modes of a FireWire interface: one mode word per register,
// the capture mode (52) and four playback modes (525-line SD 780, 625-line
// SD 776, 720-line HD 784, 1080-line HD 788). A word packs the standard
// (bits 4-5), the raster (6-7), the rate code (8-10), the format code
// (12-14), the pulldown flag (15) and the playback marker (23). Each class
// fixes its mode's rules; setting a value only changes the mirror, Apply
// corrects the word and writes it.
#pragma once

#include <cstdint>

#include "video/lib/VideoConfig.h"

class FireWireVideoConfig;

// The first of 23.976, 24, 25, 29.97, 30, 50, 59.94 and 60 within 0.02 of
// the rate gives its code (units of 0x1000); any other rate 0x3000.
uint32_t RateToCode(double fps);

class VideoConfig::FireWireConfigMode : public VideoConfig::ConfigMode {
 public:
  static constexpr uint32_t kStandardMask = 0x30;
  static constexpr uint32_t kRasterMask = 0xC0;
  static constexpr uint32_t kRateMask = 0x700;
  static constexpr uint32_t kFormatMask = 0x7000;
  static constexpr uint32_t kPulldown = 0x8000;
  static constexpr uint32_t kPlaybackMarker = 0x800000;

  FireWireConfigMode(FireWireVideoConfig& config, uint32_t address);
  ~FireWireConfigMode() override;

  uint32_t GetFrameRateCode() const override;
  double GetFrameRate() const override;
  bool IsNTSC() const override;
  bool IsProgressive() const override;
  void SetFrameRateCode(uint32_t code) override;
  void ValidateFrameRate() override = 0;
  // Apply without a commit.
  void Apply() override;

  virtual uint32_t GetPALCode() const;
  virtual uint32_t GetResolutionCode() const;
  virtual uint32_t GetFormatCode() const;
  virtual bool IsSDFormat() const;
  virtual bool IsHDFormat() const;
  virtual void SetPALCode(uint32_t code);
  virtual void SetResolutionCode(uint32_t code);
  virtual void SetFormatCode(uint32_t code);
  virtual void SetPulldown(bool on);
  // Corrects and writes the word; the configuration's current playback
  // mode, or the result of committing this one.
  virtual ConfigMode* Apply(bool commit) = 0;

 protected:
  // The rate of the frame-rate table for this word (0 where none).
  double TableRate() const;
  // Changes bits of the word in the mirror only.
  void StoreBits(uint32_t mask, uint32_t bits);
  void StoreRateBits(uint32_t code) { StoreBits(kRateMask, (code >> 4) & kRateMask); }
  void StoreStandard625(bool pal) { StoreBits(kStandardMask, pal ? 0x10 : 0); }
  bool HasPulldownBit() const { return (GetValue() & kPulldown) != 0; }
  // Writes the word, then the commit rule of the playback modes.
  ConfigMode* WriteAndCommit(bool commit);

  FireWireVideoConfig& fConfig;
};

class CaptureConfigMode : public VideoConfig::FireWireConfigMode {
 public:
  explicit CaptureConfigMode(FireWireVideoConfig& config);
  using FireWireConfigMode::Apply;
  double GetFrameRate() const override;
  uint32_t GetPulldown() const override;
  void SetFrameRate(double fps) override;
  void ValidateFrameRate() override;
  ConfigMode* Apply(bool commit) override;
  void SetPALCode(uint32_t code) override;
};

class PlaybackNTSCConfigMode : public VideoConfig::FireWireConfigMode {
 public:
  explicit PlaybackNTSCConfigMode(FireWireVideoConfig& config);
  using FireWireConfigMode::Apply;
  double GetFrameRate() const override;
  uint32_t GetPulldown() const override;
  void SetFrameRate(double fps) override;
  void ValidateFrameRate() override;
  ConfigMode* Apply(bool commit) override;
  void SetPulldown(bool on) override;
};

class PlaybackPALConfigMode : public VideoConfig::FireWireConfigMode {
 public:
  explicit PlaybackPALConfigMode(FireWireVideoConfig& config);
  using FireWireConfigMode::Apply;
  uint32_t GetPulldown() const override;
  void SetFrameRate(double fps) override;
  void ValidateFrameRate() override;
  ConfigMode* Apply(bool commit) override;
};

class Playback720pConfigMode : public VideoConfig::FireWireConfigMode {
 public:
  explicit Playback720pConfigMode(FireWireVideoConfig& config, uint32_t address = 784);
  using FireWireConfigMode::Apply;
  double GetFrameRate() const override;
  uint32_t GetPulldown() const override;
  void SetFrameRateCode(uint32_t code) override;
  void SetFrameRate(double fps) override;
  void ValidateFrameRate() override;
  ConfigMode* Apply(bool commit) override;
  void SetResolutionCode(uint32_t code) override;
  void SetPulldown(bool on) override;
};

class Playback1080iConfigMode : public Playback720pConfigMode {
 public:
  explicit Playback1080iConfigMode(FireWireVideoConfig& config);
  double GetFrameRate() const override;
  void SetFrameRateCode(uint32_t code) override;
  void SetFrameRate(double fps) override;
  void ValidateFrameRate() override;
  void SetResolutionCode(uint32_t code) override;
};
