#include "plugins/workstation/Device.h"

#include <cstring>
#include <new>

#include "framework/app/AutoVMBuffer.h"
#include "plugins/videofamily/VideoFamilyAccess.h"
#include "plugins/workstation/Format.h"
#include "video/lib/TimeCode.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoFrame.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoMode.h"

namespace RJVideoPlugIn {

namespace {

constexpr unsigned long kFR10 = FourCC("FR10");
constexpr unsigned long kFRL0 = FourCC("FRL0");
constexpr unsigned long kFRM0 = FourCC("FRM0");
constexpr unsigned long kFRPr = FourCC("FRPr");
constexpr unsigned long k2vuy = FourCC("2vuy");
constexpr unsigned long kPlaybackOperatingMode = 0x40000000;
constexpr unsigned long kPlaybackReference = 0x8000000;

// Black in '2vuy': chroma 128, luma 16 in every 16-bit word (bytes 80 10),
// one row of `width` words written once and copied to every row.
void FillBlack(uint8_t* buffer, size_t bytes, long width) {
  const size_t row = static_cast<size_t>(width) * 2;
  if (row == 0) return;
  const size_t firstRow = row < bytes ? row : bytes;
  for (size_t i = 0; i + 1 < firstRow; i += 2) {
    buffer[i] = 0x80;
    buffer[i + 1] = 0x10;
  }
  for (size_t at = row; at < bytes; at += row) std::memcpy(buffer + at, buffer, at + row <= bytes ? row : bytes - at);
}

VideoMode* ActivePlayback(VideoIsoc* isoc) {
  if (!isoc) return nullptr;
  VideoMode* mode = isoc->GetPlaybackMode();
  return mode && mode->IsActive() ? mode : nullptr;
}

VideoMode* ActiveCapture(VideoIsoc* isoc) {
  if (!isoc) return nullptr;
  VideoMode* mode = isoc->GetCaptureMode();
  return mode && mode->IsActive() ? mode : nullptr;
}

}  // namespace

Device::Device(const VideoService& service) : fService(service) { ModuleAddRef(); }

Device::~Device() {
  StopPlayback();
  StopCapture();
  for (Format* format : fFormats) format->Release();
  fFormats.clear();
  FreeBlackFrame();
  fIsoc.reset();
  fConfig.reset();
  ModuleRelease();
}

HRESULT Device::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(iid == kIID_IUnknown) && !(iid == IID_IDevice) && !(iid == IID_IDeviceV2) && !(iid == IID_IDeviceV3))
    return E_NOINTERFACE;
  *object = static_cast<IDeviceV3*>(this);
  AddRef();
  return S_OK;
}

ULONG Device::AddRef() { return fRefs.Add(); }

ULONG Device::Release() {
  const ULONG left = fRefs.Remove();
  if (left == 0) delete this;
  return left;
}

bool Device::EnsureConfig() {
  if (!fConfig.get()) fConfig = fService.CreateVideoConfig();
  return fConfig.get() != nullptr;
}

HRESULT Device::GetName(WCHAR* buffer, uint32_t bufferBytes) {
  return CopyText(fService.GetShortName(), buffer, bufferBytes);
}

HRESULT Device::GetSoftwareID(uint32_t* id) {
  if (!id) return E_POINTER;
  *id = fService.GetSoftwareID();
  return S_OK;
}

HRESULT Device::BuildFormats() {
  if (!EnsureConfig()) return kErrNoConfig;
  try {
    const unsigned long count = fService.GetNumberOfPlaybackFormats();
    for (unsigned long n = 0; n < count; ++n) {
      VideoFormat format = fService.GetNthPlaybackFormat(n);
      if (!fConfig->SupportsFormat(format)) continue;
      const unsigned long code = format.QTFormat();
      // The full-raster family is offered as the one code the codec makes.
      if (code == kFR10 || code == kFRL0 || code == kFRM0 || code == kFRPr)
        format = VideoFormat(fConfig, kFRL0, format.GetFlags());
      Format* made = new (std::nothrow) Format(format, fConfig);
      if (!made) return kErrCannotMake;
      fFormats.push_back(made);
    }
  } catch (...) {
    return kErrStartFailed;
  }
  return S_OK;
}

HRESULT Device::GetFormat(int32_t index, IFormat** format) {
  if (!format) return E_POINTER;
  *format = nullptr;
  if (fFormats.empty()) {
    const HRESULT built = BuildFormats();
    if (built != S_OK) return built;
  }
  if (index < 0 || static_cast<size_t>(index) >= fFormats.size()) return kErrIndex;
  Format* chosen = fFormats[static_cast<size_t>(index)];
  chosen->AddRef();
  *format = chosen;
  return S_OK;
}

HRESULT Device::PrepareStart(IFormat* format, Format*& own) {
  own = Format::FromHost(format);
  if (!own) return kErrForeignFormat;
  if (!EnsureConfig()) return kErrNoConfig;
  if (!fConfig->IsVideoEnabled()) return kErrVideoDisabled;
  return S_OK;
}

HRESULT Device::StartPlayback(IFormat* format, double frameRate) {
  Format* own = nullptr;
  HRESULT result = PrepareStart(format, own);
  if (result != S_OK) return result;
  fLastFrame = -1;
  try {
    fConfig->Update();
    if (!fIsoc.get()) {
      fIsoc = fService.CreateVideoIsoc(fConfig, 3);
      if (!fIsoc.get()) return kErrCannotMake;
    }
    // The device keeps an engine it could not take, and tries again at the
    // next start: an engine left unclaimed would refuse every later start.
    if (!fIsoc->IsClaimed() && !fIsoc->Claim()) return kErrNotAcquired;
    VideoMode* mode = fIsoc->GetPlaybackMode();
    bool started = false;
    if (mode) {
      mode->Stop();
      mode->SetFormat(own->GetVideoFormat(), frameRate);
      started = mode->Start(7);
    }
    if (started) {
      // Single precision, as the latency is kept: 2.4 frames at 29.97 give
      // 80080080 ns.
      const float latency = static_cast<float>(fConfig->GetPlaybackFrameDelay());
      fLatencyOffset = static_cast<int32_t>(latency * 1e9f / static_cast<float>(frameRate));
      own->AddRef();
      if (fPlaying) fPlaying->Release();
      fPlaying = own;
      return S_OK;
    }
    result = kErrStartFailed;
    if (mode) {
      const VideoIsoc::StartError error = fIsoc->GetStartError();
      result = error == 1 ? kErrEngineRefused : error == 2 ? kErrInputRefused : kErrStartFailed;
    }
  } catch (...) {
    result = kErrStartFailed;
  }
  StopPlayback();
  return result;
}

HRESULT Device::StopPlayback() {
  try {
    if (fIsoc.get()) {
      VideoMode* mode = fIsoc->GetPlaybackMode();
      if (mode && mode->IsActive()) {
        mode->Stop();
        fIsoc.reset();
      }
    }
  } catch (...) {
  }
  FreeBlackFrame();
  if (fPlaying) {
    fPlaying->Release();
    fPlaying = nullptr;
  }
  return S_OK;
}

HRESULT Device::GetVideoClientName(WCHAR* buffer, uint32_t bufferBytes) {
  if (!EnsureConfig()) return kErrNoConfig;
  UString name;
  if (ZarnVideoFamily::PCIConfigAccess* pci = ZarnVideoFamily::AsPCI(fConfig.get())) name = pci->GetVideoClientName();
  return CopyText(name, buffer, bufferBytes);
}

HRESULT Device::SubmitFrame(const void* data, uint32_t bytes, int32_t frameNumber, bool dropFrame, int64_t* time) {
  if (!EnsureConfig()) return kErrNoConfig;
  try {
    VideoMode* mode = ActivePlayback(fIsoc.get());
    if (!mode) return kErrNotRunning;
    std::unique_ptr<VideoMode::AutoFrame> frame = mode->GetFrame();
    if (!frame || !frame->Get()) return kErrNoFreeFrame;
    VideoFrame& videoFrame = *frame->Get();
    const VideoFormat& format = videoFrame.GetFormat();
    if (bytes != format.BytesPerFrame()) {
      frame->SetFrameEnable(false);
      frame->Submit();
      return kErrByteCount;
    }
    videoFrame.ReadFromBuffer(data, bytes, static_cast<unsigned long>(format.Width()));
    if (fConfig->CanSendTimecode()) {
      unsigned long continuity = 3;
      if (fLastFrame != -1) {
        if (frameNumber == fLastFrame) continuity = 0;
        else if (static_cast<int64_t>(frameNumber) == static_cast<int64_t>(fLastFrame) + 1) continuity = 1;
        else if (static_cast<int64_t>(frameNumber) == static_cast<int64_t>(fLastFrame) - 1) continuity = 2;
      }
      fLastFrame = frameNumber;
      TimeCodeTime tc{};
      const bool converted = FramesToTimeCode(static_cast<uint32_t>(frameNumber), mode->GetFrameRate(), dropFrame, tc);
      // The frame's index for the device is its vertical-sync stamp: the
      // field it goes out on, by which a PCI card times the timecode's
      // output to its picture (FireWire units write it into the frame).
      fConfig->SendFrameTimecode(static_cast<unsigned long>(videoFrame.GetVSyncTimestamp()), tc, dropFrame, converted,
                                 continuity, videoFrame);
    }
    if (!time) return frame->Submit() ? S_OK : kErrFrameRefused;
    *time = 0;
    uint64_t stamp = 0;
    if (!frame->Submit(&stamp)) return kErrFrameRefused;
    *time = CounterToNanoseconds(fIsoc->TimestampToSystemTime(static_cast<unsigned long>(stamp))) + fLatencyOffset;
    return S_OK;
  } catch (...) {
    return kErrStartFailed;
  }
}

void Device::FreeBlackFrame() { fBlack.reset(); }

HRESULT Device::SubmitBlackFrame(int32_t frameNumber, bool dropFrame, int64_t* time) {
  if (!fBlack && fPlaying && (fPlaying->GetFourCC() == k2vuy || fPlaying->CanCompress())) {
    const size_t bytes = fPlaying->GetBytesPerFrame();
    fBlack.reset(new (std::nothrow) Orvanta::AutoVMBuffer(bytes));
    if (!fBlack || !fBlack->Get()) {
      fBlack.reset();
      return kErrCannotMake;
    }
    if (fPlaying->GetFourCC() == k2vuy) {
      FillBlack(static_cast<uint8_t*>(fBlack->Get()), bytes, fPlaying->GetWidth());
    } else {
      const size_t pictureBytes = static_cast<size_t>(fPlaying->GetWidth()) * fPlaying->GetHeight() * 2;
      Orvanta::AutoVMBuffer picture(pictureBytes);
      if (!picture.Get()) {
        fBlack.reset();
        return kErrCannotMake;
      }
      FillBlack(static_cast<uint8_t*>(picture.Get()), pictureBytes, fPlaying->GetWidth());
      const HRESULT compressed = fPlaying->Compress(picture.Get(), fBlack->Get(), static_cast<uint32_t>(pictureBytes),
                                                    static_cast<uint32_t>(bytes));
      if (compressed != S_OK) {
        fBlack.reset();
        return compressed;
      }
    }
  }
  if (!fBlack) return kErrNoBlackFrame;
  return SubmitFrame(fBlack->Get(), static_cast<uint32_t>(fBlack->Size()), frameNumber, dropFrame, time);
}

HRESULT Device::GetFieldOrder(int32_t* order) {
  if (!order) return E_POINTER;
  if (!EnsureConfig()) return kErrNoConfig;
  try {
    VideoMode* active = fIsoc.get() ? fIsoc->GetActiveMode() : nullptr;
    if (!active || !active->IsActive()) return kErrNotRunning;
    VideoConfig::ConfigMode* playbackMode = fConfig->GetPlaybackConfigMode();
    if (playbackMode && playbackMode->IsProgressive()) *order = 0;
    else *order = active->GetFormat().IsBottomFieldFirst() ? 2 : 1;
  } catch (...) {
    return kErrStartFailed;
  }
  return S_OK;
}

HRESULT Device::UseInternalReference() {
  if (fConfig.get()) fConfig->SetPlaybackClockSource(0, VideoConfig::kWriteWhenChanged);
  return S_OK;
}

HRESULT Device::SetLowLatency(int32_t on) {
  VideoMode* mode = ActivePlayback(fIsoc.get());
  if (!mode) return kErrNotRunning;
  if (on != 0 && on != 1) return kErrInvalidArgument;
  mode->SetFlags(on);
  return S_OK;
}

HRESULT Device::StartCapture(IFormat* format, double frameRate) {
  Format* own = nullptr;
  HRESULT result = PrepareStart(format, own);
  if (result != S_OK) return result;
  try {
    fConfig->Update();
    if (!fIsoc.get()) {
      fIsoc = fService.CreateVideoIsoc(fConfig, 3);
      if (!fIsoc.get()) return kErrCannotMake;
    }
    // The device keeps an engine it could not take, and tries again at the
    // next start: an engine left unclaimed would refuse every later start.
    if (!fIsoc->IsClaimed() && !fIsoc->Claim()) return kErrNotAcquired;
    VideoMode* mode = fIsoc->GetCaptureMode();
    if (!mode) {
      StopCapture();
      return kErrStartFailed;
    }
    const VideoFormat& played = own->GetVideoFormat();
    VideoFormat captured(fConfig, played.QTFormat(), played.GetFlags() & ~VideoFormat::kDense10Bit);
    mode->Stop();
    mode->SetFormat(captured, frameRate);
    if (mode->Start(5)) {
      mode->SetFlags(VideoMode::kRecord);
      fLatencyOffset = static_cast<int32_t>(static_cast<double>(fConfig->GetCaptureFrameDelay()) * 1e9 / frameRate);
      return S_OK;
    }
    const VideoIsoc::StartError error = fIsoc->GetStartError();
    result = error == 1 ? kErrEngineRefused : error == 3 ? kErrPlaybackOnly : kErrStartFailed;
  } catch (...) {
    result = kErrStartFailed;
  }
  StopCapture();
  return result;
}

HRESULT Device::StopCapture() {
  try {
    if (fIsoc.get()) {
      VideoMode* mode = fIsoc->GetCaptureMode();
      if (mode && mode->IsActive()) {
        mode->Stop();
        fIsoc.reset();
      }
    }
  } catch (...) {
  }
  return S_OK;
}

HRESULT Device::ReadCapturedFrame(void* buffer, uint32_t bytes, int64_t* time) {
  if (!EnsureConfig()) return kErrNoConfig;
  try {
    VideoMode* mode = ActiveCapture(fIsoc.get());
    if (!mode) return kErrNotRunning;
    std::unique_ptr<VideoMode::AutoFrame> frame = mode->GetFrame();
    if (!frame || !frame->Get()) return kErrNoCapturedFrame;
    VideoFrame& videoFrame = *frame->Get();
    if (bytes != videoFrame.GetFormat().BytesPerFrame()) {
      frame->Submit();
      return kErrByteCount;
    }
    videoFrame.WriteToBuffer(buffer, bytes, 0, false, 0);
    if (!time) {
      frame->Submit();
      return S_OK;
    }
    *time = 0;
    uint64_t stamp = 0;
    if (!frame->Submit(&stamp)) return kErrFrameRefused;
    *time = CounterToNanoseconds(fIsoc->TimestampToSystemTime(static_cast<unsigned long>(stamp))) - fLatencyOffset;
    return S_OK;
  } catch (...) {
    return kErrStartFailed;
  }
}

HRESULT Device::GetInputFormat(int32_t* height, int32_t* scanType, double* frameRate) {
  if (!height || !scanType || !frameRate) return E_POINTER;
  if (!EnsureConfig()) return kErrNoConfig;
  ZarnVideoFamily::PCIConfigAccess* pci = ZarnVideoFamily::AsPCI(fConfig.get());
  if (!pci) return kErrNotAvailable;
  uint32_t code = 0;
  if (!pci->GetDetectedInputFormat(code)) return kErrNoSignal;
  switch (code & 0xF00) {
    case 0x000: *height = 480; *scanType = 1; break;
    case 0x100: *height = 576; *scanType = 1; break;
    case 0x200: *height = 720; *scanType = 2; break;
    case 0x300: *height = 1080; *scanType = 2; break;
    case 0x400: *height = 1080; *scanType = 1; break;
    case 0x500: *height = 1080; *scanType = 3; break;
    default: break;
  }
  static constexpr double kRates[] = {23.976, 24, 25, 29.97, 30, 50, 59.94, 60};
  *frameRate = kRates[(code >> 12) & 7];
  return S_OK;
}

HRESULT Device::GetInputAudioRate(double* rate) {
  if (!rate) return E_POINTER;
  if (!EnsureConfig()) return kErrNoConfig;
  ZarnVideoFamily::PCIConfigAccess* pci = ZarnVideoFamily::AsPCI(fConfig.get());
  if (!pci) return kErrNotAvailable;
  uint32_t measured = 0;
  switch (fConfig->GetInputSource()) {
    case 4: {  // HDMI
      const bool routed = pci->GetAudioInputRouting(1) == 2 || pci->GetAudioInputRouting(2) == 2;
      const bool playing = fConfig->GetOperationMode() == kPlaybackOperatingMode &&
                           fConfig->GetPlaybackClockSource() == kPlaybackReference;
      if (!routed || playing) return kErrNotAvailable;
      if (!pci->GetDigitalInputRate(measured)) return kErrNoSignal;
      break;
    }
    case 5: {  // SDI
      const bool routed = pci->GetAudioInputRouting(1) == 3 || pci->GetAudioInputRouting(2) == 3;
      if (!routed || pci->GetSampleRate() > 48000) return kErrNotAvailable;
      if (!pci->GetEmbeddedAudioRate(measured)) return kErrNoSignal;
      break;
    }
    default:
      return kErrNotAvailable;
  }
  *rate = measured;
  return S_OK;
}

}  // namespace RJVideoPlugIn
