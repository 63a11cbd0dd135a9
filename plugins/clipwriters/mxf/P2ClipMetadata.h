// The values of a clip's P2 clip XML file, collected while the clip is
// written, and the writing of the document at close.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "framework/core/UString.h"

class P2ClipMetadata {
 public:
  static std::unique_ptr<P2ClipMetadata> Create();

  void SetClipName(const char* name);
  void SetUserClipName(const UString& name);
  // The 32 bytes of the clip's UMID, written as the material number first
  // (bytes 0-15, 24-31, 16-23).
  void SetGlobalClipID(const uint8_t* umid);
  void SetDuration(int64_t frames);
  // Denominator, then numerator of the edit rate: "1001/30000".
  void SetEditUnit(int32_t a, int32_t b);
  void SetCodec(const char* codec);
  void SetVideoDataSize(int64_t bytes);
  void SetValidAudioFlag(bool valid);
  void SetDropFrameFlag(bool drop);
  // "50i", "59.94i", "23.98p": an interlaced rate counts fields.
  void SetFrameRate(int32_t numerator, int32_t denominator, bool interlaced);
  void SetStartTimecode(int hours, int minutes, int seconds, int frames);
  void SetPulldown(const UString& pulldown);
  void SetAspectRatio(int32_t numerator, int32_t denominator);
  // The list of audio data sizes grows with empty texts or shrinks to it.
  void SetAudioChannelCount(int32_t count);
  // An index outside the channel count is ignored.
  void SetAudioDataSize(int32_t channel, int64_t bytes);
  void SetSamplingRate(int32_t rate);
  void SetBitsPerSample(int32_t bits);
  // Seconds since 1970-01-01 UTC; 0 leaves the date out of the document.
  void SetCreationDate(int64_t seconds) { fCreationDate = seconds; }
  void SetLastUpdateDate(int64_t seconds) { fLastUpdateDate = seconds; }
  void SetStartDate(int64_t seconds) { fStartDate = seconds; }
  void SetEndDate(int64_t seconds) { fEndDate = seconds; }

  // The whole document; the XML writer's failures are thrown as -50.
  void WriteXML(std::ostream& stream) const;

  const UString& FrameRate() const { return fFrameRate; }
  const UString& StartTimecode() const { return fStartTimecode; }
  const UString& GlobalClipID() const { return fGlobalClipID; }

 private:
  int32_t fAudioChannelCount = 0;
  UString fClipName;
  UString fUserClipName;
  UString fGlobalClipID;
  UString fDuration;
  UString fEditUnit;
  UString fCodec;
  UString fVideoDataSize;
  bool fValidAudioFlag = false;
  bool fDropFrameFlag = false;
  UString fFrameRate;
  UString fStartTimecode;
  UString fPulldown;
  UString fAspectRatio;
  std::vector<UString> fAudioDataSizes;
  UString fSamplingRate;
  UString fBitsPerSample;
  int64_t fCreationDate = 0;
  int64_t fLastUpdateDate = 0;
  int64_t fStartDate = 0;
  int64_t fEndDate = 0;
};
