// The output pins of the capture source filters, live capture pins as a
// capture graph builder expects them: pin category capture (answered
// through their property set), push sources without latency, their stream
// configuration and stream control, and one media type each. The video pin
// delivers each frame in a buffer of its own; the audio pin fills buffers
// of 24576 sample frames and delivers each when full, the last one when
// recording stops.
#pragma once

#include <cstdint>

#include "platform/dshow/baseclasses.h"
#include "plugins/clipwriters/AutoCom.h"
#include "plugins/clipwriters/CapturePinFormats.h"

namespace Orvanta {

class CaptureOutputPin : public CBaseOutputPin,
                         public CBaseStreamControl,
                         public IAMStreamConfig,
                         public IAMPushSource,
                         public IKsPropertySet {
 public:
  CaptureOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, LPCWSTR name,
                   CapturePinFormat& format);
  DECLARE_IUNKNOWN
  // IBaseFilter is the owning filter's; then the output pin's interfaces,
  // stream control, stream configuration, push source, property set.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

  HRESULT CheckMediaType(const CMediaType* type) override { return fPinFormat.CheckMediaType(type); }
  HRESULT GetMediaType(int position, CMediaType* type) override { return fPinFormat.GetMediaType(position, type); }

  HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* type) override { return fPinFormat.SetFormat(type); }
  HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** type) override { return fPinFormat.GetFormat(type); }
  HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* count, int* size) override {
    return fPinFormat.GetNumberOfCapabilities(count, size);
  }
  HRESULT STDMETHODCALLTYPE GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override {
    return fPinFormat.GetStreamCaps(index, type, caps);
  }

  HRESULT STDMETHODCALLTYPE GetLatency(REFERENCE_TIME* latency) override;
  HRESULT STDMETHODCALLTYPE GetPushSourceFlags(ULONG* flags) override;
  HRESULT STDMETHODCALLTYPE SetPushSourceFlags(ULONG flags) override;
  HRESULT STDMETHODCALLTYPE SetStreamOffset(REFERENCE_TIME offset) override;
  HRESULT STDMETHODCALLTYPE GetStreamOffset(REFERENCE_TIME* offset) override;
  HRESULT STDMETHODCALLTYPE GetMaxStreamOffset(REFERENCE_TIME* offset) override;
  HRESULT STDMETHODCALLTYPE SetMaxStreamOffset(REFERENCE_TIME offset) override;

  HRESULT STDMETHODCALLTYPE Set(REFGUID set, DWORD id, void* instance, DWORD instanceBytes, void* data,
                                DWORD dataBytes) override;
  HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, void* instance, DWORD instanceBytes, void* data,
                                DWORD dataBytes, DWORD* returned) override;
  HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

 protected:
  // Takes buffers until `count` are held or none comes, then hands them
  // all back: once it returns, downstream holds none.
  void TakeEveryBuffer(long count);

 private:
  CapturePinFormat& fPinFormat;
  REFERENCE_TIME fStreamOffset = 0;
};

class VideoCapturePin final : public CaptureOutputPin {
 public:
  static constexpr long kBuffers = VideoPinFormat::kBuffers;
  VideoCapturePin(CBaseFilter* filter, CCritSec* lock, const VideoFormat& format, double frameRate);
  // 32 buffers of one frame each.
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  // Waits for a free buffer; the frame (cut to the buffer, a short one
  // ending in zeros) is stamped one frame duration after the last one.
  // False when no buffer came or the multiplexer refused it.
  bool DeliverFrame(const void* data, uint32_t bytes);
  // Returns once downstream has handed back every frame.
  void WaitForBuffers();
  int64_t GetFrameDuration() const { return fVideo.GetFrameDuration(); }
  const VideoPinFormat& Format() const { return fVideo; }

 private:
  VideoPinFormat fVideo;
};

class AudioCapturePin final : public CaptureOutputPin {
 public:
  static constexpr long kBuffers = AudioPinFormat::kBuffers;
  AudioCapturePin(CBaseFilter* filter, CCritSec* lock, uint32_t sampleRate, uint32_t channelCount,
                  uint32_t bitsPerSample);
  // 16 buffers of 24576 sample frames.
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  // Fills buffers with interleaved audio and delivers each full one.
  // False when a buffer could not be had or the multiplexer refused one.
  bool AppendSamples(const void* data, uint32_t bytes);
  // Delivers the partly filled buffer with its whole sample frames, then
  // waits until downstream has handed back every buffer.
  void FlushAndWait();
  uint32_t GetBlockAlign() const { return fAudio.GetBlockAlign(); }
  uint32_t GetBufferSize() const { return fAudio.GetBufferSize(); }
  const AudioPinFormat& Format() const { return fAudio; }

 private:
  HRESULT DeliverFilled();

  AudioPinFormat fAudio;
  AutoCom<IMediaSample> fSample;  // being filled
  BYTE* fWrite = nullptr;
  uint32_t fFilled = 0;
  uint32_t fFree = 0;
};

}  // namespace Orvanta
