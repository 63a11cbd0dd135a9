#include "plugins/premiere/Transmit.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/hosts/premiere/PlaybackRecords.h"
#include "platform/hosts/premiere/PremiereHostRecords.h"
#include "platform/hosts/premiere/TransmitRecords.h"
#include "plugins/premiere/TransmitterSetupWnd.h"
#include "plugins/videofamily/VideoFamilyAccess.h"
#include "video/codec/Compressor.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/TimeCode.h"
#include "video/lib/VideoFrame.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoMode.h"
#include "video/lib/VideoServiceFactory.h"

namespace zarn {

using namespace premiere_host;

namespace {

constexpr uint32_t kFormat2vuy = 0x32767579;  // '2vuy'
constexpr uint32_t kFormatV210 = 0x76323130;  // 'v210'
constexpr char kSettingsTag[8] = {'Z', 'A', 'R', 'N', 'X', 'm', 'i', 't'};
constexpr unsigned long kTransmitIsocPriority = 3;

// A host pixel format: the four characters in memory order.
constexpr uint32_t HostCode(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) | (uint32_t(uint8_t(text[1])) << 8) | (uint32_t(uint8_t(text[2])) << 16) |
         (uint32_t(uint8_t(text[3])) << 24);
}

// The module's process-wide state. The settings window and Startup run on
// different host threads, so the reset flag and the next service are
// atomic.
std::unique_ptr<VideoServiceFactory> gFactory;
std::atomic<uint32_t> gNextServiceIndex{0};
std::atomic<bool> gNeedsReset{false};

bool Near(float rate, double target) { return std::fabs(rate - target) < 0.02; }

template <typename F>
F SuiteFunction(const void* suite, int position) {
  return reinterpret_cast<F>(static_cast<const HostFunction*>(suite)[position]);
}

int64_t TicksPerSecond(const void* timeSuite) {
  int64_t ticks = kTicksPerSecond;
  if (timeSuite) SuiteFunction<TicksPerSecondFunction>(timeSuite, 0)(&ticks);
  return ticks;
}

TransmitterPlugin* PluginOf(TransmitStandardParms* parms) {
  return parms ? static_cast<TransmitterPlugin*>(parms->fPluginPrivate) : nullptr;
}

TransmitInstance* InstanceOf(TransmitInstanceRecord* instance) {
  return instance ? static_cast<TransmitInstance*>(instance->fInstancePrivate) : nullptr;
}

void ReleaseSuites(TransmitterPlugin& plugin) {
  if (!plugin.fBasicSuite) return;
  auto release = FunctionAt<ReleaseSuiteFunction>(*plugin.fBasicSuite, kBasicReleaseSuite);
  if (plugin.fPPixSuite) release(kPPixSuiteName, 1);
  if (plugin.fPPix2Suite) release(kPPix2SuiteName, 1);
  if (plugin.fTimeSuite) release(kTimeSuiteName, 1);
  plugin.fPPixSuite = plugin.fPPix2Suite = plugin.fTimeSuite = nullptr;
}

// Takes the service that this Startup describes: the next one, or the
// first again once every device was described. The wrap and the step are
// one exchange, so two Startups never describe the same device.
bool TakeServiceIndex(uint32_t count, uint32_t& index) {
  uint32_t current = gNextServiceIndex.load();
  for (;;) {
    index = current >= count ? 0 : current;
    if (index >= count) return false;
    if (gNextServiceIndex.compare_exchange_weak(current, index + 1)) return true;
  }
}

int32_t Startup(TransmitStandardParms* parms, TransmitPluginInfo* info) {
  if (!gFactory || !parms || !info) return -1;
  const uint32_t count = static_cast<uint32_t>(gFactory->GetNumServices());
  uint32_t index = 0;
  if (!TakeServiceIndex(count, index)) return -1;
  const uint32_t remaining = count - index;
  std::unique_ptr<TransmitterPlugin> plugin;
  try {
    plugin = std::make_unique<TransmitterPlugin>(gFactory->GetNthService(index));
  } catch (...) {
    return -1;
  }
  plugin->fConfig = plugin->fService.CreateVideoConfig();
  // The name stays inside the host's field, cut where it must be.
  const UString name = plugin->fService.GetName();
  const std::u16string& text = name.Units();
  const size_t units = std::min(text.size(), kTransmitNameUnits - 1);
  std::memcpy(info->fName, text.data(), units * sizeof(char16_t));
  info->fName[units] = 0;
  info->fField41 = 0;
  info->fField49 = 0;
  info->fField53 = 1;
  info->fField577 = 1;
  info->fField581 = 1;
  if (parms->fSuites && parms->fSuites->fUtility) {
    plugin->fBasicSuite = FunctionAt<BasicSuiteFunction>(*parms->fSuites->fUtility, kUtilityBasicSuite)();
    if (plugin->fBasicSuite) {
      auto acquire = FunctionAt<AcquireSuiteFunction>(*plugin->fBasicSuite, kBasicAcquireSuite);
      if (acquire(kPPixSuiteName, 1, &plugin->fPPixSuite) != 0) plugin->fPPixSuite = nullptr;
      if (acquire(kPPix2SuiteName, 1, &plugin->fPPix2Suite) != 0) plugin->fPPix2Suite = nullptr;
      if (acquire(kTimeSuiteName, 1, &plugin->fTimeSuite) != 0) plugin->fTimeSuite = nullptr;
    }
  }
  if (!plugin->fConfig.get()) {
    // The suites go back with the plug-in that will not be.
    ReleaseSuites(*plugin);
    return -2;
  }
  parms->fPluginPrivate = plugin.release();
  return remaining > 1 ? 1 : 0;
}

int32_t Shutdown(TransmitStandardParms* parms) {
  TransmitterPlugin* plugin = PluginOf(parms);
  if (!plugin) return 0;
  ReleaseSuites(*plugin);
  delete plugin;
  parms->fPluginPrivate = nullptr;
  return 0;
}

int32_t SetupDialog(TransmitStandardParms* parms, void* parentWindow) {
  TransmitterPlugin* plugin = PluginOf(parms);
  if (!plugin) return 0;
  try {
    const uint32_t stored = StoredTransmitFormat(parms->fSettings, parms->fSettingsSize);
    uint32_t chosen = stored;
    if (RunTransmitterSetup(static_cast<HWND>(parentWindow), plugin->fConfig, stored, chosen) && chosen != stored) {
      WriteTransmitSettings(parms, chosen);
      gNeedsReset.store(true);
    }
  } catch (...) {
  }
  return 0;
}

int32_t NeedsReset(TransmitStandardParms*, int32_t* flag) {
  if (flag && gNeedsReset.exchange(false)) *flag = 1;
  return 0;
}

int32_t CreateInstance(TransmitStandardParms* parms, TransmitInstanceRecord* instance) {
  TransmitterPlugin* plugin = PluginOf(parms);
  if (!plugin || !instance) return -1;
  auto* created = new (std::nothrow) TransmitInstance(*plugin);
  if (!created) return -1;
  instance->fInstancePrivate = created;
  return 0;
}

int32_t DisposeInstance(TransmitStandardParms*, TransmitInstanceRecord* instance) {
  if (!instance) return 0;
  delete InstanceOf(instance);
  instance->fInstancePrivate = nullptr;
  return 0;
}

int32_t QueryAudioMode(TransmitStandardParms*, TransmitInstanceRecord*, int32_t, TransmitAudioMode* mode) {
  if (!mode) return 0;
  mode->fField8 = 2;
  mode->fField12 = 100;
  mode->fField16 = 101;
  return 0;
}

int32_t QueryVideoMode(TransmitStandardParms* parms, TransmitInstanceRecord* instance, int32_t,
                       TransmitVideoMode* mode) {
  TransmitterPlugin* plugin = PluginOf(parms);
  if (!plugin || !instance || !mode) return -1;
  const float rate = static_cast<float>(TicksPerSecond(plugin->fTimeSuite)) /
                     static_cast<float>(instance->fFrameDuration);
  const int32_t w = instance->fWidth;
  const int32_t h = instance->fHeight;
  const int64_t num = instance->fAspectNumerator;
  const int64_t den = instance->fAspectDenominator;
  auto hd = [&](bool full) {
    mode->fWidth = full ? 1920 : 1280;
    mode->fHeight = full ? 1080 : 720;
    mode->fAspectNumerator = 1;
    mode->fAspectDenominator = 1;
    mode->fFieldType = full ? 4 : 0;
  };
  auto offers23976 = [&] {
    VideoFormat format(plugin->fConfig, kFormat2vuy, VideoFormat::k525Lines);
    for (unsigned long i = 0; i < format.GetNumPossibleFrameRates(); ++i)
      if (Near(static_cast<float>(format.GetNthPossibleFrameRate(i)), 23.976)) return true;
    return false;
  };
  if (Near(rate, 50) || Near(rate, 59.94) || Near(rate, 60)) {
    hd(false);
  } else if (Near(rate, 25) && w <= 720 && h <= 576) {
    mode->fWidth = 720;
    mode->fHeight = 576;
    const bool wide = num * 702 == den * 1024;
    mode->fAspectNumerator = wide ? 1024 : 768;
    mode->fAspectDenominator = 702;
    mode->fFieldType = 1;
  } else if (w <= 720 && h <= 486 && (Near(rate, 29.97) || (Near(rate, 23.976) && offers23976()))) {
    mode->fWidth = 720;
    mode->fHeight = h < 481 ? 480 : 486;
    const bool wide = num * 33 == den * 40;
    mode->fAspectNumerator = wide ? 40 : 10;
    mode->fAspectDenominator = wide ? 33 : 11;
    mode->fFieldType = 2;
  } else {
    hd(w > 1280 || h > 720);
  }
  mode->fPixelFormat =
      HostFormatOfLibraryFormat(StoredTransmitFormat(parms->fSettings, parms->fSettingsSize), mode->fHeight);
  return 0;
}

int32_t ActivateDeactivate(TransmitStandardParms*, TransmitInstanceRecord* instance, int32_t, int32_t,
                           int32_t videoActive) {
  TransmitInstance* self = InstanceOf(instance);
  if (!self) return -1;
  return self->ActivateDeactivate(videoActive != 0);
}

int32_t StartPlaybackClock(TransmitStandardParms* parms, TransmitInstanceRecord*, const TransmitClockRecord* clock) {
  TransmitterPlugin* plugin = PluginOf(parms);
  const double seconds = clock && plugin ? static_cast<double>(clock->fTime) /
                                               static_cast<double>(TicksPerSecond(plugin->fTimeSuite))
                                         : 0.0;
  char text[64];
  std::snprintf(text, sizeof(text), "StartPlaybackClock called for time %7.2f.", seconds);
  return 0;
}

int32_t StopPlaybackClock(TransmitStandardParms*, TransmitInstanceRecord*) {
  char text[32];
  std::snprintf(text, sizeof(text), "StopPlaybackClock called.");
  return 0;
}

int32_t PushVideo(TransmitStandardParms*, TransmitInstanceRecord* instance, const TransmitPushRecord* push) {
  TransmitInstance* self = InstanceOf(instance);
  if (!self || !push) return 0;
  return self->PushVideo(*instance, *push);
}

template <typename F>
HostFunction AsHost(F function) {
  return reinterpret_cast<HostFunction>(function);
}

}  // namespace

// ---- stored settings and formats ----

uint32_t StoredTransmitFormat(const char* block, int64_t size) {
  const bool valid = block && size == static_cast<int64_t>(kTransmitSettingsSize) &&
                     std::memcmp(block, kSettingsTag, sizeof(kSettingsTag)) == 0 && block[8] == 0;
  return valid && block[9] == 1 ? kFormatV210 : kFormat2vuy;
}

void WriteTransmitSettings(TransmitStandardParms* parms, uint32_t format) {
  if (!parms) return;
  if (!parms->fSettings || parms->fSettingsSize != static_cast<int64_t>(kTransmitSettingsSize)) {
    MemoryFunctions* memory = parms->fSuites ? parms->fSuites->fMemory : nullptr;
    if (!memory) return;
    if (parms->fSettings) FunctionAt<FreeBlockFunction>(*memory, kMemoryFreeBlock)(parms->fSettings);
    parms->fSettings = nullptr;
    parms->fSettingsSize = 0;
    BlockPtr block = FunctionAt<NewClearBlockFunction>(*memory, kMemoryNewClearBlock)(kTransmitSettingsSize);
    if (!block) return;
    parms->fSettings = block;
    parms->fSettingsSize = static_cast<int64_t>(kTransmitSettingsSize);
  }
  std::memcpy(parms->fSettings, kSettingsTag, sizeof(kSettingsTag));
  parms->fSettings[8] = 0;
  parms->fSettings[9] = format == kFormatV210 ? 1 : 0;
}

uint32_t LibraryFormatOfHostFormat(uint32_t hostFormat) {
  if (hostFormat == HostCode("v210") || hostFormat == HostCode("v211")) return kFormatV210;
  if (hostFormat == HostCode("uyvy") || hostFormat == HostCode("uyv7")) return kFormat2vuy;
  return 0;
}

uint32_t HostFormatOfLibraryFormat(uint32_t libraryFormat, int32_t lines) {
  if (libraryFormat == kFormatV210) return lines < 720 ? HostCode("v210") : HostCode("v211");
  return lines < 720 ? HostCode("uyvy") : HostCode("uyv7");
}

// ---- the instance ----

TransmitInstance::TransmitInstance(TransmitterPlugin& plugin)
    : fBasicSuite(plugin.fBasicSuite),
      fPPixSuite(plugin.fPPixSuite),
      fPPix2Suite(plugin.fPPix2Suite),
      fTimeSuite(plugin.fTimeSuite),
      fConfig(plugin.fConfig),
      fFormat(fConfig),
      fHardwareFormat(fConfig) {
  fFormat = fFormat.GetHardwareFormat(fConfig);
  fHardwareFormat = fFormat;
  BeginListening(fConfig.get());
}

TransmitInstance::~TransmitInstance() {
  EndListening();
  fIsoc.reset();
}

VideoMode* TransmitInstance::GetPlaybackMode() { return fIsoc.get() ? fIsoc->GetPlaybackMode() : nullptr; }

bool TransmitInstance::IsPCI() { return fConfig.get() && fConfig->GetPCIVideoConfig(false) != nullptr; }

void TransmitInstance::ConfigChanged() {
  if (!fFormatReady || fFormat.Height() != 1080) return;
  const VideoFormat::Flags flags = fFormat.GetFlags();
  if (!(flags & VideoFormat::kProgressive)) return;
  const VideoFormat::Flags expected = IsPCI() ? ProgressiveScanOfInput() : 0;
  if ((flags & VideoFormat::kScanMask) != expected) fFormatReady = false;
}

int32_t TransmitInstance::ActivateDeactivate(bool videoActive) {
  if (videoActive == (fIsoc.get() != nullptr)) return 0;
  if (!videoActive) {
    fIsoc.reset();
    fFormatReady = false;
    return 0;
  }
  fIsoc = fConfig->GetVideoService().CreateVideoIsoc(fConfig, kTransmitIsocPriority);
  if (!fIsoc.get()) return -1;
  if (!fIsoc->Claim()) {
    fIsoc.reset();
    return -1;
  }
  fLastTimecodeFrame = -1;
  return 0;
}

VideoFormat::Flags TransmitInstance::ProgressiveScanOfInput() {
  // A segmented-frame input makes a progressive sequence go out as
  // segmented frames.
  ZarnVideoFamily::PCIConfigAccess* pci = ZarnVideoFamily::AsPCI(fConfig.get());
  return pci && pci->GetInputFlags() == 16 ? 768 : 512;
}

VideoFormat::Flags TransmitInstance::FormatFlags(int32_t lines, int32_t fieldType) {
  VideoFormat::Flags flags = 0x480;
  switch (lines) {
    case 486:
      return flags | VideoFormat::k525Lines;
    case 576:
      return flags | VideoFormat::k625Lines;
    case 720:
      return flags | VideoFormat::k720Lines;
    case 1080:
      flags |= VideoFormat::k1080Lines;
      if (IsPCI()) flags |= fieldType != 0 ? 256 : ProgressiveScanOfInput();
      return flags;
    default:
      return flags | 36;
  }
}

int32_t TransmitInstance::PushVideo(const TransmitInstanceRecord& instance, const TransmitPushRecord& push) {
  if (push.fCount > 0 && push.fFrames && fPPixSuite) {
    void* frame = push.fFrames[0].fFrame;
    const float rate = static_cast<float>(TicksPerSecond(fTimeSuite)) / static_cast<float>(instance.fFrameDuration);
    FrameRect bounds{};
    uint32_t aspectNumerator = 0, aspectDenominator = 0, hostFormat = 0;
    SuiteFunction<PPixGetBoundsFunction>(fPPixSuite, kPPixGetBounds)(frame, &bounds);
    SuiteFunction<PPixGetPixelAspectRatioFunction>(fPPixSuite, kPPixGetPixelAspectRatio)(frame, &aspectNumerator,
                                                                                         &aspectDenominator);
    SuiteFunction<PPixGetPixelFormatFunction>(fPPixSuite, kPPixGetPixelFormat)(frame, &hostFormat);
    const int32_t width = bounds.fRight - bounds.fLeft;
    const int32_t height = bounds.fBottom - bounds.fTop;
    const uint32_t libraryFormat = LibraryFormatOfHostFormat(hostFormat);
    if (libraryFormat != 0 && fIsoc.get()) {
      VideoMode* mode = fIsoc->GetPlaybackMode();
      if (!fFormatReady && mode) {
        fFormat = VideoFormat(fConfig, libraryFormat, FormatFlags(height, instance.fFieldType));
        fHardwareFormat = fFormat.GetHardwareFormat(fConfig);
        mode->Stop();
        mode->SetFormat(fHardwareFormat, rate);
        mode->Start(VideoMode::kDoLowLatency);
        fFormatReady = true;
      }
      if (mode && width == static_cast<int32_t>(fFormat.Width()) && height == static_cast<int32_t>(fFormat.Height())) {
        std::unique_ptr<VideoMode::AutoFrame> deviceFrame = mode->GetFrame();
        if (deviceFrame && deviceFrame->Get()) {
          deviceFrame->SetFrameEnable(false);
          VideoFrame& target = *deviceFrame->Get();
          int64_t size = 0;
          char* pixels = nullptr;
          if (fPPix2Suite && SuiteFunction<PPix2GetSizeFunction>(fPPix2Suite, kPPix2GetSize)(frame, &size) >= 0 &&
              SuiteFunction<PPixGetPixelsFunction>(fPPixSuite, kPPixGetPixels)(frame, kPPixReadAccess, &pixels) >=
                  0 &&
              pixels) {
            if (fFormat.GetFlags() & VideoFormat::kConverted) {
              if (!fCompressor) fCompressor = std::make_unique<Orvanta::Compressor>();
              fCompressor->SetFormat(fHardwareFormat, fFormat.QTFormat() == kFormat2vuy ? 4 : 10);
              const unsigned long bytes = fHardwareFormat.BytesPerFrame();
              if (!fBuffer || fBufferSize != bytes) {
                fBuffer = std::make_unique<uint8_t[]>(bytes);
                fBufferSize = bytes;
              }
              const int32_t rowBytes = static_cast<int32_t>(fFormat.BytesPerFrame() / fFormat.Height());
              fCompressor->CompressFrame(fBuffer.get(), reinterpret_cast<const uint8_t*>(pixels), rowBytes);
              target.ReadFromBuffer(fBuffer.get(), fBufferSize, fHardwareFormat.Width());
            } else {
              target.ReadFromBuffer(pixels, static_cast<unsigned long>(size), static_cast<unsigned long>(width));
            }
            deviceFrame->SetFrameEnable(true);
          }
          SendTimecode(instance, push.fTime, rate, target);
        }
      }
    }
  }
  if (fPPixSuite && push.fFrames)
    for (int64_t i = 0; i < push.fCount; ++i)
      SuiteFunction<PPixDisposeFunction>(fPPixSuite, kPPixDispose)(push.fFrames[i].fFrame);
  return 0;
}

void TransmitInstance::SendTimecode(const TransmitInstanceRecord& instance, int64_t time, float rate,
                                    VideoFrame& frame) {
  if (time < 0 || instance.fFrameDuration <= 0 || !fConfig->CanSendTimecode()) return;
  const bool drop = Near(rate, 29.97) && fConfig->GetPlaybackDropFrame();
  TCOffset offset{};
  fConfig->GetTCOffset(offset);
  const int32_t frames =
      static_cast<int32_t>(TimeCodeToFrames(rate, drop, offset.time) + time / instance.fFrameDuration);
  unsigned long continuity = 3;
  if (fLastTimecodeFrame >= 0) {
    if (frames == fLastTimecodeFrame)
      continuity = 0;
    else if (frames == fLastTimecodeFrame + 1)
      continuity = 1;
    else if (frames == fLastTimecodeFrame - 1)
      continuity = 2;
  }
  fLastTimecodeFrame = frames;
  TimeCodeTime tc{};
  const bool converted = FramesToTimeCode(static_cast<uint32_t>(frames), rate, drop, tc);
  fConfig->SendFrameTimecode(static_cast<unsigned long>(frame.GetVSyncTimestamp()), tc, drop, converted, continuity,
                             frame);
}

// ---- the entry ----

int32_t TransmitEntry(int32_t flag, void (**callbacks)()) {
  if (flag == 0) {
    gFactory.reset();
    return 0;
  }
  gFactory = PreferredDevice::MakeFactory();
  gNextServiceIndex.store(0);
  if (!callbacks) return 0;
  callbacks[kTransmitStartup] = AsHost(&Startup);
  callbacks[kTransmitShutdown] = AsHost(&Shutdown);
  callbacks[kTransmitSetupDialog] = AsHost(&SetupDialog);
  callbacks[kTransmitNeedsReset] = AsHost(&NeedsReset);
  callbacks[kTransmitCreateInstance] = AsHost(&CreateInstance);
  callbacks[kTransmitDisposeInstance] = AsHost(&DisposeInstance);
  callbacks[kTransmitQueryAudioMode] = AsHost(&QueryAudioMode);
  callbacks[kTransmitQueryVideoMode] = AsHost(&QueryVideoMode);
  callbacks[kTransmitActivateDeactivate] = AsHost(&ActivateDeactivate);
  callbacks[kTransmitStartPlaybackClock] = AsHost(&StartPlaybackClock);
  callbacks[kTransmitStopPlaybackClock] = AsHost(&StopPlaybackClock);
  callbacks[kTransmitPushVideo] = AsHost(&PushVideo);
  return 0;
}

bool TransmitModuleLoaded() { return gFactory != nullptr; }
uint32_t TransmitNextServiceIndex() { return gNextServiceIndex.load(); }

}  // namespace zarn
