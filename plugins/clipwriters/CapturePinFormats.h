// The formats side of the capture pins: the one media type each pin
// offers and accepts, its stream capabilities, the pin category it answers
// through its property set, its buffer needs and the time stamps of what
// it delivers (frames one truncated frame duration apart, audio in buffers
// of 24576 sample frames).
#pragma once

#include <cstdint>

#include "platform/dshow/mediatypes.h"
#include "video/lib/VideoFormat.h"

namespace Orvanta {

class CapturePinFormat {
 public:
  virtual ~CapturePinFormat();
  // Position 0 is the pin's one type; others VFW_S_NO_MORE_ITEMS.
  HRESULT GetMediaType(int position, CMediaType* type) const;
  virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) const = 0;
  virtual HRESULT SetFormat(const AM_MEDIA_TYPE* type) const = 0;
  // A new copy of the pin's type (DeleteMediaType frees it).
  HRESULT GetFormat(AM_MEDIA_TYPE** type) const;
  virtual HRESULT GetNumberOfCapabilities(int* count, int* size) const = 0;
  virtual HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) const = 0;
  // The property set: only the pin category, answered as capture.
  static HRESULT Get(REFGUID set, DWORD id, void* instance, DWORD instanceBytes, void* data, DWORD dataBytes,
                     DWORD* returned);
  static HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support);
  const CMediaType& GetPinType() const { return fType; }

 protected:
  CMediaType fType;
  bool fTypeBuilt = false;
};

class VideoPinFormat : public CapturePinFormat {
 public:
  static constexpr int kBuffers = 32;
  VideoPinFormat(const VideoFormat& format, double frameRate);
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) const override;
  HRESULT SetFormat(const AM_MEDIA_TYPE* type) const override;
  HRESULT GetNumberOfCapabilities(int* count, int* size) const override;
  HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) const override;

  int64_t GetFrameDuration() const { return fFrameDuration; }
  uint32_t GetBufferSize() const { return fSampleSize; }
  // The next frame's times; the one after starts where this one stops.
  void Stamp(int64_t& start, int64_t& stop);

 private:
  bool fNTSC;
  long fWidth, fHeight;
  uint32_t fSampleSize;
  uint32_t fBitRate;
  int64_t fFrameDuration;
  int64_t fNextStart = 0;
};

class AudioPinFormat : public CapturePinFormat {
 public:
  static constexpr int kBuffers = 16;
  static constexpr uint32_t kBufferFrames = 24576;
  AudioPinFormat(uint32_t sampleRate, uint32_t channelCount, uint32_t bitsPerSample);
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) const override;
  HRESULT SetFormat(const AM_MEDIA_TYPE* type) const override;
  HRESULT GetNumberOfCapabilities(int* count, int* size) const override;
  HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) const override;

  uint32_t GetBlockAlign() const { return fBlockAlign; }
  uint32_t GetBufferSize() const { return fBlockAlign * kBufferFrames; }
  // The times of a buffer holding `bytes`, in whole sample frames.
  void Stamp(uint32_t bytes, int64_t& start, int64_t& stop);

 private:
  uint32_t fSampleRate, fChannels, fBits, fContainerBits, fBlockAlign;
  int64_t fUnit;
  int64_t fNextStart = 0;
};

}  // namespace Orvanta
