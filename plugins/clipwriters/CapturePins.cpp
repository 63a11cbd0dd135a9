#include "plugins/clipwriters/CapturePins.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Orvanta {

namespace {
constexpr REFERENCE_TIME kMaxStreamOffset = 1000000;  // 100 ms
}  // namespace

CaptureOutputPin::CaptureOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, LPCWSTR name,
                                   CapturePinFormat& format)
    : CBaseOutputPin(objectName, filter, lock, nullptr, name), fPinFormat(format) {}

HRESULT CaptureOutputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IBaseFilter) return fFilter->QueryInterface(iid, object);
  HRESULT hr = CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
  if (SUCCEEDED(hr)) return hr;
  if (iid == IID_IAMStreamControl) return GetInterface(static_cast<IAMStreamControl*>(this), object);
  if (iid == IID_IAMStreamConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), object);
  if (iid == IID_IAMPushSource || iid == IID_IAMLatency)
    return GetInterface(static_cast<IAMPushSource*>(this), object);
  if (iid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), object);
  return hr;
}

HRESULT CaptureOutputPin::GetLatency(REFERENCE_TIME* latency) {
  if (!latency) return E_POINTER;
  *latency = 0;
  return S_OK;
}

HRESULT CaptureOutputPin::GetPushSourceFlags(ULONG* flags) {
  if (!flags) return E_POINTER;
  *flags = 0;
  return S_OK;
}

HRESULT CaptureOutputPin::SetPushSourceFlags(ULONG) { return E_NOTIMPL; }

HRESULT CaptureOutputPin::SetStreamOffset(REFERENCE_TIME offset) {
  fStreamOffset = offset;
  return S_OK;
}

HRESULT CaptureOutputPin::GetStreamOffset(REFERENCE_TIME* offset) {
  if (!offset) return E_POINTER;
  *offset = fStreamOffset;
  return S_OK;
}

HRESULT CaptureOutputPin::GetMaxStreamOffset(REFERENCE_TIME* offset) {
  if (!offset) return E_POINTER;
  *offset = kMaxStreamOffset;
  return S_OK;
}

HRESULT CaptureOutputPin::SetMaxStreamOffset(REFERENCE_TIME) { return S_OK; }

HRESULT CaptureOutputPin::Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) { return E_NOTIMPL; }

HRESULT CaptureOutputPin::Get(REFGUID set, DWORD id, void* instance, DWORD instanceBytes, void* data,
                              DWORD dataBytes, DWORD* returned) {
  return CapturePinFormat::Get(set, id, instance, instanceBytes, data, dataBytes, returned);
}

HRESULT CaptureOutputPin::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  return CapturePinFormat::QuerySupported(set, id, support);
}

void CaptureOutputPin::TakeEveryBuffer(long count) {
  std::vector<IMediaSample*> held;
  for (long i = 0; i < count; ++i) {
    IMediaSample* sample = nullptr;
    if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0)) || !sample) break;
    held.push_back(sample);
  }
  for (IMediaSample* sample : held) sample->Release();
}

namespace {

// The buffer size a pin asks for; alignment as the allocator proposes.
HRESULT Agree(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request, long buffers, long bytes) {
  if (!allocator || !request) return E_POINTER;
  if (bytes <= 0) return E_UNEXPECTED;
  request->cBuffers = buffers;
  request->cbBuffer = bytes;
  request->cbPrefix = 0;
  if (request->cbAlign <= 0) request->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = allocator->SetProperties(request, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < bytes || actual.cBuffers < buffers ? E_FAIL : S_OK;
}

}  // namespace

VideoCapturePin::VideoCapturePin(CBaseFilter* filter, CCritSec* lock, const VideoFormat& format, double frameRate)
    : CaptureOutputPin("ZARN Video Capture Pin", filter, lock, u"ZARN Video Capture Pin", fVideo),
      fVideo(format, frameRate) {}

HRESULT VideoCapturePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  return Agree(allocator, request, kBuffers, long(fVideo.GetBufferSize()));
}

bool VideoCapturePin::DeliverFrame(const void* data, uint32_t bytes) {
  if (!data || bytes == 0) return false;
  IMediaSample* sample = nullptr;
  if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0)) || !sample) return false;
  AutoCom<IMediaSample> held(sample);
  BYTE* buffer = nullptr;
  sample->GetPointer(&buffer);
  const uint32_t size = uint32_t(sample->GetSize());
  const uint32_t copied = std::min(bytes, size);
  std::memcpy(buffer, data, copied);
  std::memset(buffer + copied, 0, size - copied);
  REFERENCE_TIME start, stop;
  fVideo.Stamp(start, stop);
  sample->SetTime(&start, &stop);
  sample->SetPreroll(FALSE);
  sample->SetSyncPoint(TRUE);
  return Deliver(sample) == S_OK;
}

void VideoCapturePin::WaitForBuffers() {
  if (IsStopped()) return;
  TakeEveryBuffer(kBuffers);
}

AudioCapturePin::AudioCapturePin(CBaseFilter* filter, CCritSec* lock, uint32_t sampleRate, uint32_t channelCount,
                                 uint32_t bitsPerSample)
    : CaptureOutputPin("ZARN Audio Capture Pin", filter, lock, u"ZARN Audio Capture Pin", fAudio),
      fAudio(sampleRate, channelCount, bitsPerSample) {}

HRESULT AudioCapturePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  return Agree(allocator, request, kBuffers, long(fAudio.GetBufferSize()));
}

HRESULT AudioCapturePin::DeliverFilled() {
  IMediaSample* sample = fSample.Get();
  REFERENCE_TIME start, stop;
  fAudio.Stamp(fFilled, start, stop);
  sample->SetTime(&start, &stop);
  sample->SetActualDataLength(long(fFilled));
  sample->SetPreroll(FALSE);
  sample->SetSyncPoint(TRUE);
  HRESULT hr = Deliver(sample);
  fSample.Reset();
  fWrite = nullptr;
  fFilled = fFree = 0;
  return hr;
}

bool AudioCapturePin::AppendSamples(const void* data, uint32_t bytes) {
  if (!data || bytes == 0) return false;
  const auto* in = static_cast<const uint8_t*>(data);
  bool delivered = true;
  while (bytes > 0) {
    CAutoLock lock(fLock);
    if (!fSample) {
      IMediaSample* sample = nullptr;
      if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0)) || !sample) return false;
      fSample = sample;
      sample->GetPointer(&fWrite);
      fFilled = 0;
      fFree = uint32_t(sample->GetSize());
    }
    uint32_t n = std::min(fFree, bytes);
    std::memcpy(fWrite + fFilled, in, n);
    fFilled += n;
    fFree -= n;
    in += n;
    bytes -= n;
    if (fFree == 0 && DeliverFilled() != S_OK) delivered = false;
  }
  return delivered;
}

void AudioCapturePin::FlushAndWait() {
  {
    CAutoLock lock(fLock);
    if (IsStopped() || !fSample) return;
    DeliverFilled();
  }
  TakeEveryBuffer(kBuffers);
}

}  // namespace Orvanta
