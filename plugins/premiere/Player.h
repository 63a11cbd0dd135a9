// One playback instance: the editor opens one per sequence it plays out
// through a video interface. It acquires the editor's playback suites,
// negotiates a device format that fits the sequence, holds the device
// through the video library's arbitration while the editor keeps it
// active, rates media for the cut list and answers the selectors that
// change its settings.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/Mutex.h"
#include "framework/app/RemoveLock.h"
#include "framework/app/ThreadSafeList.h"
#include "plugins/premiere/CaptionChannels.h"
#include "plugins/premiere/CutList.h"
#include "plugins/premiere/PPixPools.h"
#include "plugins/premiere/SafePPix.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoFormat.h"

class AudioClass;
class VideoFrame;

namespace Orvanta {
class Compressor;
class Decompressor;
}  // namespace Orvanta

namespace premiere_host {
struct StandardParms;
struct SuitesRecord;
}  // namespace premiere_host

namespace zarn {

#pragma pack(push, 1)
// What the editor hands selector 21.
struct PlayerOpenRecord {
  uint32_t fRateNumerator;
  int32_t fRateDenominator;
  int32_t fKept;
  uint8_t fReserved12[24];
  int32_t fPlaybackID;
  int32_t fTimelineID;
  uint8_t fReserved44[4];
  char* fSetting;
  int32_t fWidth;
  int32_t fHeight;
  int32_t fAspectNumerator;
  int32_t fAspectDenominator;
  int32_t fFieldType;
  uint8_t fReserved76[4];
  uint32_t fCodec;
};
// Selector 67's record.
struct PixelFormatsRecord {
  uint8_t fReserved0[12];
  int32_t fWidth;
  int32_t fHeight;
  uint32_t fFormats[64];
  int32_t fCount;
};
// Selector 80's record.
struct CutListQueryRecord {
  uint8_t fReserved0[8];
  int64_t fTime;
  int64_t fNextBoundary;
  int32_t fAnswer;
};
// Selector 60's record.
struct PlayRangeRecord {
  int64_t fIn;
  int64_t fOut;
  int64_t fStart;
  int32_t fLoop;
  float fSpeed;
  int32_t fExportToTape;
  int32_t fDeckHandle;
};
// Selector 57's record.
struct PositionRecord {
  int64_t fTime;
  int32_t fPlaying;
};
// Selector 5's record.
struct MonitorWindowRecord {
  void* fWindow;
  int32_t fStored8;
  int32_t fStored12;
  int32_t fWidth;
  int32_t fHeight;
};
// Selector 61's record: sizes in percent of the picture.
struct SafeAreaRecord {
  int32_t fFirstShown;
  float fFirstHorizontal;
  float fFirstVertical;
  int32_t fSecondShown;
  float fSecondHorizontal;
  float fSecondVertical;
};
#pragma pack(pop)
static_assert(sizeof(MonitorWindowRecord) == 24);
static_assert(sizeof(SafeAreaRecord) == 24);
static_assert(offsetof(PlayRangeRecord, fLoop) == 24);
static_assert(offsetof(PlayRangeRecord, fSpeed) == 28);
static_assert(offsetof(PlayRangeRecord, fDeckHandle) == 36);
static_assert(offsetof(PositionRecord, fPlaying) == 8);
static_assert(offsetof(PlayerOpenRecord, fPlaybackID) == 36);
static_assert(offsetof(PlayerOpenRecord, fSetting) == 48);
static_assert(offsetof(PlayerOpenRecord, fWidth) == 56);
static_assert(offsetof(PlayerOpenRecord, fAspectNumerator) == 64);
static_assert(offsetof(PlayerOpenRecord, fFieldType) == 72);
static_assert(offsetof(PlayerOpenRecord, fCodec) == 80);
static_assert(offsetof(PixelFormatsRecord, fFormats) == 20);
static_assert(offsetof(PixelFormatsRecord, fCount) == 276);
static_assert(offsetof(CutListQueryRecord, fTime) == 8);
static_assert(offsetof(CutListQueryRecord, fNextBoundary) == 16);
static_assert(offsetof(CutListQueryRecord, fAnswer) == 24);

// A host pixel format: four characters in memory order.
constexpr uint32_t HostPixelFormat(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<unsigned char>(text[0])) |
         (static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 8) |
         (static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(text[3])) << 24);
}

// Results of the playback entry.
inline constexpr int32_t kPlayOk = 0;
inline constexpr int32_t kPlayFormatNotSupported = 3;
inline constexpr int32_t kPlaySuiteMissing = 99;

// The flags of a device format of the sequence height (0x300 or 0x200 for
// 1080-line progressive material, as the stored setting says).
VideoFormat::Flags FormatFlagsForHeight(int32_t height, int32_t fieldType, uint32_t scanSetting);
uint32_t PixelFormatForVideoFormat(const VideoFormat& format);
uint32_t PixelFormatForCodec(uint32_t codec, const VideoFormat& format);

// A frame of the pipeline: the device's picture and the monitor's, either
// of which may be missing.
struct TimePix {
  int64_t fTime = -1;
  SafePPix fDevice;
  SafePPix fBGRA;
};

// A frame asked of the editor and not yet sent to the device.
struct RequestedTime {
  int64_t fTime = 0;
  // The host's request ID; -1 when no host request is outstanding, 0 for a
  // repeated lead frame.
  int32_t fRequestID = -1;
  // Device frames that show this picture.
  int32_t fRepeat = 1;
};
static_assert(sizeof(RequestedTime) == 16);

// Video frames that two audio buffers last (the frames the picture is held
// back by at the A/V sync start), and the delay in samples that the
// interface's ASIO driver holds the sound back by for them.
int32_t AVSyncLeadFrames(double sampleRate, int32_t bufferSize, double frameRate);
int32_t AVSyncDelaySamples(int32_t leadFrames, double frameRate, double sampleRate, int32_t extraLatency);

// During an export to tape: whether the picture sent now reaches the
// device's output once the deck, at `deckFrame`, has come to its record-in
// frame, so that the first timeline frame lands on the in point. The frames
// still ahead of it are the lead frames, this one, the device's latency and
// the `queued` frames; above 30 frames per second the deck counts frame
// pairs.
bool ExportReachesRecordIn(double frameRate, int32_t leadFrames, int32_t deviceLatency, uint64_t queued,
                           uint32_t deckFrame, uint32_t recordInFrame);

// The warning shown once per device when its audio is not on its ASIO
// driver (warning icon, set foreground, topmost), and its text.
inline constexpr uint32_t kAVSyncWarningStyle = 0x50030;
std::u16string AVSyncWarningText(const std::u16string& driverName);

// The part of the output frame the monitor shows: the display size
// centred in the output, cropped by the four fractions (left, top, right,
// bottom); rows count from the bottom, as the bitmap lies.
struct MonitorRect {
  int32_t fX0, fY0, fX1, fY1;
};
MonitorRect MonitorSourceRect(const float (&crop)[4], int32_t outputWidth, int32_t outputHeight, int32_t displayWidth,
                              int32_t displayHeight);
// A safe-area guide of the sizes (percent) on the monitor, in its pixels.
struct GuideRect {
  float fX, fY, fWidth, fHeight;
};
GuideRect SafeAreaRect(const float (&crop)[4], int32_t monitorWidth, int32_t monitorHeight, float horizontal,
                       float vertical);
// The name of a display type in the diagnostic (null beyond 11).
const char* DisplayTypeName(int32_t type);

// The time of caption data when there is none: 100 hours of host time.
inline constexpr int64_t kNoCaptionTime = 91445760000000000LL;

// One kind of caption data the captioning suite gives: line 21 or
// ancillary packets, with the buffer the data of its next time lies in.
struct CaptionRecord {
  bool fEnabled = false;
  int fSizePosition = 0;
  int fDataPosition = 0;
  std::vector<uint8_t> fBuffer;
  int64_t fSize = 0;
  int64_t fTime = kNoCaptionTime;
};

// The editor's answer to an asynchronous render (its completion callback).
void RenderCompleted(int64_t key, void* frame);

class Player : public PreferredDevice::Client,
               public SafePPix::PPixDisposer,
               public VideoConfig::Listener,
               public CutList::Oracle {
 public:
  explicit Player(uint64_t softwareIDMask);
  ~Player() override;
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  int32_t Open(const premiere_host::StandardParms* stdParms, const PlayerOpenRecord* record);
  int32_t Close();
  int32_t Activate(bool active);
  bool EnsureActive();
  void ReleaseVideo() override;
  void ConfigChanged() override;
  // setting: the stored block, or null (1080-line progressive material then
  // reads as 1080PsF).
  int32_t NegotiateFormats(const char* setting);

  void DisposePPix(int32_t kind, void* frame) override;
  int32_t RateStream(uint32_t subtype, int32_t fieldType, int32_t width, int32_t height, int32_t aspectNum,
                     int32_t aspectDen, int64_t frameDuration) override;

  // ---- the selectors ----
  void SetDisplayEnabled(bool enabled) { fDisplayEnabled = enabled; }
  void SetQuality(int32_t quality);
  void SetDeviceOutput(int32_t first, int32_t off);
  void SetSoftwareOnly(int32_t softwareOnly);
  void SettingsChanged(const char* setting);
  void GetPixelFormats(PixelFormatsRecord* record);
  void Refresh();
  void BuildCutList();
  void QueryCutList(CutListQueryRecord* record);

  // ---- the frame pipeline ----
  int32_t PrepareToPlay(const PlayRangeRecord* record);
  int32_t Play(int64_t start);
  void Stop();
  int32_t Idle();
  void SetPosition(int64_t time);
  void StepPosition(int64_t offset);
  void GetPosition(PositionRecord* record);
  void PushFrame(void* frame, int32_t flags);
  void SetSpeed(float speed);
  // ---- the monitor ----
  void SetMonitorWindow(const MonitorWindowRecord* record);
  void SetSafeAreas(const SafeAreaRecord* record);
  void SetCrop(const float* crop);
  void SetDisplayType(const void* record);
  void DrawMonitor();
  int32_t GetDisplayType() const { return fDisplayType; }
  void BeginAudioScrub();
  void EndAVSync();
  void StartAudio(int64_t in, int64_t out, int64_t start, int32_t loop, float speed);
  void StopAudio();
  int32_t GetASIOState() const { return fASIOState; }
  bool IsExportPending() const { return fExportPending; }
  bool IsAudioScrubbing() const { return fAudioScrubbing; }
  // The frame boundary at or before a time, within 1/128 of a frame.
  int64_t FrameOf(int64_t time) const;
  // Device frames for the next picture (0 when nothing is left to play);
  // advances the next request time.
  int32_t StepTime();
  void Preroll();
  void RequestRenders();
  // The I/O thread's passes: frames to the device's playback mode, and
  // the monitor's BGRA pictures of what the device shows.
  void PumpToDevice();
  void ConvertAhead();
  SafePPix RenderFrameNow(int64_t time, bool scale);
  void AcceptRenderedFrame(int64_t time, const SafePPix& frame);
  // 0 frame found, 1 the front request is not yet rendered, 2 no request.
  int32_t NextFrame(TimePix& out);
  void ShowFrame(int64_t time);
  void SetCurrentFrame(int64_t time, const SafePPix& frame, bool toDevice);
  void ClearQueues();
  SafePPix ScaleToOutput(const SafePPix& frame);
  SafePPix CompressToHardware(const SafePPix& bgra);
  SafePPix ClientToHardware(const SafePPix& frame);
  SafePPix HardwareToBGRA(const SafePPix& frame);
  void SetupConverters();
  // Shows the record's device frame on the device while stopped.
  void SubmitStill(const TimePix& record);
  // The picture with its timecode into a device frame; true when caption
  // erase commands were written.
  bool FillDeviceFrame(VideoFrame& frame, const char* pixels, int64_t bytes, int64_t time, bool captionsDue);
  // The record's data for the frame at the time.
  void FetchCaptions(CaptionRecord& record, int64_t time);
  CaptionRecord& Line21Captions() { return fLine21; }
  CaptionRecord& AncillaryCaptions() { return fAncillary; }
  CaptionChannels& GetCaptionChannels() { return fCaptionChannels; }
  SafePPix TakeFromPool(uint32_t pixelFormat, int32_t kind);

  int32_t GetPlayState() const { return fPlayState; }
  bool IsDeviceActive() const { return fDeviceActive; }
  bool HasIOThread() const { return fIOThread != nullptr; }
  int32_t GetDroppedFrames() const { return fDroppedFrames; }
  int32_t GetLeadFrames() const { return fLeadFrames; }
  size_t HistoryCount() { return fHistory.Size(); }
  std::vector<TimePix> History();
  int64_t GetNextRequestTime() const { return fNextTime; }
  double GetSpeed() const { return fSpeed; }
  size_t RequestCount() { return fRequests.Size(); }
  size_t ReadyCount() { return fReady.Size(); }
  std::vector<RequestedTime> Requests();
  std::vector<TimePix> ReadyFrames();
  TimePix GetCurrentFrame();

  // ---- what the instance holds ----
  int32_t GetInstanceNumber() const { return fInstanceNumber; }
  const VideoFormat& GetClientFormat() const { return fClientFormat; }
  const VideoFormat& GetHardwareFormat() const { return fHardwareFormat; }
  int32_t GetOutputWidth() const { return fOutputWidth; }
  int32_t GetOutputHeight() const { return fOutputHeight; }
  int32_t GetDisplayWidth() const { return fDisplayWidth; }
  int32_t GetDisplayHeight() const { return fDisplayHeight; }
  int32_t GetDeviceAspectNumerator() const { return fDeviceAspectNum; }
  int32_t GetDeviceAspectDenominator() const { return fDeviceAspectDen; }
  uint32_t GetClientPixelFormat() const { return fClientPixelFormat; }
  uint32_t GetHardwarePixelFormat() const { return fHardwarePixelFormat; }
  int32_t GetRenderQuality() const { return fRenderQuality; }
  int64_t GetTicksPerFrame() const { return fTicksPerFrame; }
  int32_t GetRenderSuiteVersion() const { return fRenderVersion; }
  bool IsActivationRequested() const { return fActivationRequested; }
  bool IsActivated() const { return fActivated; }
  bool IsDeviceOutputOff() const { return fDeviceOutputOff != 0; }
  bool IsDisplayEnabled() const { return fDisplayEnabled; }
  bool HasCaptions() const { return fCaptionsAvailable; }
  int32_t GetDeviceLatency() const { return fDeviceLatency; }
  int32_t GetPipelineDepth() const { return fPipelineDepth; }
  uint32_t GetStartTimecodeFrames() const { return fStartTimecodeFrames; }
  bool IsDropFrame() const { return fDropFrame; }
  MasterCutList* GetCutList() const { return fCutList.get(); }
  PPixPools& GetPools() { return fPools; }
  // The instance that activated last and still holds the device.
  static Player* ActiveDevicePlayer();

 private:
  class IOThread;
  struct Suite {
    const char* fName;
    int32_t fVersion;
    const void* fTable = nullptr;
  };
  bool AcquireSuite(Suite& suite, int32_t version);
  void ReleaseSuites();
  bool ChooseVideoFormat(const VideoConfigPtr& config, const char* setting);
  bool MakeVideoFormat(const VideoConfigPtr& config, uint32_t codec, int32_t width, int32_t height,
                       int32_t fieldType, uint32_t scan);
  void Deactivate();
  void RestartPlayback();
  const premiere_host::SuitesRecord* Suites() const;
  // The pixel formats a render may answer in, in order of preference.
  int32_t RenderFormats(uint32_t (&formats)[3]) const;
  void ArmRenderCompletion(bool armed);
  int64_t AudioPosition();
  void RedrawMonitor() { DrawMonitor(); }
  void DrawScope();
  // Display type 10: the current frame, cropped, with its safe areas.
  void DrawPicture();
  // Activation requested, the device held, its output on and playback stopped.
  bool ShowsStills();
  // Reads a frame's pixels, row bytes and bounds; false when the editor
  // cannot give them.
  bool FramePixels(void* frame, int32_t access, char** pixels, int32_t* rowBytes);
  // A frame decompressed into a pooled frame of the pixel format.
  SafePPix Decompress(Orvanta::Decompressor* decompressor, const SafePPix& frame, uint32_t pixelFormat, int32_t kind);
  // The I/O thread goes (stopped and joined).
  void EndIOThread();
  // The A/V sync delay of the interface's ASIO driver starts from the
  // first frame's vertical sync.
  void StartSyncDelay(uint64_t vsync);
  void ReportDroppedFrames();
  void WarnAudioNotOnASIO(AudioClass& audio);

  int32_t fInstanceNumber;
  VideoFormat fClientFormat;
  VideoFormat fHardwareFormat;
  uint32_t fCodec = 0;
  int32_t fOutputWidth = 1, fOutputHeight = 1;
  int32_t fSequenceWidth = 0, fSequenceHeight = 0;
  int32_t fDisplayWidth = 0, fDisplayHeight = 0;
  double fFrameRate = 29.97;
  int32_t fDeviceLatency = 0;
  int32_t fPipelineDepth = 0;
  uint32_t fStartTimecodeFrames = 0;
  int32_t fLastTimecodeFrame = -1;
  uint32_t fClientPixelFormat;
  uint32_t fHardwarePixelFormat;
  int32_t fHostInterfaceVersion = 0;
  void* fHostCallbacks = nullptr;
  premiere_host::SuitesRecord* fHostSuites = nullptr;
  const void* fBasicSuite = nullptr;
  uint32_t fRateNumerator = 30000;
  int32_t fRateDenominator = 1001;
  int32_t fKept = 0;
  std::atomic<int32_t> fPlaybackID{0};
  std::atomic<int32_t> fPlayState{0};
  bool fActivationRequested = false;
  bool fActivated = false;
  bool fDisplayEnabled = false;
  bool fDropFrame = false;
  double fSpeed = 1.0;
  int64_t fInPoint = 0, fOutPoint = 0;
  int32_t fTimelineID = 0;
  int64_t fTicksPerFrame = 0x123456;
  int32_t fRenderQuality = 0;
  float fCrop[4] = {0, 0, 0, 0};
  int32_t fDisplayType = 0;
  MonitorWindowRecord fMonitor{};
  SafeAreaRecord fSafeAreas{};
  uint8_t fDisplayRecord[116] = {};
  Suite fPPixCreator{"Premiere PPix Creator Suite", 1};
  Suite fPPix{"Premiere PPix Suite", 1};
  Suite fPPix2{"Premiere PPix 2 Suite", 1};
  Suite fDeviceControl{"Premiere Playmod Device Control Suite", 1};
  Suite fScopeRender{"Premiere Scope Render Suite", 2};
  Suite fRender{"PremierePlaymodRenderSuite", 4};
  Suite fImageProcessing{"Premiere Image Processing Suite", 1};
  Suite fOverlay{"MediaCore Playmod Overlay Suite", 1};
  Suite fCaptioning{"Captioning Suite", 1};
  Suite fAudio{"Premiere Playmod Audio Suite", 2};
  int32_t fRenderVersion = 0;
  int32_t fSoftwareOnly = 0;
  int32_t fDeviceOutputFirst = 0;
  int32_t fDeviceOutputOff = 0;
  int32_t fDeviceAspectNum = 1, fDeviceAspectDen = 1;
  int32_t fSequenceAspectNum = 1, fSequenceAspectDen = 1;
  int32_t fFieldType = 0;
  bool fCaptionsAvailable = false;
  // The editor has an overlay for the monitor (asked at Refresh).
  int32_t fOverlayPresent = 0;
  CaptionRecord fLine21{false, 1, 2, {}, 0, kNoCaptionTime};
  CaptionRecord fAncillary{false, 4, 5, {}, 0, kNoCaptionTime};
  CaptionChannels fCaptionChannels;
  PPixPools fPools;
  Orvanta::RemoveLock fDeviceLock;
  Orvanta::Mutex fActivationMutex;
  std::unique_ptr<MasterCutList> fCutList;

  // The pipeline's queues and times.
  int64_t fNextTime = 0;
  int64_t fPlayStart = 0;
  bool fLoop = false;
  bool fAudioScrubbing = false;
  // Written by the I/O thread once the deck reaches the record-in frame.
  std::atomic<bool> fExportPending{false};
  int32_t fDeckHandle = 0;
  std::atomic<int32_t> fDroppedFrames{0};
  int32_t fAudioExtraLatency = 0;
  int32_t fLeadFrames = 0;
  // Lead frames not yet shown again at the sync start.
  int32_t fLeadFramesLeft = 0;
  int64_t fLastSentTime = -1;
  // Play found the device held: the I/O thread feeds it.
  std::atomic<bool> fDeviceActive{false};
  std::unique_ptr<IOThread> fIOThread;
  std::atomic<int32_t> fASIOState{0};
  std::atomic<int32_t> fAVSyncArmed{0};
  Orvanta::ThreadSafeList<TimePix> fReady;
  Orvanta::ThreadSafeList<TimePix> fHistory;
  Orvanta::ThreadSafeList<RequestedTime> fRequests;
  Orvanta::Mutex fRenderMutex;
  Orvanta::Mutex fCurrentMutex;
  TimePix fCurrent;
  std::unique_ptr<Orvanta::Compressor> fCompressor;
  std::unique_ptr<Orvanta::Decompressor> fHardwareDecompressor;
  std::unique_ptr<Orvanta::Decompressor> fClientDecompressor;
};

}  // namespace zarn
