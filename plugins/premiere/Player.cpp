#include "plugins/premiere/Player.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/hosts/premiere/PlaybackRecords.h"
#include "platform/hosts/premiere/PremiereHostRecords.h"
#include "plugins/premiere/DebugTrace.h"
#include "plugins/premiere/PlaybackSetting.h"
#include "plugins/premiere/RenderRequestRegistry.h"
#include "video/lib/Sony9PinMaster.h"
#include "video/lib/TimeCode.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoIsocPtr.h"
#include "video/lib/VideoFrame.h"
#include "video/lib/VideoMode.h"
#include "video/codec/Compressor.h"
#include "video/codec/Decompressor.h"
#include "platform/ui/gdi_raster.h"
#include "platform/ui/gdi_text.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/timeapi.h"
#include "platform/win32/clock.h"
#include "video/lib/AudioClass.h"
#include "video/lib/AudioClassPtr.h"
#include "video/lib/WorkThread.h"

namespace zarn {

// The worker that keeps the device fed while playing: every 2 ms a pass
// of the pump, the render requests and the monitor's conversions.
class Player::IOThread : public Orvanta::WorkThread {
 public:
  explicit IOThread(Player& player) : fPlayer(player) {
    fPriority = 1;
    Start();
  }
  ~IOThread() override {
    {
      // Wakes the pause at once, whatever the clock does.
      Orvanta::Mutex::WithLock lock(GetMutex());
      fState = kStopping;
      GetMutex().Signal();
    }
    Stop();
  }
  void Run() override {
    try {
      for (;;) {
        {
          Orvanta::Mutex::WithLock lock(GetMutex());
          if (fState != kRunning) return;
          GetMutex().Wait(0.001);  // 2 ms
          if (fState != kRunning) return;
        }
        fPlayer.PumpToDevice();
        fPlayer.RequestRenders();
        fPlayer.ConvertAhead();
      }
    } catch (...) {
    }
  }

 private:
  Player& fPlayer;
};

namespace ph = premiere_host;

namespace {

std::atomic<int32_t> gInstanceCounter{0};
std::atomic<Player*> gActiveDevicePlayer{nullptr};

constexpr uint32_t kBGRA = HostPixelFormat("bgra");
// The deck or the host audio refused to prepare or start.
constexpr int32_t kPlayRefused = 2;
constexpr double kRateTolerance = 0.02;

uint32_t Swapped(uint32_t code) {
  return (code >> 24) | ((code >> 8) & 0xFF00u) | ((code << 8) & 0xFF0000u) | (code << 24);
}

// A media codec compared in either byte order.
bool Is(uint32_t codec, const char (&text)[5]) {
  const auto code = static_cast<uint32_t>(FourCC(text));
  return codec == code || codec == Swapped(code);
}

struct Table {
  ph::HostFunction fFunctions[16];
};

template <typename F>
F At(const void* suite, int position) {
  return reinterpret_cast<F>(static_cast<const Table*>(suite)->fFunctions[position]);
}

const Table& Basic(const void* basic) { return *static_cast<const Table*>(basic); }

bool Fits(const VideoFormat& format, int32_t width, int32_t height) {
  return format.IsValid() && format.Width() == width && format.Height() == height;
}

bool OffersRate(const VideoFormat& format, double rate) {
  for (unsigned long n = 0; n < format.GetNumPossibleFrameRates(); ++n)
    if (std::fabs(format.GetNthPossibleFrameRate(n) - rate) <= kRateTolerance) return true;
  return false;
}

}  // namespace

VideoFormat::Flags FormatFlagsForHeight(int32_t height, int32_t fieldType, uint32_t scanSetting) {
  switch (height) {
    case 480:
      return 0xCA4;
    case 486:
      return 0xC84;
    case 576:
      return fieldType == 2 ? 0xCC2 : 0xC82;
    case 720:
      return 0xC88;
    case 1080:
      return fieldType != 0 ? 0xD90 : (scanSetting | 0xC90);
    default:
      return 0xC80;
  }
}

uint32_t PixelFormatForVideoFormat(const VideoFormat& format) {
  const auto code = static_cast<uint32_t>(format.QTFormat());
  const bool hd = format.IsHD();
  if (code == FourCC("2vuy")) return hd ? HostPixelFormat("uyv7") : HostPixelFormat("uyvy");
  if (code == FourCC("v210")) return hd ? HostPixelFormat("v211") : HostPixelFormat("v210");
  if (code == FourCC("dvc ")) return HostPixelFormat("dvn2");
  if (code == FourCC("dvpp")) return HostPixelFormat("dvp2");
  if (code == FourCC("dv5n")) return HostPixelFormat("dvn5");
  if (code == FourCC("dv5p")) return HostPixelFormat("dvp5");
  if (code == FourCC("dvh5")) return HostPixelFormat("dvp1");
  if (code == FourCC("dvh6")) return HostPixelFormat("dvn1");
  if (code == FourCC("dvhp")) return HostPixelFormat("dvn7");
  if (code == FourCC("dvhq")) return HostPixelFormat("dvp7");
  return kBGRA;
}

uint32_t PixelFormatForCodec(uint32_t codec, const VideoFormat& format) {
  const bool hd = format.IsHD();
  if (Is(codec, "2vuy") || Is(codec, "UYVY")) return hd ? HostPixelFormat("uyv7") : HostPixelFormat("uyvy");
  if (Is(codec, "v210")) return hd ? HostPixelFormat("v211") : HostPixelFormat("v210");
  if (Is(codec, "dvsd")) return format.IsNTSC() ? HostPixelFormat("dvn2") : HostPixelFormat("dvp2");
  if (Is(codec, "dvc ") || Is(codec, "dsvn")) return HostPixelFormat("dvn2");
  if (Is(codec, "dvpp") || Is(codec, "dsvp")) return HostPixelFormat("dvp2");
  if (Is(codec, "dv5n") || Is(codec, "dvn5")) return HostPixelFormat("dvn5");
  if (Is(codec, "dv5p") || Is(codec, "dvp5")) return HostPixelFormat("dvp5");
  if (Is(codec, "dvh5") || Is(codec, "dvp1")) return HostPixelFormat("dvp1");
  if (Is(codec, "dvh6") || Is(codec, "dvn1")) return HostPixelFormat("dvn1");
  if (Is(codec, "dvhp") || Is(codec, "dvn7")) return HostPixelFormat("dvn7");
  if (Is(codec, "dvhq") || Is(codec, "dvp7")) return HostPixelFormat("dvp7");
  return codec;
}

Player* Player::ActiveDevicePlayer() { return gActiveDevicePlayer.load(); }

Player::Player(uint64_t softwareIDMask)
    : PreferredDevice::Client(2, softwareIDMask),
      fInstanceNumber(++gInstanceCounter),
      fClientFormat(VideoFormat(std::make_unique<UnknownVideoFormat>())),
      fHardwareFormat(VideoFormat(std::make_unique<UnknownVideoFormat>())),
      fClientPixelFormat(kBGRA),
      fHardwarePixelFormat(kBGRA) {}

Player::~Player() {
  EndIOThread();
  Player* self = this;
  gActiveDevicePlayer.compare_exchange_strong(self, nullptr);
  RenderRequestRegistry::Instance().ClearPlayer(this);
  // Frames still queued go back while the PPix suite is held.
  fReady.Clear();
  fHistory.Clear();
  {
    Orvanta::Mutex::WithLock lock(fCurrentMutex);
    fCurrent = TimePix();
  }
  EndListening();
  fCutList.reset();
  fPools.Clear();
  // An instance whose Open failed is deleted at once: what it acquired
  // before the failure goes back with it.
  ReleaseSuites();
}

const ph::SuitesRecord* Player::Suites() const { return fHostSuites; }

bool Player::AcquireSuite(Suite& suite, int32_t version) {
  const void* table = nullptr;
  if (ph::FunctionAt<ph::AcquireSuiteFunction>(Basic(fBasicSuite), ph::kBasicAcquireSuite)(suite.fName, version,
                                                                                         &table) != 0 ||
      !table)
    return false;
  suite.fVersion = version;
  suite.fTable = table;
  return true;
}

void Player::ReleaseSuites() {
  if (!fBasicSuite) return;
  for (Suite* suite : {&fRender, &fAudio, &fDeviceControl, &fPPixCreator, &fPPix, &fPPix2, &fScopeRender,
                       &fImageProcessing, &fOverlay, &fCaptioning}) {
    if (!suite->fTable) continue;
    ph::FunctionAt<ph::ReleaseSuiteFunction>(Basic(fBasicSuite), ph::kBasicReleaseSuite)(suite->fName,
                                                                                      suite->fVersion);
    suite->fTable = nullptr;
  }
  fPools.SetPPixSuite(nullptr);
}

int32_t Player::Open(const ph::StandardParms* stdParms, const PlayerOpenRecord* record) {
  if (stdParms) {
    fHostInterfaceVersion = stdParms->fInterfaceVersion;
    fHostCallbacks = stdParms->fCallbacks;
    fHostSuites = stdParms->fSuites;
    if (fHostSuites && fHostSuites->fUtility)
      fBasicSuite = ph::FunctionAt<ph::BasicSuiteFunction>(*fHostSuites->fUtility, ph::kUtilityBasicSuite)();
  }
  if (record) {
    fRateNumerator = record->fRateNumerator;
    fRateDenominator = record->fRateDenominator;
    fKept = record->fKept;
    fPlaybackID = record->fPlaybackID;
    fTimelineID = record->fTimelineID;
    fSequenceWidth = record->fWidth;
    fSequenceHeight = record->fHeight;
    fSequenceAspectNum = record->fAspectNumerator;
    fSequenceAspectDen = record->fAspectDenominator;
    fFieldType = record->fFieldType;
    fCodec = record->fCodec;
  }
  fDisplayEnabled = true;
  fActivationRequested = false;
  if (const int32_t result = NegotiateFormats(record ? record->fSetting : nullptr)) return result;
  fCrop[0] = 0, fCrop[1] = 0, fCrop[2] = 1, fCrop[3] = 1;
  fDisplayType = 10;
  std::memcpy(fDisplayRecord, &fDisplayType, sizeof(fDisplayType));
  if (!fBasicSuite) return kPlayOk;

  if (!AcquireSuite(fRender, 4) && !AcquireSuite(fRender, 3)) return kPlaySuiteMissing;
  fRenderVersion = fRender.fVersion;
  if (!AcquireSuite(fAudio, 2)) return kPlaySuiteMissing;
  Suite legacy{ph::kLegacySuiteName, 1};
  if (!AcquireSuite(legacy, 1)) return kPlaySuiteMissing;
  int64_t ticks = 0;
  if (At<ph::LegacyTicksPerFrameFunction>(legacy.fTable, ph::kLegacyTicksPerFrame)(fRateNumerator,
                                                                                   fRateDenominator, &ticks) == 0)
    fTicksPerFrame = ticks;
  ph::FunctionAt<ph::ReleaseSuiteFunction>(Basic(fBasicSuite), ph::kBasicReleaseSuite)(legacy.fName, 1);
  for (Suite* required : {&fDeviceControl, &fPPixCreator, &fPPix, &fPPix2, &fScopeRender})
    if (!AcquireSuite(*required, required->fVersion)) return kPlaySuiteMissing;
  for (Suite* optional : {&fImageProcessing, &fOverlay, &fCaptioning}) AcquireSuite(*optional, optional->fVersion);
  fPools.SetPPixSuite(fPPix.fTable);
  if (VideoConfigPtr config = PreferredDevice::Client::GetConfig(); fCaptioning.fTable && config.get()) {
    fAncillary.fEnabled = config->SupportsVANCCaptions(fClientFormat);
    const auto hardware = static_cast<uint32_t>(fHardwareFormat.QTFormat());
    fLine21.fEnabled = fOutputWidth == 720 && (fOutputHeight == 480 || fOutputHeight == 486) &&
                       (hardware == FourCC("2vuy") || hardware == FourCC("v210"));
  }
  return kPlayOk;
}

int32_t Player::NegotiateFormats(const char* setting) {
  fDeviceAspectNum = fSequenceAspectNum;
  fDeviceAspectDen = fSequenceAspectDen;
  fDisplayWidth = fSequenceWidth;
  fDisplayHeight = fSequenceHeight;
  VideoConfigPtr config = PreferredDevice::Client::GetConfig();
  if (!config.get() || fSoftwareOnly) {
    fOutputWidth = fSequenceWidth;
    fOutputHeight = fSequenceHeight;
    fPools.SetOutputSize(fOutputWidth, fOutputHeight);
    return kPlayOk;
  }
  fFrameRate = fRateDenominator ? static_cast<double>(fRateNumerator) / fRateDenominator : 0;
  if (!ChooseVideoFormat(config, setting)) return kPlayFormatNotSupported;
  fOutputWidth = static_cast<int32_t>(fClientFormat.Width());
  fOutputHeight = static_cast<int32_t>(fClientFormat.Height());
  fPools.SetOutputSize(fOutputWidth, fOutputHeight);
  fHardwareFormat = fClientFormat.GetHardwareFormat(config);

  const auto code = static_cast<uint32_t>(fClientFormat.QTFormat());
  if (code == FourCC("dvh5") || code == FourCC("dvhp") || code == FourCC("dvhq")) {
    fDeviceAspectNum = 4, fDeviceAspectDen = 3;
  } else if (code == FourCC("dvh6")) {
    fDeviceAspectNum = 3, fDeviceAspectDen = 2;
  } else if (fClientFormat.IsHD()) {
    fDeviceAspectNum = 1, fDeviceAspectDen = 1;
  } else if (fClientFormat.IsNTSC()) {
    if (static_cast<int64_t>(fSequenceAspectNum) * 33 != static_cast<int64_t>(fSequenceAspectDen) * 40)
      fDeviceAspectNum = 10, fDeviceAspectDen = 11;
  } else if (static_cast<int64_t>(fSequenceAspectNum) * 702 != static_cast<int64_t>(fSequenceAspectDen) * 1024) {
    fDeviceAspectNum = 768, fDeviceAspectDen = 702;
  }
  if (static_cast<int64_t>(fDeviceAspectNum) * fSequenceAspectDen !=
          static_cast<int64_t>(fSequenceAspectNum) * fDeviceAspectDen &&
      fSequenceAspectDen != 0 && fDeviceAspectNum != 0) {
    const double x = static_cast<double>(fSequenceAspectNum) / fSequenceAspectDen * fDeviceAspectDen /
                     fDeviceAspectNum;
    if (x > 1)
      fDisplayHeight = static_cast<int32_t>(fDisplayHeight / x);
    else
      fDisplayWidth = static_cast<int32_t>(fDisplayWidth * x);
  }
  fClientPixelFormat = PixelFormatForVideoFormat(fClientFormat);
  fHardwarePixelFormat = PixelFormatForVideoFormat(fHardwareFormat);
  SetupConverters();
  return kPlayOk;
}

bool Player::MakeVideoFormat(const VideoConfigPtr& config, uint32_t codec, int32_t width, int32_t height,
                             int32_t fieldType, uint32_t scan) {
  unsigned long code = 0;
  if (Is(codec, "dv5n") || Is(codec, "dvn5"))
    code = FourCC("dv5n");
  else if (Is(codec, "dvsd") || Is(codec, "dsvn") || Is(codec, "dvc "))
    code = FourCC("dvc ");
  else if (Is(codec, "dv5p") || Is(codec, "dvp5"))
    code = FourCC("dv5p");
  else if (Is(codec, "dvpp") || Is(codec, "dsvp"))
    code = FourCC("dvpp");
  else if (Is(codec, "dvhp") || Is(codec, "dvn7"))
    code = FourCC("dvhp");
  else if (Is(codec, "dvhq") || Is(codec, "dvp7"))
    code = FourCC("dvhq");
  else if (Is(codec, "dvh5") || Is(codec, "dvp1"))
    code = FourCC("dvh5");
  else if (Is(codec, "dvh6") || Is(codec, "dvn1"))
    code = FourCC("dvh6");
  else if (Is(codec, "v210"))
    code = FourCC("v210");
  else if (Is(codec, "2vuy") || Is(codec, "UYVY"))
    code = FourCC("2vuy");
  else
    return false;
  VideoFormat format(config, code, FormatFlagsForHeight(height, fieldType, scan));
  if (!Fits(format, width, height)) return false;
  fClientFormat = format;
  return true;
}

bool Player::ChooseVideoFormat(const VideoConfigPtr& config, const char* setting) {
  const uint32_t scan = ReadScanSetting(fHostSuites, setting);
  const int32_t width = fSequenceWidth, height = fSequenceHeight;
  int32_t fieldType = fFieldType;
  if (fFrameRate <= 24.5) fieldType = 0;
  if (MakeVideoFormat(config, fCodec, width, height, fieldType, scan)) return true;
  for (const char* code : {"2vuy", "dvhp", "dvh6", "dvh5"}) {
    VideoFormat format(config, (static_cast<unsigned long>(static_cast<unsigned char>(code[0])) << 24) |
                                   (static_cast<unsigned long>(static_cast<unsigned char>(code[1])) << 16) |
                                   (static_cast<unsigned long>(static_cast<unsigned char>(code[2])) << 8) |
                                   static_cast<unsigned long>(static_cast<unsigned char>(code[3])),
                       FormatFlagsForHeight(height, fieldType, scan));
    if (Fits(format, width, height)) {
      fClientFormat = format;
      return true;
    }
  }
  if (width <= 720) {
    for (int32_t sdHeight : {480, 486, 576}) {
      if (sdHeight < height) continue;
      VideoFormat format(config, FourCC("2vuy"), FormatFlagsForHeight(sdHeight, fieldType, scan));
      if (Fits(format, 720, sdHeight) && OffersRate(format, fFrameRate)) {
        fClientFormat = format;
        return true;
      }
    }
  }
  const bool smallProgressive = fieldType == 0 && width <= 1280 && height <= 720;
  const VideoFormat::Flags hdFlags = (fieldType != 0 ? 0x100u : scan) | 0xC90u;
  VideoConfigPtr copy = config;
  if (copy->GetPCIVideoConfig(false)) {
    if (smallProgressive) {
      VideoFormat format(config, FourCC("2vuy"), 0xC88);
      if (Fits(format, 1280, 720)) {
        fClientFormat = format;
        return true;
      }
    }
    VideoFormat format(config, FourCC("2vuy"), hdFlags);
    if (!Fits(format, 1920, 1080)) return false;
    fClientFormat = format;
    return true;
  }
  if (smallProgressive) {
    VideoFormat format(config, FourCC("dvhp"), 0xC88);
    if (Fits(format, 960, 720)) {
      fClientFormat = format;
      return true;
    }
  }
  VideoFormat format(config, FourCC("dvh5"), hdFlags);
  if (!Fits(format, 1440, 1080)) return false;
  fClientFormat = format;
  return true;
}

int32_t Player::RateStream(uint32_t subtype, int32_t fieldType, int32_t width, int32_t height, int32_t aspectNum,
                           int32_t aspectDen, int64_t frameDuration) {
  if (width != fOutputWidth || height != fOutputHeight ||
      static_cast<int64_t>(aspectNum) * fDeviceAspectDen != static_cast<int64_t>(aspectDen) * fDeviceAspectNum ||
      frameDuration != fTicksPerFrame || fieldType != fFieldType)
    return 1;
  const VideoFormat client = fClientFormat;
  const uint32_t pixelFormat = PixelFormatForCodec(subtype, client);
  if (pixelFormat == fClientPixelFormat) return 0;
  if (pixelFormat == fHardwarePixelFormat) return 2;
  return 1;
}

void Player::DisposePPix(int32_t kind, void* frame) { fPools.DisposePPix(kind, frame); }

void Player::RestartPlayback() {
  VideoIsocPtr isoc = GetIsoc();
  VideoConfigPtr config = PreferredDevice::Client::GetConfig();
  if (!isoc.get() || !config.get()) return;
  VideoMode* playback = isoc->GetPlaybackMode();
  if (!playback) return;
  if (VideoMode* capture = isoc->GetCaptureMode())
    if (capture->IsActive()) capture->Stop();
  fFrameRate = fRateDenominator ? static_cast<double>(fRateNumerator) / fRateDenominator : fFrameRate;
  const auto prepare = [this] {
    if (fAudio.fTable) At<ph::RecordedFunction>(fAudio.fTable, ph::kAudioPrepare)(fPlaybackID, 0, 0, 0, 0);
  };
  const bool running = playback->IsActive() && playback->GetFormat() == fHardwareFormat &&
                       std::fabs(playback->GetFrameRate() - fFrameRate) <= kRateTolerance;
  if (running) {
    prepare();
  } else {
    playback->Stop();
    playback->SetFormat(fHardwareFormat, fFrameRate);
    prepare();
    playback->Start(1);
  }
  // The frames the device holds before its output in the mode it runs in
  // (the configuration's, not the playback mode's own frame delay).
  fDeviceLatency = static_cast<int32_t>(config->GetFrameDelay());
  fPipelineDepth = static_cast<int32_t>(playback->GetBufferFrameCount()) + fDeviceLatency - 1;
  ConfigChanged();
  BeginListening(config.get());
  fCaptionChannels.Reset();
  gActiveDevicePlayer = this;
}

void Player::Deactivate() {
  if (fDeviceLock.Acquire()) fDeviceLock.ReleaseAndWait(5000);
  Player* self = this;
  gActiveDevicePlayer.compare_exchange_strong(self, nullptr);
  if (AcquiredVideo()) {
    PreferredDevice::Client::ReleaseVideo();
    ArmRenderCompletion(false);
  }
  ReleaseAudio();
  EndListening();
  fActivated = false;
}

int32_t Player::Activate(bool active) {
  if (active == fActivationRequested) return kPlayOk;
  fLastTimecodeFrame = -1;
  if (active) {
    const auto code = static_cast<uint32_t>(fClientFormat.QTFormat());
    const char text[5] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
                          static_cast<char>(code), 0};
    DebugTrace("[%4d] Activating: %4.4s - %ld, %ld", fInstanceNumber, text, static_cast<long>(fOutputWidth),
               static_cast<long>(fOutputHeight));
    fDeviceLock.Reset();
    AcquireVideo(true);
    if (AcquiredVideo()) {
      fActivated = true;
      AcquireAudio();
      ArmRenderCompletion(true);
      RestartPlayback();
    }
  } else {
    Deactivate();
  }
  fActivationRequested = active;
  if (ShowsStills()) SubmitStill(GetCurrentFrame());
  return kPlayOk;
}

bool Player::EnsureActive() {
  if (!fActivationRequested) return fActivated;
  if (fActivated && !AcquiredVideo()) {
    Orvanta::Mutex::WithLock lock(fActivationMutex);
    if (VideoIsocPtr isoc = GetIsoc(); isoc.get())
      if (VideoMode* playback = isoc->GetPlaybackMode()) playback->Stop();
    PreferredDevice::Client::ReleaseVideo();
    ReleaseAudio();
    EndListening();
    ArmRenderCompletion(false);
    fActivated = false;
  } else if (!fActivated && AcquiredVideo()) {
    fActivated = true;
  }
  return fActivated;
}

void Player::ReleaseVideo() {
  if (fActivationRequested) Activate(false);
  PreferredDevice::Client::ReleaseVideo();
  ReleaseAudio();
}

void Player::ConfigChanged() {
  VideoConfigPtr config = PreferredDevice::Client::GetConfig();
  if (!config.get()) return;
  fDropFrame = std::fabs(fFrameRate - 29.97) <= kRateTolerance && config->GetPlaybackDropFrame();
  TCOffset offset{};
  config->GetTCOffset(offset);
  fStartTimecodeFrames = TimeCodeToFrames(fFrameRate, fDropFrame, offset.time);
}

int32_t Player::Close() {
  Stop();
  if (fActivationRequested) Activate(false);
  PreferredDevice::Client::ReleaseVideo();
  ReleaseAudio();
  if (fRender.fTable) At<ph::RecordedFunction>(fRender.fTable, ph::kRenderClose)(fPlaybackID, 0, 0, 0, 0);
  fRequests.Clear();
  fReady.Clear();
  fHistory.Clear();
  {
    Orvanta::Mutex::WithLock lock(fCurrentMutex);
    fCurrent = TimePix();
  }
  fPools.Clear();
  ReleaseSuites();
  fPlaybackID = 0;
  fPlayState = 0;
  fActivationRequested = fActivated = fDisplayEnabled = fDropFrame = false;
  fSpeed = 1.0;
  fInPoint = fOutPoint = 0;
  return kPlayOk;
}

void Player::SetQuality(int32_t quality) {
  fRenderQuality = quality == 3 || quality == 4 ? quality : 0;
  SetupConverters();
}

void Player::SetupConverters() {
  VideoConfigPtr config = PreferredDevice::Client::GetConfig();
  if (!config.get()) return;
  if (!fCompressor) fCompressor = std::make_unique<Orvanta::Compressor>();
  if (!fHardwareDecompressor) fHardwareDecompressor = std::make_unique<Orvanta::Decompressor>();
  if (!fClientDecompressor) fClientDecompressor = std::make_unique<Orvanta::Decompressor>();
  // Below quality 3 the monitor takes one field with its lines doubled.
  fHardwareDecompressor->SetFormat(fHardwareFormat, fRenderQuality < 3 ? 3u : 1u);
  fCompressor->SetFormat(fHardwareFormat, Orvanta::Compressor::kBottomUp);
  if (fClientPixelFormat != fHardwarePixelFormat) {
    fClientDecompressor->SetFormat(fClientFormat, Orvanta::Decompressor::kOutput2vuy);
    fHardwareDecompressor->SetDimensions(static_cast<uint32_t>(fOutputWidth), static_cast<uint32_t>(fOutputHeight));
    fCompressor->SetDimensions(static_cast<uint32_t>(fOutputWidth), static_cast<uint32_t>(fOutputHeight));
  }
}

void Player::SetDeviceOutput(int32_t first, int32_t off) {
  fDeviceOutputFirst = first;
  fDeviceOutputOff = off;
}

void Player::SetSoftwareOnly(int32_t softwareOnly) {
  if (softwareOnly == fSoftwareOnly) return;
  fSoftwareOnly = softwareOnly;
  fPools.Clear();
  NegotiateFormats(nullptr);
}

void Player::SettingsChanged(const char* setting) {
  VideoConfigPtr config = PreferredDevice::Client::GetConfig();
  if (!config.get() || fOutputHeight != 1080) return;
  VideoConfig::ConfigMode* mode = config->GetPlaybackConfigMode();
  if (!mode || !mode->IsProgressive()) return;
  const VideoFormat::Flags flags = (fClientFormat.GetFlags() & ~0x300u) | ReadScanSetting(fHostSuites, setting);
  if (flags == fClientFormat.GetFlags()) return;
  fClientFormat = VideoFormat(config, fClientFormat.QTFormat(), flags);
  fHardwareFormat = fClientFormat.GetHardwareFormat(config);
  if (fActivated) {
    Activate(false);
    Activate(true);
  }
}

void Player::GetPixelFormats(PixelFormatsRecord* record) {
  if (!record) return;
  record->fWidth = fSequenceWidth;
  record->fHeight = fSequenceHeight;
  int32_t count = 0;
  if (fOutputWidth == fSequenceWidth && fOutputHeight == fSequenceHeight && fClientPixelFormat != kBGRA) {
    record->fFormats[count++] = fClientPixelFormat;
    if (fHardwarePixelFormat != fClientPixelFormat) record->fFormats[count++] = fHardwarePixelFormat;
  }
  record->fFormats[count++] = kBGRA;
  record->fCount = count;
}

void Player::Refresh() {
  fCaptionsAvailable = false;
  if (fCaptioning.fTable) {
    int32_t has = 0;
    if (At<ph::HasCaptionsFunction>(fCaptioning.fTable, ph::kCaptioningHasCaptions)(fPlaybackID, fTimelineID, &has) ==
        0)
      fCaptionsAvailable = has != 0;
  }
  if (fOverlay.fTable) {
    int32_t present = 0;
    if (At<ph::OverlayQueryFunction>(fOverlay.fTable, ph::kOverlayQuery)(fPlaybackID, &present) == 0)
      fOverlayPresent = present;
    if (!fOverlayPresent) {
      // The editor may make one for the sequence on this monitor.
      const ph::FrameRect sequence{0, 0, fSequenceWidth, fSequenceHeight};
      At<ph::OverlayCreateFunction>(fOverlay.fTable, ph::kOverlayCreate)(fPlaybackID, &sequence, fMonitor.fWidth,
                                                                          fMonitor.fHeight);
    }
  }
  if (ShowsStills()) SubmitStill(GetCurrentFrame());
  RedrawMonitor();
}

void Player::BuildCutList() {
  if (!fCutList) fCutList = std::make_unique<MasterCutList>(fBasicSuite, this, fTimelineID);
  fCutList->Update();
  // The sequence may have changed under the current position.
  const int64_t time = GetCurrentFrame().fTime;
  SetCurrentFrame(time, RenderFrameNow(time, true), fDisplayEnabled && fActivated);
}

void Player::QueryCutList(CutListQueryRecord* record) {
  if (!record) return;
  if (fRenderVersion == 4 && fRender.fTable &&
      At<ph::RenderCutListQueryFunction>(fRender.fTable, ph::kRenderCutListQuery)(fPlaybackID, record) == 0)
    return;
  if (fCutList) fCutList->Lookup(record->fTime, record->fNextBoundary, record->fAnswer, 0);
}

// ---- the frame pipeline ----

namespace {

int32_t PixelFormatOf(const void* ppixSuite, void* frame) {
  uint32_t format = ph::kBadPixelFormat;
  if (!ppixSuite || !frame ||
      At<ph::PPixGetPixelFormatFunction>(ppixSuite, ph::kPPixGetPixelFormat)(frame, &format) != 0)
    return static_cast<int32_t>(ph::kBadPixelFormat);
  return static_cast<int32_t>(format);
}

}  // namespace

void RenderCompleted(int64_t key, void* frame) {
  if (!frame) return;
  RenderRequestRegistry& registry = RenderRequestRegistry::Instance();
  Player* player = registry.GetPlayer();
  if (!player) {
    // Nobody wants it any more (the player was deactivated while the
    // editor still rendered): it goes back to the editor at once, the
    // request's key freed.
    int64_t time = 0;
    registry.Take(key, time);
    if (const void* suite = registry.GetPPixSuite())
      At<ph::PPixDisposeFunction>(suite, ph::kPPixDispose)(frame);
    return;
  }
  // Owned from here on: a frame nobody wants any more is released once, as
  // its handle drops.
  const SafePPix owned(player, SafePPix::kHostFrame, frame);
  int64_t time = 0;
  if (registry.Take(key, time)) player->AcceptRenderedFrame(time, owned);
}

void Player::ArmRenderCompletion(bool armed) {
  if (fRender.fTable)
    At<ph::RenderSetCompletionFunction>(fRender.fTable, ph::kRenderSetCompletionCallback)(
        fPlaybackID, armed ? &RenderCompleted : nullptr);
  if (armed) {
    RenderRequestRegistry::Instance().SetPPixSuite(fPPix.fTable);
    RenderRequestRegistry::Instance().SetPlayer(this);
  } else {
    RenderRequestRegistry::Instance().ClearPlayer(this);
  }
}

int64_t Player::FrameOf(int64_t time) const {
  const int64_t d = fTicksPerFrame;
  return d * ((time + d / 128) / d);
}

int32_t Player::StepTime() {
  if (fPlayState < 2) return 0;
  const int64_t d = fTicksPerFrame;
  const auto step = [this, d](int64_t from) {
    return fSpeed != 1.0 ? static_cast<int64_t>(static_cast<double>(d) * fSpeed + static_cast<double>(from))
                         : d * (from / d + 1);
  };
  int64_t c = step(fNextTime);
  const int64_t b = FrameOf(c);
  if (fSpeed > 0 && b >= fOutPoint) {
    if (fLoop) {
      fNextTime = c + fInPoint - fOutPoint;
    } else {
      fPlayState = 1;
      fNextTime = fOutPoint;
    }
    return 1;
  }
  if (fSpeed < 0 && b <= fInPoint) {
    if (fLoop) {
      fNextTime = c + fOutPoint - fInPoint;
    } else {
      fPlayState = 1;
      fNextTime = fInPoint;
    }
    return 1;
  }
  int32_t n = 1;
  if (std::fabs(fSpeed) < 1) {
    while (n < 10) {
      const int64_t next = step(c);
      if (FrameOf(next) != b) break;
      ++n;
      c = next;
    }
  }
  fNextTime = c;
  return n;
}

int32_t Player::RenderFormats(uint32_t (&formats)[3]) const {
  int32_t count = 0;
  if (fOutputWidth == fSequenceWidth && fOutputHeight == fSequenceHeight && fClientPixelFormat != kBGRA) {
    formats[count++] = fClientPixelFormat;
    if (fHardwarePixelFormat != fClientPixelFormat) formats[count++] = fHardwarePixelFormat;
  }
  formats[count++] = kBGRA;
  return count;
}

int64_t Player::AudioPosition() {
  int64_t position = 0;
  if (fAudio.fTable) At<ph::AudioPositionFunction>(fAudio.fTable, ph::kAudioPosition)(fPlaybackID, &position);
  return position;
}

std::vector<RequestedTime> Player::Requests() {
  Orvanta::Mutex::WithLock lock(fRequests.GetMutex());
  return {fRequests.GetList().begin(), fRequests.GetList().end()};
}

std::vector<TimePix> Player::ReadyFrames() {
  Orvanta::Mutex::WithLock lock(fReady.GetMutex());
  return {fReady.GetList().begin(), fReady.GetList().end()};
}

TimePix Player::GetCurrentFrame() {
  Orvanta::Mutex::WithLock lock(fCurrentMutex);
  return fCurrent;
}

int32_t Player::PrepareToPlay(const PlayRangeRecord* record) {
  if (!record) return kPlayRefused;
  fExportPending = record->fExportToTape != 0;
  fDeckHandle = record->fDeckHandle;
  fInPoint = record->fIn;
  fOutPoint = record->fOut;
  fLoop = record->fLoop == 1;
  ShowFrame(record->fStart);
  fSpeed = static_cast<double>(record->fSpeed);
  const int64_t d = fTicksPerFrame;
  // One step before the start, so that the first step lands on it.
  fNextTime = fSpeed == 1.0 ? d * (record->fStart / d - 1)
                            : static_cast<int64_t>(static_cast<double>(record->fStart) - static_cast<double>(d) * fSpeed);
  if (fRender.fTable) At<ph::RenderModeFunction>(fRender.fTable, ph::kRenderMode)(fPlaybackID, 0);
  if (fExportPending && fDeckHandle)
    Sony9PinMaster::SetRateInfo(PreferredDevice::Client::GetConfig(), fFrameRate, fDropFrame);
  if (fExportPending && fDeckHandle && fDeviceControl.fTable) {
    for (int position : {0, 1}) {
      if (At<ph::RecordedFunction>(fDeviceControl.fTable, position)(fDeckHandle, 0, 0, 0, 0) < 0) {
        Stop();
        return kPlayRefused;
      }
    }
  }
  if (fAudio.fTable &&
      At<ph::RecordedFunction>(fAudio.fTable, ph::kAudioPrepare)(fPlaybackID, 0, 0, fAudioScrubbing ? 1 : 0, 0) <
          0) {
    Stop();
    return kPlayRefused;
  }
  fPlayState = 2;
  ClearQueues();
  Preroll();
  FetchCaptions(fLine21, record->fStart);
  FetchCaptions(fAncillary, record->fStart);
  return kPlayOk;
}

void Player::Preroll() {
  if (fRequests.Size() >= 4) return;
  RenderRequestRegistry& registry = RenderRequestRegistry::Instance();
  while (const int32_t n = StepTime()) {
    const int64_t t = FrameOf(fNextTime);
    int64_t key = 0;
    if (!registry.Add(t, key)) break;
    fRequests.PushBack({t, -1, n});
    const SafePPix frame = RenderFrameNow(t, false);
    // The key is freed whether or not the host had a picture.
    int64_t time = 0;
    if (registry.Take(key, time) && frame.Get()) AcceptRenderedFrame(t, frame);
    if (fRequests.Size() > 3) break;
  }
}

SafePPix Player::RenderFrameNow(int64_t time, bool scale) {
  if (!fRender.fTable) return {};
  uint32_t formats[3];
  const int32_t count = RenderFormats(formats);
  const ph::FrameRect bounds{0, 0, fSequenceWidth, fSequenceHeight};
  void* made = nullptr;
  {
    Orvanta::Mutex::WithLock lock(fRenderMutex);
    if (At<ph::RenderSyncFunction>(fRender.fTable, ph::kRenderSyncRender)(
            fPlaybackID, time, formats, count, &bounds, static_cast<uint32_t>(fDeviceAspectNum),
            static_cast<uint32_t>(fDeviceAspectDen), fRenderQuality, 0, fSoftwareOnly ? 0 : 1, &made) != 0)
      made = nullptr;
  }
  if (!made) return {};
  SafePPix frame(this, SafePPix::kHostFrame, made);
  if (scale && (fOutputWidth != fSequenceWidth || fOutputHeight != fSequenceHeight)) return ScaleToOutput(frame);
  return frame;
}

void Player::RequestRenders() {
  if (fRequests.Size() > 7) return;
  const int32_t n = StepTime();
  if (!n || !fRender.fTable) return;
  const int64_t t = FrameOf(fNextTime);
  RenderRequestRegistry& registry = RenderRequestRegistry::Instance();
  int64_t key = 0;
  if (!registry.Add(t, key)) return;
  uint32_t formats[3];
  const int32_t count = RenderFormats(formats);
  const ph::FrameRect bounds{0, 0, fSequenceWidth, fSequenceHeight};
  int32_t requestID = -1;
  void* atHand = nullptr;
  {
    Orvanta::Mutex::WithLock lock(fRenderMutex);
    if (At<ph::RenderAsyncFunction>(fRender.fTable, ph::kRenderAsyncRequest)(
            fPlaybackID, t, key, formats, count, &bounds, static_cast<uint32_t>(fDeviceAspectNum),
            static_cast<uint32_t>(fDeviceAspectDen), fRenderQuality, 0, 1, &requestID, &atHand) != 0) {
      int64_t time = 0;
      registry.Take(key, time);
      return;
    }
  }
  fRequests.PushBack({t, requestID, n});
  if (!atHand) return;
  if (fReady.Back().fTime == t) {
    // Already there: the second copy goes back and its key is freed.
    const SafePPix unwanted(this, SafePPix::kHostFrame, atHand);
    int64_t time = 0;
    registry.Take(key, time);
    return;
  }
  RenderCompleted(key, atHand);
}

void Player::AcceptRenderedFrame(int64_t time, const SafePPix& frame) {
  if (!fPPix.fTable || !frame.Get()) return;
  bool wanted = time == FrameOf(fNextTime);
  if (!wanted) {
    Orvanta::Mutex::WithLock lock(fRequests.GetMutex());
    for (const RequestedTime& request : fRequests.GetList())
      if (request.fTime == time) wanted = true;
  }
  if (!wanted) return;
  const auto format = static_cast<uint32_t>(PixelFormatOf(fPPix.fTable, frame.Get()));
  if (format == kBGRA) {
    if (fOutputWidth == fSequenceWidth && fOutputHeight == fSequenceHeight) {
      fReady.PushBack({time, {}, frame});
    } else if (SafePPix scaled = ScaleToOutput(frame); scaled.Get()) {
      fReady.PushBack({time, {}, scaled});
    }
  } else if (format == fClientPixelFormat || format == fHardwarePixelFormat) {
    fReady.PushBack({time, frame, {}});
  }
}

int32_t Player::NextFrame(TimePix& out) {
  Orvanta::Mutex::WithLock requestsLock(fRequests.GetMutex());
  std::list<RequestedTime>& requests = fRequests.GetList();
  if (requests.empty()) return 2;
  const RequestedTime front = requests.front();
  Orvanta::Mutex::WithLock readyLock(fReady.GetMutex());
  std::list<TimePix>& ready = fReady.GetList();
  const auto found =
      std::find_if(ready.begin(), ready.end(), [&front](const TimePix& entry) { return entry.fTime == front.fTime; });
  if (found == ready.end()) {
    out = TimePix{front.fTime, {}, {}};
    return 1;
  }
  out = *found;
  if (fExportPending) return 0;
  if (front.fRepeat <= 1) ready.erase(found);
  requests.pop_front();
  if (front.fRepeat > 1) requests.push_front({front.fTime, front.fRequestID, front.fRepeat - 1});
  return 0;
}

void Player::ShowFrame(int64_t time) {
  const bool toDevice = fDisplayEnabled && fActivated;
  {
    Orvanta::Mutex::WithLock lock(fCurrentMutex);
    if (fCurrent.fTime == time && fCurrent.fBGRA.Get() && (!toDevice || fCurrent.fDevice.Get())) return;
  }
  SetCurrentFrame(time, RenderFrameNow(time, true), toDevice);
}

void Player::SetCurrentFrame(int64_t time, const SafePPix& frame, bool toDevice) {
  const bool alpha = fDisplayType == 6;
  TimePix current{time, {}, {}};
  const auto format = static_cast<uint32_t>(PixelFormatOf(fPPix.fTable, frame.Get()));
  if (!frame.Get()) {
  } else if (format == fHardwarePixelFormat) {
    current.fDevice = frame;
    if (!alpha) current.fBGRA = HardwareToBGRA(frame);
  } else if (format == kBGRA) {
    if (!alpha) current.fBGRA = frame;
    if (toDevice && !fSoftwareOnly) current.fDevice = CompressToHardware(frame);
  } else if (format == fClientPixelFormat && (!alpha || toDevice)) {
    current.fDevice = ClientToHardware(frame);
    if (!alpha) current.fBGRA = HardwareToBGRA(current.fDevice);
  }
  Orvanta::Mutex::WithLock lock(fCurrentMutex);
  fCurrent = current;
}

bool Player::ShowsStills() {
  return fActivationRequested && fActivated && !fDeviceOutputOff && fPlayState == 0;
}

bool Player::FramePixels(void* frame, int32_t access, char** pixels, int32_t* rowBytes) {
  *pixels = nullptr;
  return fPPix.fTable && frame &&
         At<ph::PPixGetPixelsFunction>(fPPix.fTable, ph::kPPixGetPixels)(frame, access, pixels) == 0 && *pixels &&
         (!rowBytes || At<ph::PPixGetRowBytesFunction>(fPPix.fTable, ph::kPPixGetRowBytes)(frame, rowBytes) == 0);
}

SafePPix Player::CompressToHardware(const SafePPix& bgra) {
  char *source = nullptr, *target = nullptr;
  int32_t sourceRowBytes = 0;
  if (!fCompressor || !FramePixels(bgra.Get(), ph::kPPixReadAccess, &source, &sourceRowBytes)) return {};
  SafePPix made = TakeFromPool(fHardwarePixelFormat, SafePPix::kHardwarePool);
  if (!FramePixels(made.Get(), ph::kPPixWriteAccess, &target, nullptr)) return {};
  fCompressor->CompressFrame(reinterpret_cast<uint8_t*>(target), reinterpret_cast<const uint8_t*>(source),
                             sourceRowBytes);
  return made;
}

SafePPix Player::Decompress(Orvanta::Decompressor* decompressor, const SafePPix& frame, uint32_t pixelFormat,
                            int32_t kind) {
  char *source = nullptr, *target = nullptr;
  int32_t targetRowBytes = 0;
  if (!decompressor || !FramePixels(frame.Get(), ph::kPPixReadAccess, &source, nullptr)) return {};
  SafePPix made = TakeFromPool(pixelFormat, kind);
  if (!FramePixels(made.Get(), ph::kPPixWriteAccess, &target, &targetRowBytes)) return {};
  decompressor->DecompressFrame(reinterpret_cast<uint8_t*>(target), targetRowBytes,
                                reinterpret_cast<const uint8_t*>(source));
  return made;
}

SafePPix Player::ClientToHardware(const SafePPix& frame) {
  return Decompress(fClientDecompressor.get(), frame, fHardwarePixelFormat, SafePPix::kHardwarePool);
}

SafePPix Player::HardwareToBGRA(const SafePPix& frame) {
  if (fHardwarePixelFormat == kBGRA) return frame;
  return Decompress(fHardwareDecompressor.get(), frame, kBGRA, SafePPix::kBGRAPool);
}

void Player::FetchCaptions(CaptionRecord& record, int64_t time) {
  record.fTime = kNoCaptionTime;
  if (!record.fEnabled) return;
  fCaptionsAvailable = false;
  if (!fCaptioning.fTable) return;
  int32_t has = 0;
  if (At<ph::HasCaptionsFunction>(fCaptioning.fTable, ph::kCaptioningHasCaptions)(fPlaybackID, fTimelineID, &has) == 0)
    fCaptionsAvailable = has != 0;
  if (!fCaptionsAvailable) return;
  if (record.fBuffer.empty()) {
    int64_t size = 0;
    // A buffer the suite sizes, within reason.
    if (At<ph::CaptionSizeFunction>(fCaptioning.fTable, record.fSizePosition)(fPlaybackID, fTimelineID, &size) == 0 &&
        size > 0 && size <= (1 << 20))
      record.fBuffer.resize(static_cast<size_t>(size));
    if (record.fBuffer.empty()) return;
  }
  int64_t due = time, size = 0;
  const int32_t result = At<ph::CaptionDataFunction>(fCaptioning.fTable, record.fDataPosition)(
      fPlaybackID, fTimelineID, &due, reinterpret_cast<char*>(record.fBuffer.data()), &size);
  if (result < 0 || result == ph::kCaptioningNoData) return;
  record.fTime = due;
  record.fSize = std::clamp<int64_t>(size, 0, static_cast<int64_t>(record.fBuffer.size()));
}

bool Player::FillDeviceFrame(VideoFrame& frame, const char* pixels, int64_t bytes, int64_t time, bool captionsDue) {
  frame.ReadFromBuffer(pixels, static_cast<unsigned long>(bytes), static_cast<unsigned long>(fOutputWidth));
  bool erased = false;
  if (fCaptionsAvailable && fLine21.fEnabled) {
    if (captionsDue && time >= fLine21.fTime) {
      const uint8_t* data = fLine21.fBuffer.data();
      frame.WriteLine21Caption(data, static_cast<unsigned long>(fLine21.fSize));
      if (fLine21.fSize >= 2) fCaptionChannels.Note(0, data);
      if (fLine21.fSize >= 4) fCaptionChannels.Note(1, data + 2);
    } else if (fSpeed == 1.0 && time == fLastSentTime) {
      // The same frame again: nothing new, nothing to erase.
      frame.WriteLine21Caption(nullptr, 0);
    } else {
      uint8_t commands[4];
      erased = fCaptionChannels.EraseCommands(commands);
      frame.WriteLine21Caption(commands, 4);
    }
  }
  if (fCaptionsAvailable && captionsDue && time >= fAncillary.fTime && fAncillary.fSize >= 3) {
    const uint8_t* data = fAncillary.fBuffer.data();
    if (fAncillary.fSize >= static_cast<int64_t>(data[2]) + 3) frame.WriteVANCCaption(data[0], data[1], data[2], 0, data + 3);
  }
  VideoConfigPtr config = PreferredDevice::Client::GetConfig();
  if (config.get() && config->CanSendTimecode() && fTicksPerFrame > 0) {
    const auto f = static_cast<int32_t>(time / fTicksPerFrame + fStartTimecodeFrames);
    unsigned long kind = 3;
    if (fLastTimecodeFrame >= 0) {
      kind = f == fLastTimecodeFrame ? 0 : f == fLastTimecodeFrame + 1 ? 1 : f == fLastTimecodeFrame - 1 ? 2 : 3;
    }
    fLastTimecodeFrame = f;
    TimeCodeTime tc{};
    const bool converted = FramesToTimeCode(static_cast<uint32_t>(f), fFrameRate, fDropFrame, tc);
    config->SendFrameTimecode(static_cast<unsigned long>(frame.GetVSyncTimestamp()), tc, fDropFrame, converted, kind,
                              frame);
  }
  return erased;
}

void Player::SubmitStill(const TimePix& record) {
  Orvanta::RemoveLock::AutoLock hold(fDeviceLock);
  if (!hold.IsGranted() || !EnsureActive() || !record.fDevice.Get()) return;
  VideoIsocPtr isoc = GetIsoc();
  VideoMode* playback = isoc.get() ? isoc->GetPlaybackMode() : nullptr;
  if (!playback) return;
  char* pixels = nullptr;
  FramePixels(record.fDevice.Get(), ph::kPPixReadAccess, &pixels, nullptr);
  int64_t bytes = 0;
  if (!fPPix2.fTable || At<ph::PPix2GetSizeFunction>(fPPix2.fTable, ph::kPPix2GetSize)(record.fDevice.Get(), &bytes) != 0)
    bytes = 0;
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    bool again = false;
    if (!fAudioScrubbing || playback->GetNumFramesReady() <= 2) {
      std::unique_ptr<VideoMode::AutoFrame> frame = playback->GetFrame();
      if (frame && frame->Get()) {
        frame->SetFrameEnable(false);
        if (pixels) {
          again = FillDeviceFrame(*frame->Get(), pixels, bytes, record.fTime, false);
          frame->SetFrameEnable(true);
        }
        // A still that erased captions is followed at once by a clean one.
        if (frame->Submit() && !again) return;
      }
    }
    if (again) continue;
    if (GetTickCount64() - start >= 50) return;
    // The device frees a frame at its next vertical sync.
    Sleep(1);
  }
}

void Player::ClearQueues() {
  if (fRender.fTable) At<ph::RenderCancelAllFunction>(fRender.fTable, ph::kRenderCancelAll)(fPlaybackID);
  fRequests.Clear();
  RenderRequestRegistry::Instance().Reset();
  fReady.Clear();
  fHistory.Clear();
  fPools.Clear();
}

SafePPix Player::TakeFromPool(uint32_t pixelFormat, int32_t kind) {
  if (void* pooled = fPools.TakeFromPool(kind)) return SafePPix(this, kind, pooled);
  if (!fPPixCreator.fTable) return {};
  const ph::FrameRect bounds{0, 0, fOutputWidth, fOutputHeight};
  void* made = nullptr;
  if (At<ph::PPixCreateFunction>(fPPixCreator.fTable, ph::kPPixCreatorCreate)(&made, 2, pixelFormat, &bounds) != 0 ||
      !made)
    return {};
  return SafePPix(this, kind, made);
}

SafePPix Player::ScaleToOutput(const SafePPix& frame) {
  if (!fPPix.fTable || !frame.Get()) return {};
  ph::FrameRect bounds{};
  char* source = nullptr;
  int32_t sourceRowBytes = 0;
  if (At<ph::PPixGetBoundsFunction>(fPPix.fTable, ph::kPPixGetBounds)(frame.Get(), &bounds) != 0 ||
      At<ph::PPixGetPixelsFunction>(fPPix.fTable, ph::kPPixGetPixels)(frame.Get(), ph::kPPixReadAccess, &source) !=
          0 ||
      At<ph::PPixGetRowBytesFunction>(fPPix.fTable, ph::kPPixGetRowBytes)(frame.Get(), &sourceRowBytes) != 0 ||
      !source)
    return {};
  SafePPix scaled = TakeFromPool(kBGRA, SafePPix::kBGRAPool);
  char* target = nullptr;
  int32_t targetRowBytes = 0;
  if (!scaled.Get() ||
      At<ph::PPixGetPixelsFunction>(fPPix.fTable, ph::kPPixGetPixels)(scaled.Get(), ph::kPPixWriteAccess, &target) !=
          0 ||
      At<ph::PPixGetRowBytesFunction>(fPPix.fTable, ph::kPPixGetRowBytes)(scaled.Get(), &targetRowBytes) != 0 ||
      !target)
    return {};
  const int32_t sourceWidth = bounds.fRight - bounds.fLeft, sourceHeight = bounds.fBottom - bounds.fTop;
  if (sourceWidth < fOutputWidth || sourceHeight < fOutputHeight) {
    for (int32_t y = 0; y < fOutputHeight; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(target + static_cast<ptrdiff_t>(y) * targetRowBytes);
      std::fill(row, row + fOutputWidth, 0xFF000000u);
    }
  }
  const int32_t width = std::min(sourceWidth, fOutputWidth), height = std::min(sourceHeight, fOutputHeight);
  // Centred: a larger source loses the same on each side, a smaller one sits in the middle.
  const int32_t sourceX = sourceWidth > fOutputWidth ? (sourceWidth - fOutputWidth) / 2 : 0;
  const int32_t sourceY = sourceHeight > fOutputHeight ? (sourceHeight - fOutputHeight) / 2 : 0;
  const int32_t targetX = sourceWidth < fOutputWidth ? (fOutputWidth - sourceWidth) / 2 : 0;
  const int32_t targetY = sourceHeight < fOutputHeight ? (fOutputHeight - sourceHeight) / 2 : 0;
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(target + static_cast<ptrdiff_t>(targetY + y) * targetRowBytes + 4 * targetX,
                source + static_cast<ptrdiff_t>(sourceY + y) * sourceRowBytes + 4 * sourceX,
                static_cast<size_t>(width) * 4);
  return scaled;
}

int32_t Player::Play(int64_t start) {
  fDroppedFrames = 0;
  fPlayState = 3;
  fPlayStart = start;
  DebugTrace("Play %lld - %lld, %s, speed %f", static_cast<long long>(fInPoint), static_cast<long long>(fOutPoint),
             fLoop ? "loop" : " no loop", fSpeed);
  if (fExportPending && fDeckHandle && fDeviceControl.fTable &&
      At<ph::RecordedFunction>(fDeviceControl.fTable, 2)(fDeckHandle, 0, 0, 0, 0) < 0) {
    Stop();
    return kPlayRefused;
  }
  bool deviceActive = false;
  {
    Orvanta::RemoveLock::AutoLock hold(fDeviceLock);
    if (hold.IsGranted() && EnsureActive()) {
      VideoIsocPtr isoc = GetIsoc();
      if (VideoMode* playback = isoc.get() ? isoc->GetPlaybackMode() : nullptr) {
        playback->SetFlags(VideoMode::kDoLowLatency);
        deviceActive = true;
      }
    }
  }
  fDeviceActive = deviceActive;
  StopAudio();
  if (!deviceActive) {
    StartAudio(fInPoint, fOutPoint, fPlayStart, fLoop ? 1 : 0, static_cast<float>(fSpeed));
    return kPlayOk;
  }
  AudioClassPtr audio = GetAudioDevice();
  fASIOState = audio.get() && audio->IsASIOInUse() ? 1 : 0;
  StartAudio(fInPoint, fOutPoint, fPlayStart, fLoop ? 1 : 0, static_cast<float>(fSpeed));
  fAudioExtraLatency = audio.get() ? static_cast<int32_t>(audio->GetExtraLatency()) : 0;
  fLeadFrames = audio.get() ? AVSyncLeadFrames(audio->GetSampleRate(), static_cast<int32_t>(audio->GetBufferFrames()),
                                               fFrameRate)
                            : 0;
  fLeadFramesLeft = fLeadFrames;
  PumpToDevice();
  RequestRenders();
  EndIOThread();
  fIOThread = std::make_unique<IOThread>(*this);
  return kPlayOk;
}

void Player::EndIOThread() { fIOThread.reset(); }

void Player::Stop() {
  if (fPlayState == 0) return;
  const int32_t previous = fPlayState.exchange(0);
  EndIOThread();
  if (fRender.fTable) At<ph::RenderCancelAllFunction>(fRender.fTable, ph::kRenderCancelAll)(fPlaybackID);
  if (fDeckHandle && fDeviceControl.fTable) At<ph::RecordedFunction>(fDeviceControl.fTable, 3)(fDeckHandle, 0, 0, 0, 0);
  fDeckHandle = 0;
  fExportPending = false;
  int64_t stopTime = 0;
  if (previous == 3) {
    if (fDeviceActive) {
      stopTime = fHistory.IsEmpty() ? 0 : fHistory.Back().fTime;
    } else {
      stopTime = AudioPosition();
    }
  } else {
    stopTime = fSpeed >= 0 ? fOutPoint : fInPoint;
  }
  ShowFrame(stopTime);
  StopAudio();
  {
    Orvanta::RemoveLock::AutoLock hold(fDeviceLock);
    if (hold.IsGranted() && EnsureActive()) {
      VideoIsocPtr isoc = GetIsoc();
      if (VideoMode* playback = isoc.get() ? isoc->GetPlaybackMode() : nullptr) playback->SetFlags(VideoMode::kNone);
    }
  }
  fDeviceActive = false;
  ClearQueues();
  if (ShowsStills()) SubmitStill(GetCurrentFrame());
  RedrawMonitor();
}

int32_t Player::Idle() {
  const int32_t previous = fPlayState;
  if (previous == 0) return kPlayOk;
  const TimePix before = GetCurrentFrame();
  if (fDeviceActive) {
    // The frame on the device's output now: the oldest of the frames
    // still in its pipeline.
    TimePix onAir;
    {
      Orvanta::Mutex::WithLock lock(fHistory.GetMutex());
      std::list<TimePix>& history = fHistory.GetList();
      const size_t depth = static_cast<size_t>(std::max(fPipelineDepth, 0));
      while (history.size() > depth) history.pop_front();
      if (!history.empty()) onAir = history.front();
    }
    if (onAir.fTime >= 0 && onAir.fTime != before.fTime) {
      Orvanta::Mutex::WithLock lock(fCurrentMutex);
      fCurrent = onAir;
    }
  } else {
    const int64_t t = FrameOf(AudioPosition());
    if (t != before.fTime) ShowFrame(t);
  }
  if (GetCurrentFrame().fTime != before.fTime) {
    if (ShowsStills()) SubmitStill(GetCurrentFrame());
    RedrawMonitor();
    if (fPlayState != 0) ReportDroppedFrames();
  }
  if (previous == 1 && GetCurrentFrame().fTime == (fSpeed >= 0 ? fOutPoint : fInPoint)) Stop();
  return kPlayOk;
}

void Player::ReportDroppedFrames() {
  const int32_t dropped = fDroppedFrames;
  if (!dropped || !fHostCallbacks) return;
  const auto* callbacks = static_cast<const ph::PlaybackCallbacks*>(fHostCallbacks);
  if (auto report = ph::FunctionAt<ph::ReportDroppedFramesFunction>(*callbacks, ph::kCallbackReportDroppedFrames))
    report(fPlaybackID, dropped);
}

std::vector<TimePix> Player::History() {
  Orvanta::Mutex::WithLock lock(fHistory.GetMutex());
  return {fHistory.GetList().begin(), fHistory.GetList().end()};
}

void Player::PumpToDevice() {
  if (fDeviceOutputOff || !fPPix.fTable) return;
  Orvanta::RemoveLock::AutoLock hold(fDeviceLock);
  if (!hold.IsGranted() || !EnsureActive()) return;
  VideoIsocPtr isoc = GetIsoc();
  VideoMode* playback = isoc.get() ? isoc->GetPlaybackMode() : nullptr;
  if (!playback) return;
  while (playback->CanGetFrame()) {
    const unsigned long queued = playback->GetNumFramesReady();
    // Before the sound runs the device holds no more than three frames.
    if (fASIOState != 3 && queued > 2) break;
    bool startSync = !fExportPending && fASIOState == 2;
    if (fExportPending) {
      // The first picture waits on the device until the deck comes to the
      // record-in frame; from then on the sound and the pictures start.
      uint32_t deckFrame = 0, recordIn = 0;
      if (Sony9PinMaster::GetExportToTapeInfo(PreferredDevice::Client::GetConfig(), deckFrame, recordIn) &&
          ExportReachesRecordIn(fFrameRate, fLeadFramesLeft, fDeviceLatency, queued, deckFrame, recordIn)) {
        fExportPending = false;
        startSync = true;
      }
    }
    TimePix cur;
    if (fPlayState >= 1) {
      const int32_t found = NextFrame(cur);
      if (found == 0) {
        if (!cur.fDevice.Get())
          cur.fDevice = CompressToHardware(cur.fBGRA);
        else if (static_cast<uint32_t>(PixelFormatOf(fPPix.fTable, cur.fDevice.Get())) != fHardwarePixelFormat)
          cur.fDevice = ClientToHardware(cur.fDevice);
      } else if (found == 1) {
        if (queued > 2) break;
        // Too late: the last frame shows once more in its place.
        RequestedTime late;
        {
          Orvanta::Mutex::WithLock lock(fRequests.GetMutex());
          if (!fRequests.GetList().empty()) {
            late = fRequests.GetList().front();
            fRequests.GetList().pop_front();
          }
        }
        if (fDeckHandle) ++fDroppedFrames;
        RenderRequestRegistry::Instance().RemoveTime(late.fTime);
        if (late.fRequestID > 0 && fRender.fTable) {
          Orvanta::Mutex::WithLock lock(fRenderMutex);
          At<ph::RenderCancelOneFunction>(fRender.fTable, ph::kRenderCancelOne)(fPlaybackID, late.fRequestID);
        }
        cur = TimePix{};
      } else if (queued > 2) {
        break;
      }
    }
    if (!cur.fDevice.Get()) {
      {
        Orvanta::Mutex::WithLock lock(fHistory.GetMutex());
        if (!fHistory.GetList().empty()) cur = fHistory.GetList().back();
      }
      if (!cur.fDevice.Get()) break;
    }
    char* pixels = nullptr;
    FramePixels(cur.fDevice.Get(), ph::kPPixReadAccess, &pixels, nullptr);
    const auto format = static_cast<uint32_t>(PixelFormatOf(fPPix.fTable, cur.fDevice.Get()));
    if (pixels && format == fHardwarePixelFormat) {
      std::unique_ptr<VideoMode::AutoFrame> frame = playback->GetFrame();
      if (frame && frame->Get()) {
        const bool due = fSpeed == 1.0 && fLeadFramesLeft == 0;
        if (due && fLastSentTime > cur.fTime) {
          // A jump back: the captions from here.
          FetchCaptions(fLine21, cur.fTime);
          FetchCaptions(fAncillary, cur.fTime);
        }
        int64_t bytes = 0;
        if (!fPPix2.fTable ||
            At<ph::PPix2GetSizeFunction>(fPPix2.fTable, ph::kPPix2GetSize)(cur.fDevice.Get(), &bytes) != 0 || bytes < 0)
          bytes = 0;
        // The caption rules compare with the frame sent before this one.
        FillDeviceFrame(*frame->Get(), pixels, bytes, cur.fTime, due);
        fLastSentTime = cur.fTime;
        if (due) {
          for (CaptionRecord* record : {&fLine21, &fAncillary})
            if (record->fTime <= cur.fTime) FetchCaptions(*record, cur.fTime);
        }
        if (startSync) {
          uint64_t vsync = 0;
          if (!frame->Submit(&vsync)) {
            // Tried again on the next pass.
            fRequests.PushFront({cur.fTime, -1, 1});
            fReady.PushFront(cur);
            break;
          }
          StartSyncDelay(vsync);
          fASIOState = 3;
        }
        // Otherwise the frame goes to the mode as its hand-over ends.
      }
    }
    // While an export waits for the deck the same picture goes out anyway:
    // its lead frames are shown once the deck has reached the record-in
    // frame, as they were counted there.
    if (fLeadFramesLeft > 0 && fASIOState == 3 && !fExportPending) {
      // The picture waits for the sound: shown once more.
      --fLeadFramesLeft;
      fRequests.PushFront({cur.fTime, 0, 1});
      fReady.PushFront(cur);
    }
    fHistory.PushBack(cur);
  }
}

void Player::StartSyncDelay(uint64_t vsync) {
  if (!AcquiredAudio()) return;
  AudioClassPtr audio = GetAudioDevice();
  if (!audio.get() || fFrameRate <= 0) return;
  audio->StartASIOAVSyncDelay(
      static_cast<uint32_t>(vsync),
      static_cast<uint32_t>(AVSyncDelaySamples(fLeadFrames, fFrameRate, audio->GetSampleRate(), fAudioExtraLatency)));
}

void Player::ConvertAhead() {
  if (fDeviceOutputOff || !fPPix.fTable || !fDisplayEnabled || !fMonitor.fWindow) return;
  Orvanta::RemoveLock::AutoLock hold(fDeviceLock);
  if (!hold.IsGranted() || !EnsureActive()) return;
  VideoIsocPtr isoc = GetIsoc();
  VideoMode* playback = isoc.get() ? isoc->GetPlaybackMode() : nullptr;
  if (!playback) return;
  // Only while the device is well ahead: at least three quarters full.
  const auto full = static_cast<unsigned long>(std::floor(static_cast<double>(playback->GetBufferFrameCount()) * 0.75));
  Orvanta::Mutex::WithLock lock(fHistory.GetMutex());
  std::list<TimePix>& history = fHistory.GetList();
  std::list<TimePix> converted;
  while (history.size() >= 2 && fPlayState >= 1 && playback->GetNumFramesReady() >= full) {
    TimePix entry = history.back();
    history.pop_back();
    const bool needed = entry.fDevice.Get() && !entry.fBGRA.Get() && fDisplayType != 6;
    if (needed) entry.fBGRA = HardwareToBGRA(entry.fDevice);
    converted.push_front(entry);
    if (!needed) break;
  }
  history.splice(history.end(), converted);
  if (history.size() < 2) return;
  // Only the newest entry keeps its device frame: the one a late render
  // repeats.
  auto it = std::prev(history.end());
  while (it != history.begin()) {
    --it;
    if (!it->fDevice.Get()) break;
    it->fDevice.Reset();
  }
}

void Player::SetPosition(int64_t time) {
  ClearQueues();
  ShowFrame(time);
  if (ShowsStills()) SubmitStill(GetCurrentFrame());
  RedrawMonitor();
  if (fAudioScrubbing && fAudio.fTable) {
    // One frame of sound from the new position.
    const ph::AudioRangeRecord range{time, time + fTicksPerFrame, time, 0};
    At<ph::RecordedFunction>(fAudio.fTable, ph::kAudioScrub)(fPlaybackID, reinterpret_cast<intptr_t>(&range), 0, 0, 0);
  }
}

void Player::StepPosition(int64_t offset) {
  if (fPlayState != 0) Stop();
  SetPosition(GetCurrentFrame().fTime + offset);
}

void Player::GetPosition(PositionRecord* record) {
  if (!record) return;
  // An export to tape that timed out or was cancelled ends the playback.
  if (fPlayState != 0 && fDeckHandle &&
      Sony9PinMaster::GetExportState(PreferredDevice::Client::GetConfig()) > Sony9PinMaster::kExportRunning)
    Stop();
  if (fPlayState != 0) {
    record->fPlaying = 1;
    record->fTime = fDeviceActive ? GetCurrentFrame().fTime : AudioPosition();
    return;
  }
  record->fPlaying = 0;
  record->fTime = GetCurrentFrame().fTime;
}

void Player::PushFrame(void* frame, int32_t flags) {
  if (fPlayState != 0 || !fPPix.fTable || !frame) return;
  const bool redraw = fHostInterfaceVersion > 1099 && (flags & 1);
  const bool toDevice = !fDeviceOutputOff && (flags & 2);
  ph::FrameRect bounds{};
  if (At<ph::PPixGetBoundsFunction>(fPPix.fTable, ph::kPPixGetBounds)(frame, &bounds) != 0) return;
  SafePPix own;
  if (bounds.fRight - bounds.fLeft == fOutputWidth && bounds.fBottom - bounds.fTop == fOutputHeight) {
    void* copy = nullptr;
    if (!fPPixCreator.fTable ||
        At<ph::PPixCopyFunction>(fPPixCreator.fTable, ph::kPPixCreatorCopy)(frame, &copy) != 0 || !copy)
      return;
    own = SafePPix(this, SafePPix::kHostFrame, copy);
  } else {
    // The editor keeps its frame: a handle without disposer only reads it.
    own = ScaleToOutput(SafePPix(nullptr, SafePPix::kHostFrame, frame));
    if (!own.Get()) return;
  }
  SetCurrentFrame(GetCurrentFrame().fTime, own, toDevice);
  if (toDevice)
    if (Player* device = ActiveDevicePlayer()) device->SubmitStill(GetCurrentFrame());
  if (redraw) RedrawMonitor();
}

// ---- sound ----

int32_t AVSyncLeadFrames(double sampleRate, int32_t bufferSize, double frameRate) {
  if (sampleRate <= 0 || frameRate <= 0) return 0;
  return static_cast<int32_t>(std::ceil(2.0 * bufferSize / (sampleRate / frameRate)));
}

bool ExportReachesRecordIn(double frameRate, int32_t leadFrames, int32_t deviceLatency, uint64_t queued,
                           uint32_t deckFrame, uint32_t recordInFrame) {
  uint64_t deck = deckFrame, recordIn = recordInFrame;
  if (frameRate > 30 && std::fabs(frameRate - 30) > 0.02) {
    deck = 2 * deck + 1;
    recordIn = 2 * recordIn;
  }
  const int64_t ahead = static_cast<int64_t>(std::max(leadFrames, 0)) + 1 + std::max(deviceLatency, 0) +
                        static_cast<int64_t>(queued);
  return static_cast<uint64_t>(ahead) + deck >= recordIn;
}

int32_t AVSyncDelaySamples(int32_t leadFrames, double frameRate, double sampleRate, int32_t extraLatency) {
  if (frameRate <= 0) return extraLatency;
  return static_cast<int32_t>(leadFrames / frameRate * sampleRate) + extraLatency;
}

namespace {

// Software IDs whose audio was found off its ASIO driver, warned once each
// per process; and whether a warning box is open now.
std::atomic<uint64_t> gWarnedDevices{0};
std::atomic<bool> gWarningOpen{false};

// Seconds of the wall clock.
double WallSeconds() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<double>(ticks) / 1e7;
}

}  // namespace

std::u16string AVSyncWarningText(const std::u16string& driverName) {
  return u"Audio and video cannot be synchronized with the current audio device.\n\nSelect \"" + driverName +
         u"\" as the default device in the \"Audio Hardware\" preferences page.";
}

void Player::WarnAudioNotOnASIO(AudioClass& audio) {
  VideoConfigPtr config = PreferredDevice::Client::GetConfig();
  if (!config.get()) return;
  const unsigned long id = config->GetSoftwareID();
  if (id >= 64) return;
  const uint64_t bit = uint64_t{1} << id;
  if (gWarnedDevices.fetch_or(bit) & bit) return;
  bool expected = false;
  if (!gWarningOpen.compare_exchange_strong(expected, true)) return;
  const std::u16string text = AVSyncWarningText(audio.GetASIODriverDisplayName());
  MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(text.c_str()), reinterpret_cast<LPCWSTR>(u"ZARN Video"),
              kAVSyncWarningStyle);
  gWarningOpen = false;
}

void Player::StartAudio(int64_t in, int64_t out, int64_t start, int32_t loop, float speed) {
  AudioClassPtr audio = AcquiredAudio() ? GetAudioDevice() : AudioClassPtr();
  const bool onASIO = audio.get() && audio->IsASIOInUse();
  if (audio.get() && !onASIO) WarnAudioNotOnASIO(*audio);
  if (fAVSyncArmed) return;
  const ph::AudioRangeRecord range{in, out, start, loop};
  const auto startHostAudio = [&] {
    if (fAudio.fTable) At<ph::AudioStartFunction>(fAudio.fTable, ph::kAudioStart)(fPlaybackID, &range, speed, 0);
  };
  if (fASIOState == 0) {
    startHostAudio();
    fASIOState = 3;
  } else if (fASIOState == 1) {
    if (onASIO) {
      // The driver holds its sound back until the first picture is on its
      // way (the pump's sync start).
      audio->EnableASIOAVSyncDelay(true);
      timeBeginPeriod(1);
      Sleep(1);
      startHostAudio();
      const auto poll = [this](const auto& done) {
        const double until = WallSeconds() + 0.25;
        for (;;) {
          const int64_t position = AudioPosition();
          if (done(position) || WallSeconds() >= until) return position;
          Sleep(1);
        }
      };
      const int64_t running = poll([](int64_t position) { return position >= 0; });
      if (fHostInterfaceVersion >= 1100) {
        audio->PrepareASIOAVSyncDelay(3);
      } else {
        audio->PrepareASIOAVSyncDelay(speed < 0 ? 3 : 2);
        poll([running](int64_t position) { return position != running; });
      }
      audio->MuteCallbacksForASIOAVSyncDelay(true);
      timeEndPeriod(1);
    }
    fASIOState = 2;
  }
  fAVSyncArmed = 1;
}

void Player::StopAudio() {
  if (fAVSyncArmed && fAudio.fTable) At<ph::RecordedFunction>(fAudio.fTable, ph::kAudioStop)(fPlaybackID, 0, 0, 0, 0);
  fASIOState = 0;
  if (AcquiredAudio())
    if (AudioClassPtr audio = GetAudioDevice(); audio.get()) audio->EnableASIOAVSyncDelay(false);
  fAVSyncArmed = 0;
}

void Player::SetSpeed(float speed) {
  if (fPlayState == 0) return;
  fSpeed = static_cast<double>(speed);
  if (fAudio.fTable) At<ph::AudioSpeedFunction>(fAudio.fTable, ph::kAudioSpeed)(fPlaybackID, speed);
}

void Player::BeginAudioScrub() {
  if (fAudioScrubbing) return;
  fAudioScrubbing = true;
  if (fAudio.fTable) At<ph::RecordedFunction>(fAudio.fTable, ph::kAudioPrepare)(fPlaybackID, 0, 0, 1, 0);
  StartAudio(0, 1, 1, 0, 1.0f);
}

void Player::EndAVSync() {
  if (!fAudioScrubbing) return;
  StopAudio();
  fAudioScrubbing = false;
}

// ---- the monitor ----

MonitorRect MonitorSourceRect(const float (&crop)[4], int32_t outputWidth, int32_t outputHeight, int32_t displayWidth,
                              int32_t displayHeight) {
  const int32_t ox = (outputWidth - displayWidth) / 2, oy = (outputHeight - displayHeight) / 2;
  const auto w = static_cast<float>(displayWidth), h = static_cast<float>(displayHeight);
  return {ox + static_cast<int32_t>(std::floor(crop[0] * w)), oy + static_cast<int32_t>(std::floor((1.0f - crop[3]) * h)),
          ox + static_cast<int32_t>(std::ceil(crop[2] * w)), oy + static_cast<int32_t>(std::ceil((1.0f - crop[1]) * h))};
}

GuideRect SafeAreaRect(const float (&crop)[4], int32_t monitorWidth, int32_t monitorHeight, float horizontal,
                       float vertical) {
  const float sx = static_cast<float>(monitorWidth) / (crop[2] - crop[0]);
  const float sy = static_cast<float>(monitorHeight) / (crop[3] - crop[1]);
  return {-crop[0] * sx + sx * horizontal / 200, -crop[1] * sy + sy * vertical / 200, sx - 2 * sx * horizontal / 200,
          sy - 2 * sy * vertical / 200};
}

const char* DisplayTypeName(int32_t type) {
  static const char* const kNames[] = {"Vectorscope", "Waveform", "RGBParade",          "YUVParade",
                                       "VectWaveYParade", "VectWaveRParade", "Alpha", "All",
                                       "Off",         "DirectManipulation", "Composite", "AudioOnly"};
  return type >= 0 && type < 12 ? kNames[type] : nullptr;
}

void Player::SetMonitorWindow(const MonitorWindowRecord* record) {
  if (!record || std::memcmp(record, &fMonitor, sizeof(fMonitor)) == 0) return;
  fMonitor = *record;
}

void Player::SetSafeAreas(const SafeAreaRecord* record) {
  if (!record) return;
  fSafeAreas = *record;
  if (fMonitor.fWidth && fMonitor.fHeight) DrawMonitor();
}

void Player::SetCrop(const float* crop) {
  if (!crop) return;
  for (int n = 0; n < 4; ++n) fCrop[n] = crop[n];
}

void Player::SetDisplayType(const void* record) {
  if (!record) return;
  std::memcpy(fDisplayRecord, record, sizeof(fDisplayRecord));
  std::memcpy(&fDisplayType, fDisplayRecord, sizeof(fDisplayType));
  if (const char* name = DisplayTypeName(fDisplayType))
    DebugTrace("[%4d] Setting display type %s", fInstanceNumber, name);
  // The frame again: the alpha display keeps no BGRA copy, the others do.
  const int64_t time = GetCurrentFrame().fTime;
  {
    Orvanta::Mutex::WithLock lock(fCurrentMutex);
    fCurrent = TimePix{};
  }
  ShowFrame(time);
  if (ShowsStills()) SubmitStill(GetCurrentFrame());
  DrawMonitor();
}

void Player::DrawMonitor() {
  if (fSoftwareOnly && fMonitor.fWidth == 200 && fMonitor.fHeight == 200) return;
  if (!fDisplayEnabled || !fMonitor.fWindow) return;
  if (fDisplayType == 10)
    DrawPicture();
  else
    DrawScope();
}

void Player::DrawPicture() {
  const TimePix current = GetCurrentFrame();
  if (static_cast<uint32_t>(PixelFormatOf(fPPix.fTable, current.fBGRA.Get())) != kBGRA) return;
  char* pixels = nullptr;
  int32_t rowBytes = 0;
  if (!FramePixels(current.fBGRA.Get(), ph::kPPixReadAccess, &pixels, &rowBytes) || rowBytes < 4) return;
  const int32_t width = fMonitor.fWidth, height = fMonitor.fHeight;
  if (width <= 0 || height <= 0) return;
  const auto window = static_cast<HWND>(fMonitor.fWindow);
  BITMAPINFO source{};
  source.bmiHeader = BITMAPINFOHEADER{40, rowBytes / 4, fOutputHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  // The cropped part of the display area, rows from the bottom, within the picture.
  MonitorRect r = MonitorSourceRect(fCrop, fOutputWidth, fOutputHeight, fDisplayWidth, fDisplayHeight);
  r.fX0 = std::clamp(r.fX0, 0, fOutputWidth), r.fX1 = std::clamp(r.fX1, r.fX0, fOutputWidth);
  r.fY0 = std::clamp(r.fY0, 0, fOutputHeight), r.fY1 = std::clamp(r.fY1, r.fY0, fOutputHeight);
  if (r.fX1 == r.fX0 || r.fY1 == r.fY0) return;
  HDC dc = GetDC(window);
  if (!dc) return;
  const bool guides =
      (fSafeAreas.fFirstShown || fSafeAreas.fSecondShown) && fCrop[2] > fCrop[0] && fCrop[3] > fCrop[1];
  HDC target = dc;
  HDC memory = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previousBitmap = nullptr;
  if (guides) {
    memory = CreateCompatibleDC(dc);
    bitmap = memory ? CreateCompatibleBitmap(dc, width, height) : nullptr;
    if (bitmap) {
      previousBitmap = SelectObject(memory, bitmap);
      target = memory;
    }
  }
  bool drawn = false;
  if (fImageProcessing.fTable) {
    const ph::FrameRect bounds{0, 0, width, height};
    void* made = nullptr;
    if (fPPixCreator.fTable &&
        At<ph::PPixCreateFunction>(fPPixCreator.fTable, ph::kPPixCreatorCreate)(&made, 2, kBGRA, &bounds) == 0 && made) {
      const SafePPix frame(this, SafePPix::kHostFrame, made);
      char* out = nullptr;
      int32_t outRowBytes = 0;
      if (FramePixels(frame.Get(), ph::kPPixWriteAccess, &out, &outRowBytes) && outRowBytes >= 4 * width) {
        std::memset(out, 0x80, static_cast<size_t>(outRowBytes) * static_cast<size_t>(height));
        if (At<ph::ImageScaleFunction>(fImageProcessing.fTable, ph::kImageProcessingScale)(
                pixels + static_cast<ptrdiff_t>(r.fY0) * rowBytes + 4 * r.fX0, r.fX1 - r.fX0, r.fY1 - r.fY0, rowBytes,
                frame.Get(), fRenderQuality) == 0) {
          if (fOverlayPresent && fOverlay.fTable) {
            const ph::FrameRect crop{static_cast<int32_t>(fCrop[0] * static_cast<float>(fSequenceWidth)),
                                     static_cast<int32_t>(fCrop[1] * static_cast<float>(fSequenceHeight)),
                                     static_cast<int32_t>(fCrop[2] * static_cast<float>(fSequenceWidth)),
                                     static_cast<int32_t>(fCrop[3] * static_cast<float>(fSequenceHeight))};
            At<ph::OverlayDrawFunction>(fOverlay.fTable, ph::kOverlayDraw)(fPlaybackID, frame.Get(), current.fTime,
                                                                            &crop, width, height, 0);
          }
          BITMAPINFO scaled{};
          scaled.bmiHeader = BITMAPINFOHEADER{40, outRowBytes / 4, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
          SetDIBitsToDevice(target, 0, 0, static_cast<DWORD>(outRowBytes / 4), static_cast<DWORD>(height), 0, 0, 0,
                            static_cast<UINT>(height), out, &scaled, DIB_RGB_COLORS);
          drawn = true;
        }
      }
    }
  } else {
    SetStretchBltMode(target, HALFTONE);
    SetBrushOrgEx(target, 0, 0, nullptr);
    drawn = StretchDIBits(target, 0, 0, width, height, r.fX0, r.fY0, r.fX1 - r.fX0, r.fY1 - r.fY0, pixels, &source,
                          DIB_RGB_COLORS, SRCCOPY) != 0;
  }
  if (target == memory) {
    if (drawn) {
      const LOGPEN white{PS_SOLID, {1, 0}, RGB(255, 255, 255)};
      HPEN pen = CreatePenIndirect(&white);
      HGDIOBJ previousPen = SelectObject(memory, pen);
      const auto outline = [&](float horizontal, float vertical, bool ticks) {
        const GuideRect g = SafeAreaRect(fCrop, width, height, horizontal, vertical);
        const auto x = static_cast<LONG>(g.fX), y = static_cast<LONG>(g.fY);
        const auto right = static_cast<LONG>(g.fX + g.fWidth), bottom = static_cast<LONG>(g.fY + g.fHeight);
        const POINT corners[5] = {{x, y}, {right, y}, {right, bottom}, {x, bottom}, {x, y}};
        Polyline(memory, corners, 5);
        if (!ticks) return;
        const LONG middleX = (x + right) / 2, middleY = (y + bottom) / 2;
        for (const auto& [fromX, fromY, toX, toY] :
             {std::array<LONG, 4>{middleX, y - 5, middleX, y + 5}, {middleX, bottom - 5, middleX, bottom + 5},
              {x - 5, middleY, x + 5, middleY}, {right - 5, middleY, right + 5, middleY}}) {
          MoveToEx(memory, fromX, fromY, nullptr);
          LineTo(memory, toX, toY);
        }
      };
      if (fSafeAreas.fFirstShown) outline(fSafeAreas.fFirstHorizontal, fSafeAreas.fFirstVertical, true);
      if (fSafeAreas.fSecondShown) outline(fSafeAreas.fSecondHorizontal, fSafeAreas.fSecondVertical, false);
      SelectObject(memory, previousPen);
      DeleteObject(pen);
      BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    }
  }
  if (memory) {
    if (bitmap) SelectObject(memory, previousBitmap);
    DeleteDC(memory);
  }
  if (bitmap) DeleteObject(bitmap);
  ReleaseDC(window, dc);
}

void Player::DrawScope() {
  if (!fScopeRender.fTable || fDisplayType == 8 || fDeckHandle) return;
  SafePPix frame;
  if (fDisplayType != 6 && fOutputWidth == fDisplayWidth && fOutputHeight == fDisplayHeight) {
    frame = GetCurrentFrame().fBGRA;
  } else if (fRender.fTable) {
    const uint32_t formats[1] = {kBGRA};
    const ph::FrameRect bounds{0, 0, fSequenceWidth, fSequenceHeight};
    void* made = nullptr;
    Orvanta::Mutex::WithLock lock(fRenderMutex);
    At<ph::RenderModeFunction>(fRender.fTable, ph::kRenderMode)(fPlaybackID, fDisplayType == 6 ? 1 : 0);
    if (At<ph::RenderSyncFunction>(fRender.fTable, ph::kRenderSyncRender)(
            fPlaybackID, GetCurrentFrame().fTime, formats, 1, &bounds, static_cast<uint32_t>(fSequenceAspectNum),
            static_cast<uint32_t>(fSequenceAspectDen), fRenderQuality, 0, 0, &made) == 0 &&
        made)
      frame = SafePPix(this, SafePPix::kHostFrame, made);
    At<ph::RenderModeFunction>(fRender.fTable, ph::kRenderMode)(fPlaybackID, 0);
  }
  char* pixels = nullptr;
  int32_t rowBytes = 0;
  if (!FramePixels(frame.Get(), ph::kPPixReadAccess, &pixels, &rowBytes)) return;
  const ph::FrameRect source{0, 0, fOutputWidth, fOutputHeight};
  const ph::FrameRect monitor{0, 0, fMonitor.fWidth, fMonitor.fHeight};
  At<ph::ScopeRenderFunction>(fScopeRender.fTable, ph::kScopeRender)(
      &source, rowBytes, pixels, fCrop, static_cast<uint32_t>(PixelFormatOf(fPPix.fTable, frame.Get())),
      fDisplayRecord, fMonitor.fWindow, &monitor);
}

}  // namespace zarn
