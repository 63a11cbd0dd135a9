#include "plugins/clipwriters/CapturePinFormats.h"

#include <cstring>

namespace Orvanta {

namespace {

constexpr DWORD MemoryOrder(const char (&text)[5]) {
  return DWORD(uint8_t(text[0])) | DWORD(uint8_t(text[1])) << 8 | DWORD(uint8_t(text[2])) << 16 |
         DWORD(uint8_t(text[3])) << 24;
}

struct VideoKind {
  GUID subtype;
  WORD bitCount;
  DWORD compression;
};

VideoKind KindOf(unsigned long code) {
  // 'v210' travels as the UYVY subtype; only its compression code tells.
  if (code == FourCC("v210")) return {MEDIASUBTYPE_UYVY, 20, MemoryOrder("v210")};
  if (code == FourCC("dvc ")) return {MEDIASUBTYPE_dvsd, 24, MemoryOrder("dvsd")};
  return {MEDIASUBTYPE_UYVY, 16, MemoryOrder("UYVY")};
}

}  // namespace

CapturePinFormat::~CapturePinFormat() = default;

HRESULT CapturePinFormat::GetMediaType(int position, CMediaType* type) const {
  if (!type) return E_INVALIDARG;
  if (position != 0) return VFW_S_NO_MORE_ITEMS;
  if (!fTypeBuilt) return E_UNEXPECTED;
  *type = fType;
  return S_OK;
}

HRESULT CapturePinFormat::GetFormat(AM_MEDIA_TYPE** type) const {
  if (!type) return E_POINTER;
  *type = CreateMediaType(&fType);
  return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT CapturePinFormat::Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD dataBytes, DWORD* returned) {
  if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
  if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  if (!data && !returned) return E_POINTER;
  if (returned) *returned = sizeof(GUID);
  if (!data) return S_OK;
  if (dataBytes < sizeof(GUID)) return E_UNEXPECTED;
  std::memcpy(data, &PIN_CATEGORY_CAPTURE, sizeof(GUID));
  return S_OK;
}

HRESULT CapturePinFormat::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
  if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  if (support) *support = KSPROPERTY_SUPPORT_GET;
  return S_OK;
}

VideoPinFormat::VideoPinFormat(const VideoFormat& format, double frameRate)
    : fNTSC(format.IsNTSC()),
      fWidth(format.Width()),
      fHeight(format.Height()),
      fSampleSize(uint32_t(format.BytesPerFrame())),
      fBitRate(uint32_t(double(fSampleSize) * 8 * frameRate)),
      fFrameDuration(frameRate > 0 ? int64_t(10000000.0 / frameRate) : 0) {
  VideoKind kind = KindOf(format.QTFormat());
  fType.majortype = MEDIATYPE_Video;
  fType.subtype = kind.subtype;
  fType.bFixedSizeSamples = TRUE;
  fType.bTemporalCompression = FALSE;
  fType.lSampleSize = fSampleSize;
  fType.formattype = FORMAT_VideoInfo;
  auto* info = reinterpret_cast<VIDEOINFOHEADER*>(fType.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!info) return;
  info->rcSource = {0, 0, LONG(fWidth), LONG(fHeight)};
  info->rcTarget = info->rcSource;
  info->dwBitRate = fBitRate;
  info->AvgTimePerFrame = fFrameDuration;
  info->bmiHeader.biSize = 40;
  info->bmiHeader.biWidth = LONG(fWidth);
  info->bmiHeader.biHeight = LONG(fHeight);
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = kind.bitCount;
  info->bmiHeader.biCompression = kind.compression;
  info->bmiHeader.biSizeImage = fSampleSize;
  fTypeBuilt = true;
}

HRESULT VideoPinFormat::CheckMediaType(const AM_MEDIA_TYPE* type) const {
  if (!type) return E_POINTER;
  if (type->majortype != MEDIATYPE_Video || type->subtype != fType.subtype || type->formattype != FORMAT_VideoInfo ||
      type->cbFormat < sizeof(VIDEOINFOHEADER) || !type->pbFormat)
    return VFW_E_TYPE_NOT_ACCEPTED;
  const auto* mine = reinterpret_cast<const VIDEOINFOHEADER*>(fType.pbFormat);
  const auto* theirs = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
  if (theirs->bmiHeader.biBitCount != mine->bmiHeader.biBitCount ||
      theirs->bmiHeader.biCompression != mine->bmiHeader.biCompression)
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT VideoPinFormat::SetFormat(const AM_MEDIA_TYPE* type) const {
  if (!type) return E_POINTER;
  if (CheckMediaType(type) != S_OK || !type->bFixedSizeSamples || type->bTemporalCompression ||
      type->lSampleSize != fSampleSize)
    return VFW_E_TYPE_NOT_ACCEPTED;
  const auto* m = reinterpret_cast<const VIDEOINFOHEADER*>(fType.pbFormat);
  const auto* t = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
  auto sameSize = [](const RECT& a, const RECT& b) {
    return a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
  };
  if (!sameSize(m->rcSource, t->rcSource) || !sameSize(m->rcTarget, t->rcTarget) || t->dwBitRate != m->dwBitRate ||
      t->dwBitErrorRate != m->dwBitErrorRate || t->AvgTimePerFrame != m->AvgTimePerFrame ||
      std::memcmp(&t->bmiHeader, &m->bmiHeader, sizeof(BITMAPINFOHEADER)) != 0)
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT VideoPinFormat::GetNumberOfCapabilities(int* count, int* size) const {
  if (!count || !size) return E_POINTER;
  *count = 1;
  *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
  return S_OK;
}

HRESULT VideoPinFormat::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) const {
  if (index != 0 || !type || !caps) return E_POINTER;
  HRESULT hr = GetFormat(type);
  if (FAILED(hr)) return hr;
  VIDEO_STREAM_CONFIG_CAPS c{};
  c.guid = FORMAT_VideoInfo;
  c.VideoStandard = fNTSC ? AnalogVideo_NTSC_M : AnalogVideo_PAL_B;
  SIZE size = {LONG(fWidth), LONG(fHeight)};
  c.InputSize = c.MinCroppingSize = c.MaxCroppingSize = c.MinOutputSize = c.MaxOutputSize = size;
  c.MinFrameInterval = c.MaxFrameInterval = fFrameDuration;
  c.MinBitsPerSecond = c.MaxBitsPerSecond = LONG(fBitRate);
  std::memcpy(caps, &c, sizeof c);
  return S_OK;
}

void VideoPinFormat::Stamp(int64_t& start, int64_t& stop) {
  start = fNextStart;
  stop = start + fFrameDuration;
  fNextStart = stop;
}

AudioPinFormat::AudioPinFormat(uint32_t sampleRate, uint32_t channelCount, uint32_t bitsPerSample)
    : fSampleRate(sampleRate),
      fChannels(channelCount),
      fBits(bitsPerSample),
      fContainerBits(bitsPerSample == 16 ? 16 : 32),
      fBlockAlign(channelCount * (bitsPerSample == 16 ? 2 : 4)),
      fUnit(sampleRate ? int64_t(10000000 / sampleRate) : 0) {
  fType.majortype = MEDIATYPE_Audio;
  fType.subtype = MEDIASUBTYPE_PCM;
  fType.bFixedSizeSamples = TRUE;
  fType.bTemporalCompression = FALSE;
  fType.lSampleSize = fContainerBits / 8;
  fType.formattype = FORMAT_WaveFormatEx;
  auto* wave = reinterpret_cast<WAVEFORMATEXTENSIBLE*>(fType.AllocFormatBuffer(sizeof(WAVEFORMATEXTENSIBLE)));
  if (!wave) return;
  wave->Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  wave->Format.nChannels = WORD(fChannels);
  wave->Format.nSamplesPerSec = fSampleRate;
  wave->Format.nBlockAlign = WORD(fBlockAlign);
  wave->Format.nAvgBytesPerSec = fSampleRate * fBlockAlign;
  wave->Format.wBitsPerSample = WORD(fContainerBits);
  wave->Format.cbSize = 22;
  wave->Samples.wValidBitsPerSample = WORD(fBits);
  wave->dwChannelMask = fChannels >= 32 ? 0xFFFFFFFFu : (1u << fChannels) - 1;
  wave->SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  fTypeBuilt = true;
}

HRESULT AudioPinFormat::CheckMediaType(const AM_MEDIA_TYPE* type) const {
  if (!type) return E_POINTER;
  if (type->majortype != MEDIATYPE_Audio || (type->subtype != MEDIASUBTYPE_PCM && type->subtype != GUID_NULL) ||
      type->formattype != FORMAT_WaveFormatEx || type->cbFormat < sizeof(WAVEFORMATEXTENSIBLE) || !type->pbFormat)
    return VFW_E_TYPE_NOT_ACCEPTED;
  WAVEFORMATEXTENSIBLE w;
  std::memcpy(&w, type->pbFormat, sizeof w);
  if (w.Format.wFormatTag != WAVE_FORMAT_EXTENSIBLE || w.Format.nChannels != fChannels ||
      w.Format.nSamplesPerSec != fSampleRate || w.Format.wBitsPerSample != fContainerBits ||
      w.Format.nBlockAlign != w.Format.nChannels * w.Format.wBitsPerSample / 8 ||
      w.Format.nAvgBytesPerSec != uint32_t(w.Format.nBlockAlign) * w.Format.nSamplesPerSec ||
      w.Samples.wValidBitsPerSample != fBits || w.Format.cbSize != 22 || w.SubFormat != KSDATAFORMAT_SUBTYPE_PCM)
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT AudioPinFormat::SetFormat(const AM_MEDIA_TYPE* type) const {
  if (!type) return E_POINTER;
  if (type->majortype != MEDIATYPE_Audio || (type->subtype != MEDIASUBTYPE_PCM && type->subtype != GUID_NULL) ||
      !type->bFixedSizeSamples || type->bTemporalCompression || type->lSampleSize != fContainerBits / 8 ||
      type->formattype != FORMAT_WaveFormatEx || !type->pbFormat || type->cbFormat < sizeof(WAVEFORMATEX))
    return VFW_E_TYPE_NOT_ACCEPTED;
  WAVEFORMATEX w;
  std::memcpy(&w, type->pbFormat, sizeof w);
  if (w.cbSize != 22 || w.nBlockAlign != fBlockAlign) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT AudioPinFormat::GetNumberOfCapabilities(int* count, int* size) const {
  if (!count || !size) return E_POINTER;
  *count = 1;
  *size = sizeof(AUDIO_STREAM_CONFIG_CAPS);
  return S_OK;
}

HRESULT AudioPinFormat::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) const {
  if (index != 0 || !type || !caps) return E_POINTER;
  HRESULT hr = GetFormat(type);
  if (FAILED(hr)) return hr;
  AUDIO_STREAM_CONFIG_CAPS c{};
  c.guid = MEDIATYPE_Audio;
  c.MinimumChannels = c.MaximumChannels = c.ChannelsGranularity = fChannels;
  c.MinimumBitsPerSample = c.MaximumBitsPerSample = c.BitsPerSampleGranularity = fBits;
  c.MinimumSampleFrequency = c.MaximumSampleFrequency = c.SampleFrequencyGranularity = fSampleRate;
  std::memcpy(caps, &c, sizeof c);
  return S_OK;
}

void AudioPinFormat::Stamp(uint32_t bytes, int64_t& start, int64_t& stop) {
  start = fNextStart;
  stop = start + fUnit * int64_t(fBlockAlign ? bytes / fBlockAlign : 0);
  fNextStart = stop;
}

}  // namespace Orvanta
