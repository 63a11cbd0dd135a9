#include "video/lib/VideoFormat.h"
#include "plugins/premiere/Recorder.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/app/AutoVMBuffer.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/WarningMessage.h"
#include "framework/ui/GdiPlusGraphics.h"
#include "plugins/clipwriters/VideoFileWriter.h"
#include "plugins/premiere/CaptureDevice.h"
#include "plugins/premiere/CapturePresets.h"
#include "plugins/premiere/DeckTimecode.h"
#include "plugins/premiere/RecorderThreads.h"
#include "plugins/videofamily/VideoFamilyAccess.h"
#include "video/codec/Compressor.h"
#include "video/codec/Renderer.h"
#include "video/lib/TimeCode.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoFrame.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoMode.h"

using premiere_host::RecordCaptureParams;
using premiere_host::RecordFileInfo;
using premiere_host::RecordOpenRecord;
using premiere_host::RecordRate;
using premiere_host::RecordStatusRecord;
using premiere_host::StandardParms;

namespace zarn {

namespace {

bool Near(double a, double b) { return std::fabs(a - b) < 0.02; }
bool IsNTSCFamilyRate(double rate) { return Near(rate, 23.976) || Near(rate, 29.97) || Near(rate, 59.94); }
// Double-rate formats count frames of half the rate on tape.
bool IsDoubleRate(double rate) { return rate > 30.0 && !Near(rate, 30.0); }

constexpr UINT kWarningIcon = 0x30;
const char16_t kVideoCaption[] = u"ZARN Video";

// Shown once until the stored inputs are valid again.
bool gInputsWarningShown = false;

UString Ascii(const std::string& text) { return UString(std::u16string(text.begin(), text.end())); }

bool IsCompressed(const VideoFormat& format) { return (format.GetFlags() & 0x400) != 0; }

}  // namespace

Recorder::Recorder(uint64_t softwareIDMask, int32_t presetIndex)
    : PreferredDevice::Client(3, softwareIDMask),
      fSettings(GetConfig(), 0),
      fRenderer(std::make_unique<Orvanta::Renderer>()),
      fFormat(VideoConfigPtr()),
      fHardwareFormat(VideoConfigPtr()),
      fCompressor(std::make_unique<Orvanta::Compressor>()) {
  const zarn_premiere::CapturePreset* preset = zarn_premiere::FindCapturePreset(softwareIDMask, presetIndex);
  VideoConfigPtr config = GetConfig();
  fSettings = zarn_premiere::CaptureSettings(config, preset ? preset->formatCode : 0);
  if (config.get()) {
    fFormat = VideoFormat(config, preset ? preset->formatCode : 0,
                          static_cast<VideoFormat::Flags>(preset ? preset->formatFlags : 0));
    fHardwareFormat = fFormat.GetHardwareFormat(config);
  }
}

Recorder::~Recorder() {
  fIOThread.reset();
  StopCompression();
  fWriter.reset();
  DeletePreviewBitmap();
}

int32_t Recorder::Open(const StandardParms* stdParms, const RecordOpenRecord* openRecord) {
  fHostVersion = stdParms ? stdParms->fInterfaceVersion : 0;
  if (openRecord) {
    if (openRecord->fSettingsData) {
      // The block's size is the host's word, never the block's own.
      uint32_t size = 0;
      if (stdParms && stdParms->fSuites && stdParms->fSuites->fMemory)
        size = static_cast<uint32_t>(premiere_host::FunctionAt<premiere_host::BlockSizeFunction>(
            *stdParms->fSuites->fMemory, premiere_host::kMemoryBlockSize)(openRecord->fSettingsData));
      fSettings.Read(openRecord->fSettingsData, size);
    }
    if (openRecord->fPreviewWindow && openRecord->fPreviewWidth != 0 && openRecord->fPreviewHeight != 0)
      SetPreviewRect(openRecord);
    std::memcpy(&fOpenRecord, openRecord, sizeof(fOpenRecord));
  }
  return 0;
}

int32_t Recorder::Close() {
  // The IO and compression threads write into the frame buffers: they end
  // before anything they use goes.
  Activate(false);
  fIOThread.reset();
  StopCompression();
  DeletePreviewBitmap();
  if (AcquiredVideo()) ReleaseVideo();
  if (AcquiredAudio()) ReleaseAudio();
  fFrameBuffer.reset();
  return 0;
}

void Recorder::SetActive(bool flag) {
  if (!flag) {
    Activate(false);
  } else if (fActive) {
    Activate(true);
  } else {
    fActivationPending = true;
  }
}

void Recorder::Activate(bool on) {
  fActivationPending = false;
  if (on == fActive) return;
  fIOThread.reset();
  {
    Orvanta::Mutex::WithLock lock(fPreviewLock);
    fPreviewFrame = nullptr;
  }
  StopCompression();

  Orvanta::Mutex::WithLock lock(fStateLock);
  if (on) {
    AcquireVideo(true);
    AcquireAudio();
    if (AcquiredAudio()) {
      AudioClassPtr audio = GetAudioDevice();
      if (audio.get()) audio->Open();
    }
  }
  VideoIsocPtr isoc = GetIsoc();
  VideoConfigPtr config = GetConfig();
  if (!AcquiredVideo() || !isoc.get() || !config.get() || !isoc->GetCaptureMode() ||
      !config->GetCaptureConfigMode())
    return;
  VideoMode* mode = isoc->GetCaptureMode();
  fFrameBuffer.reset();
  fActive = on;
  if (on) {
    if (VideoMode* playback = isoc->GetPlaybackMode()) playback->Stop();
    ApplySettings();
    if (auto deck = zarn_premiere::DeckTimecode::For(config)) deck->SetRateInfo(fFrameRate, IsDropFrame());
    fRenderer->SetCompressionFormat(fHardwareFormat);
    mode->SetFormat(fHardwareFormat, fFrameRate);
    // The device runs the rates its raster allows: a stored rate that the
    // format cannot have (an NTSC picture at 23.976) is corrected there,
    // and the clip, its sound's share per frame and its timecode follow the
    // device, never the stored word.
    const double running = mode->GetFrameRate();
    if (running > 0 && !Near(running, fFrameRate)) {
      fSettings.frameRate = zarn_premiere::RateValue(running);
      const VideoFormat before = fHardwareFormat;
      ApplySettings();
      if (auto deck = zarn_premiere::DeckTimecode::For(config)) deck->SetRateInfo(fFrameRate, IsDropFrame());
      fRenderer->SetCompressionFormat(fHardwareFormat);
      if (!(fHardwareFormat == before)) mode->SetFormat(fHardwareFormat, fFrameRate);
    }
    if (fStarted && (fRecordVideo || fRecordAudio))
      mode->SetFlags(fRecordAudio ? VideoMode::kRecord | VideoMode::kClientDoesAudio : VideoMode::kRecord);
    else
      mode->SetFlags(VideoMode::kDoLowLatency);
    mode->Start(1);
    long n = static_cast<long>(mode->GetFrameDelay()) - 1;
    if (IsDoubleRate(fFrameRate)) --n;
    fCaptureLatency = n > 0 ? n / fFrameRate : 0;
    fRenderer->SetMode(config->GetCaptureConfigMode()->IsProgressive() ? Orvanta::Renderer::FullFrame
                                                                       : Orvanta::Renderer::FieldIfReduced);
    if (IsCompressed(fFormat)) {
      fCompressor->SetFormat(fFormat, 4);
      fCompressThread = std::make_unique<CompressThread>(*this);
      fCompressThread->Start();
    }
    fIOThread = std::make_unique<IOThread>(*this);
    if (AcquiredAudio()) {
      AudioClassPtr audio = GetAudioDevice();
      if (audio.get()) {
        SetAudioRate(*audio);
        uint32_t channels[6];
        for (int i = 0; i < 6; ++i)
          channels[i] = fSettings.audioInputs[i] < 0 ? AudioClass::kNoChannel
                                                     : static_cast<uint32_t>(fSettings.audioInputs[i]);
        audio->SetInputChannels(channels);
        audio->SetChannelMode(fSettings.audioMonitoring);
        audio->StartCapture(fHostVersion >= 10 ? this : nullptr);
      }
    }
  } else {
    mode->Stop();
    if (AcquiredAudio()) {
      AudioClassPtr audio = GetAudioDevice();
      if (audio.get()) audio->StopCapture();
      ReleaseAudio();
    }
    ReleaseVideo();
  }
}

void Recorder::SetAudioRate(AudioClass& audio) {
  const uint32_t wanted = static_cast<uint32_t>(fSettings.sampleRate);
  const uint32_t now = audio.SetSampleRate(wanted);
  if (now != wanted) {
    Orvanta::ShowWarningMessage(UString(u"The recorder failed to change the sample rate.\n"), UString(kVideoCaption),
                                0);
    fSettings.sampleRate = static_cast<int32_t>(now);
  }
}

int Recorder::AudioInputCount() const {
  int count = 0;
  for (int32_t input : fSettings.audioInputs)
    if (input != -1) ++count;
  return count;
}

UString Recorder::AudioText() const {
  const int count = AudioInputCount();
  UString channels;
  switch (count) {
    case 0:
      channels = Orvanta::GetLocalizedString("No Audio");
      break;
    case 1:
      channels = Orvanta::GetLocalizedString("Mono");
      break;
    case 2:
      channels = Orvanta::GetLocalizedString("Stereo");
      break;
    case 6:
      channels = Orvanta::GetLocalizedString("5.1 Surround");
      break;
    default:
      channels = Ascii(std::to_string(count)) + Orvanta::GetLocalizedString(" Audio Channels");
  }
  UString text = channels + UString(u" ");
  if (count != 0) text += Ascii(std::to_string(fSettings.sampleRate));
  return text;
}

void Recorder::ApplySettings() {
  UString audioText;
  bool haveAudio = false;
  if (AcquiredAudio()) {
    AudioClassPtr audio = GetAudioDevice();
    if (audio.get()) {
      haveAudio = true;
      const int n = static_cast<int>(audio->GetNumberOfInputs());
      bool changed = false;
      for (int i = 0; i < zarn_premiere::CaptureSettings::kAudioTracks; ++i) {
        int32_t& input = fSettings.audioInputs[i];
        if (input == -1 || input < n) continue;
        input = ((i == 0 || i == 1) && n >= 2) ? i : -1;
        changed = true;
      }
      if (!changed) {
        gInputsWarningShown = false;
      } else if (!gInputsWarningShown) {
        gInputsWarningShown = true;
        Orvanta::ShowWarningMessage(UString(u"The previously configured audio inputs are not available.\n"),
                                    UString(u"ZARN Audio Inputs"), kWarningIcon);
      }
      SetAudioRate(*audio);
      uint32_t channels[6];
      for (int i = 0; i < 6; ++i)
        channels[i] =
            fSettings.audioInputs[i] < 0 ? AudioClass::kNoChannel : static_cast<uint32_t>(fSettings.audioInputs[i]);
      audio->SetInputChannels(channels);
      audio->SetChannelMode(fSettings.audioMonitoring);
      audioText = AudioText();
    }
  }
  fDescription = UString();
  fStatusText[0] = 0;

  VideoConfigPtr config = GetConfig();
  if (AcquiredVideo() && config.get()) {
    if (ZarnVideoFamily::AsPCI(config.get())) {
      fFormat = VideoFormat(config, fSettings.pixelFormat, static_cast<VideoFormat::Flags>(fSettings.formatFlags));
      fHardwareFormat = fFormat.GetHardwareFormat(config);
    }
    if (config->GetInputSource() != static_cast<unsigned long>(fSettings.videoInput))
      config->SetInputSource(static_cast<unsigned long>(fSettings.videoInput), VideoConfig::kWriteWhenChanged);
    fFrameRate = fSettings.frameRate / 10000.0;
    const uint32_t code = fFormat.QTFormat();
    if (fFrameRate < 23.976 && !Near(fFrameRate, 23.976)) {
      if (code == FourCC("2vuy") || code == FourCC("v210"))
        fFrameRate = fFormat.Height() == 576 ? 25 : fFormat.Height() == 720 ? 59.94 : 29.97;
      else if (code == FourCC("dv5n") || code == FourCC("dvc ") || code == FourCC("dvh6"))
        fFrameRate = 29.97;
      else if (code == FourCC("dv5p") || code == FourCC("dvh5") || code == FourCC("dvpp"))
        fFrameRate = 25;
      else if (code == FourCC("dvhp"))
        fFrameRate = 59.94;
      else if (code == FourCC("dvhq"))
        fFrameRate = 50;
    }
    fSettings.frameRate = static_cast<uint32_t>(fFrameRate * 10000 + 0.001);
    const bool p50 = Near(fFrameRate, 50) || Near(fFrameRate, 25);
    if (code == FourCC("dvhp") || code == FourCC("dvhq")) {
      fFormat = VideoFormat(config, p50 ? FourCC("dvhq") : FourCC("dvhp"), static_cast<VideoFormat::Flags>(0x408));
      fHardwareFormat = fFormat.GetHardwareFormat(config);
    } else if (ZarnVideoFamily::AsPCI(config.get()) && (code == FourCC("dvh5") || code == FourCC("dvh6"))) {
      fFormat = VideoFormat(config, p50 ? FourCC("dvh5") : FourCC("dvh6"), fFormat.GetFlags());
      fHardwareFormat = fFormat.GetHardwareFormat(config);
    }
    ReportFormat();

    UString name = fFormat.Name();
    const std::u16string wide = name.Units();
    if (wide.rfind(u"DVCProHD", 0) == 0) name = UString(u"DVCProHD");
    char rate[32];
    std::snprintf(rate, sizeof(rate), "%.6g", fFrameRate);
    fDescription = config->GetInputSourceName(config->GetInputSource()) + UString(u" ") + name + UString(u" ") +
                   Ascii(std::to_string(fFormat.Width())) + UString(u"x") +
                   Ascii(std::to_string(fFormat.Height())) + UString(u" ") + Ascii(rate) +
                   UString(u" ") + (haveAudio ? audioText : UString());
  }
  const std::u16string description = fDescription.Units();
  size_t at = 0;
  fStatusText[at++] = ' ';
  for (char16_t c : description) {
    if (at + 1 >= sizeof(fStatusText)) break;
    fStatusText[at++] = c > 127 ? ' ' : static_cast<char>(c);
  }
  fStatusText[at] = 0;
}

void Recorder::ReportFormat() {
  if (!fOpenRecord.fFormatProc) return;
  const uint32_t code = fFormat.QTFormat();
  if (fFormat.Height() > 719) {
    if (code == FourCC("dvh5") || code == FourCC("dvhp") || code == FourCC("dvhq")) {
      fAspectNum = 4;
      fAspectDen = 3;
    } else if (code == FourCC("dvh6")) {
      fAspectNum = 3;
      fAspectDen = 2;
    } else {
      fAspectNum = 1;
      fAspectDen = 1;
    }
  } else if (fFormat.IsNTSC()) {
    fAspectNum = 10;
    fAspectDen = 11;
  } else {
    fAspectNum = 768;
    fAspectDen = 702;
  }
  RecordRate rate{0, static_cast<int32_t>(std::ceil(fFrameRate)) * 1000, IsNTSCFamilyRate(fFrameRate) ? 1001 : 1000};
  fOpenRecord.fFormatProc(fOpenRecord.fCallbackData, fAspectNum, fAspectDen, fFormat.Width(), fFormat.Height(),
                          &rate, Near(fFrameRate, 29.97) ? 1 : 0);
}

bool Recorder::IsDropFrame() {
  if (!Near(fFrameRate, 29.97) && !Near(fFrameRate, 59.94)) return false;
  VideoConfigPtr config = GetConfig();
  if (!config.get()) return true;
  bool detected = false;
  if (auto deck = zarn_premiere::DeckTimecode::For(config))
    if (deck->IsDetectedTimeCodeDropFrame(detected)) return detected;
  return config->GetPlaybackDropFrame();
}

int32_t Recorder::PrepRecord8(const RecordCaptureParams* params) {
  if (fActivationPending) Activate(true);
  Orvanta::Mutex::WithLock lock(fStateLock);
  VideoIsocPtr isoc = GetIsoc();
  if (!AcquiredAudio() || !AcquiredVideo() || !isoc.get() || !isoc->GetCaptureMode())
    return premiere_host::kRecordNoDevice;
  if (!params) return premiere_host::kRecordNoDevice;
  if (params->fTimecodeIn != -1 && params->fFrameCount == 0) return premiere_host::kRecordNothingRecorded;
  std::memcpy(&fCaptureParams, params, sizeof(fCaptureParams));
  fFramesWritten = 0;
  fFrameCounter = 0;
  fFrameFault = false;
  {
    Orvanta::Mutex::WithLock preview(fPreviewLock);
    fPreviewFrame = nullptr;
  }
  fPreviewDirty = 1;
  const int channels = AudioInputCount();
  fRecordVideo = fCaptureParams.fCaptureVideo != 0;
  fRecordAudio = fCaptureParams.fCaptureAudio != 0 && channels != 0;
  fWriter.reset();
  VideoConfigPtr config = GetConfig();
  const bool progressive = config.get() && config->GetCaptureConfigMode()
                               ? config->GetCaptureConfigMode()->IsProgressive()
                               : false;
  fWriter = Orvanta::VideoFileWriter::Create(
      reinterpret_cast<const WCHAR*>(fCaptureParams.fFilePath), fFrameRate, fRecordVideo, fFormat, progressive,
      fCaptureParams.fCaptureAudio != 0, static_cast<uint32_t>(fSettings.sampleRate), static_cast<uint32_t>(channels),
      static_cast<uint32_t>(fSettings.audioBitDepth));
  if (fRecordAudio && fWriter) {
    AudioClassPtr audio = GetAudioDevice();
      if (audio.get()) audio->AttachReceiver(fWriter.get(), fFrameRate);
  }
  isoc->GetCaptureMode()->SetFlags(fRecordAudio ? VideoMode::kRecord | VideoMode::kClientDoesAudio
                                                : VideoMode::kRecord);
  fArmed = true;
  return 0;
}

int32_t Recorder::StartRecord(RecordFileInfo* fileInfo) {
  const bool doubleRate = fFrameRate > 30.0;
  VideoConfigPtr config = GetConfig();
  std::shared_ptr<zarn_premiere::DeckTimecode> deck = zarn_premiere::DeckTimecode::For(config);
  int type = 1;
  if (fCaptureParams.fPrerollProc) {
    int32_t in = fCaptureParams.fTimecodeIn;
    if (doubleRate) in /= 2;
    if (deck) deck->SetMatchFrameNumber(static_cast<uint32_t>(in));
    if (fCaptureParams.fPrerollProc(fOpenRecord.fCallbackData) != 0) return premiere_host::kRecordPrerollAborted;
    type = 0;
  } else if (deck) {
    deck->WaitForNextFrameNumber();
  }
  Orvanta::Mutex::WithLock lock(fStateLock);
  uint32_t frame = 0;
  uint32_t stamp = 0;
  fHaveTimecode = deck && deck->GetTimecodeInfo(type, frame, stamp);
  fMatchStamp = stamp;
  if (!fHaveTimecode) frame = 0;
  if (doubleRate) frame *= 2;
  fDropFrame = IsDropFrame();
  fStarted = true;
  if (fileInfo) {
    fileInfo->fAspectNum = fAspectNum;
    fileInfo->fAspectDen = fAspectDen;
    fileInfo->fRate = static_cast<int32_t>(std::ceil(fFrameRate)) * 1000;
    fileInfo->fScale = IsNTSCFamilyRate(fFrameRate) ? 1001 : 1000;
    fileInfo->fValue39 = 0;
    if (frame != 0) {
      TimeCodeTime time{};
      FramesToTimeCode(frame, fFrameRate, fDropFrame, time);
      const char separator = fDropFrame ? ';' : ':';
      std::snprintf(fileInfo->fTimecodeText, sizeof(fileInfo->fTimecodeText), "%02d%c%02d%c%02d%c%02d", time.hours,
                    separator, time.minutes, separator, time.seconds, separator, time.frames);
    }
  }
  if (fWriter) fWriter->SetStartTimecode(frame, fDropFrame);
  return 0;
}

int32_t Recorder::ServiceRecord() {
  long frames = fFramesWritten.load();
  const bool doubleRate = IsDoubleRate(fFrameRate);
  int32_t answer = 0;
  if (fCaptureParams.fStatusProc)
    answer = fCaptureParams.fStatusProc(fOpenRecord.fCallbackData, fStatusText,
                                        static_cast<int32_t>(doubleRate ? frames / 2 : frames));
  if (fCaptureParams.fHostRate <= 30 && doubleRate) frames /= 2;
  if (fCaptureParams.fFrameCount < frames) {
    fFrameFault = false;
    return premiere_host::kRecordClipDone;
  }
  const int32_t result =
      (fCaptureParams.fAbortOnDrop && fFrameFault) ? premiere_host::kRecordFramesDropped : answer;
  fFrameFault = false;
  return result;
}

int32_t Recorder::StopRecord() {
  Orvanta::Mutex::WithLock lock(fStateLock);
  fStarted = false;
  fArmed = false;
  if (fWriter && AcquiredAudio() && fRecordAudio) {
    AudioClassPtr audio = GetAudioDevice();
    if (audio.get()) audio->DetachReceiver();
  }
  fWriter.reset();
  VideoIsocPtr isoc = GetIsoc();
  if (AcquiredVideo() && isoc.get() && isoc->GetCaptureMode()) {
    isoc->GetCaptureMode()->SetFlags(VideoMode::kDoLowLatency);
    int32_t answer = 0;
    if (fCaptureParams.fStatusProc) answer = fCaptureParams.fStatusProc(fOpenRecord.fCallbackData, nullptr, 0);
    fCaptureParams.fTimecodeIn = -1;
    return fFramesWritten == 0 ? premiere_host::kRecordNothingRecorded : answer;
  }
  return premiere_host::kRecordNoDevice;
}

int32_t Recorder::CloseRecord() {
  Orvanta::Mutex::WithLock lock(fStateLock);
  fCaptureParams.fCaptureVideo = 0;
  fCaptureParams.fCaptureAudio = 0;
  fRecordVideo = false;
  fRecordAudio = false;
  return fFramesWritten == 0 ? premiere_host::kRecordNothingRecorded : 0;
}

int32_t Recorder::Idle(RecordStatusRecord* status) {
  if (status) status->fNotRecording = 1;
  if (fActivationPending) Activate(true);
  DrawPreview();
  if (status && fStarted && (fRecordVideo || fRecordAudio)) {
    status->fNotRecording = 0;
    status->fRate = static_cast<int16_t>(std::ceil(fFrameRate));
    status->fDropFrame = fDropFrame ? 1 : 0;
    status->fFramesCaptured = static_cast<int32_t>(fFramesWritten.load());
  }
  return 0;
}

}  // namespace zarn
