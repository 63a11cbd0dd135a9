#include "platform/hosts/premiere/PlaybackHost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/asio/asio.h"
#include "platform/hosts/premiere/PremiereHost.h"

namespace premiere_host {

namespace {

PlaybackHost* gPlayback = nullptr;

PlaybackHost& Playback() { return *gPlayback; }

template <typename F>
HostFunction AsHostFunction(F function) {
  return reinterpret_cast<HostFunction>(function);
}

// A position of a suite the module has no business calling.
template <int Suite, int Position>
int32_t Unexpected() {
  static const char* const kSuites[] = {"PPix", "PPix Creator", "PPix 2", "Legacy", "Memory Manager",
                                        "Video Segment"};
  Playback().AddFault(std::string("unexpected call of ") + kSuites[Suite] + " function " +
                      std::to_string(Position));
  return -1;
}

template <int Suite, size_t N, size_t... P>
void FillUnexpected(HostFunction (&functions)[N], std::index_sequence<P...>) {
  ((functions[P] = AsHostFunction(&Unexpected<Suite, P>)), ...);
}

template <int Suite, size_t N>
struct SuiteTable {
  HostFunction fFunctions[N];
  SuiteTable() { FillUnexpected<Suite>(fFunctions, std::make_index_sequence<N>()); }
};

int32_t PPixDispose(PPixHand frame) { return Playback().Dispose(frame); }
int32_t PPixGetPixels(PPixHand frame, int32_t access, char** pixels) {
  return Playback().GetPixels(frame, access, pixels);
}
int32_t PPixGetBounds(PPixHand frame, FrameRect* bounds) { return Playback().GetBounds(frame, bounds); }
int32_t PPixGetRowBytes(PPixHand frame, int32_t* rowBytes) { return Playback().GetRowBytes(frame, rowBytes); }
int32_t PPixGetAspect(PPixHand frame, uint32_t* numerator, uint32_t* denominator) {
  return Playback().GetPixelAspectRatio(frame, numerator, denominator);
}
int32_t PPixGetFormat(PPixHand frame, uint32_t* format) { return Playback().GetPixelFormat(frame, format); }
int32_t PPixCreate(PPixHand* frame, int32_t, uint32_t format, const FrameRect* bounds) {
  return Playback().Create(frame, format, bounds);
}
int32_t PPixCopy(PPixHand source, PPixHand* copy) { return Playback().Copy(source, copy); }
int32_t PPix2Size(PPixHand frame, int64_t* bytes) { return Playback().GetSize(frame, bytes); }

// The editor's ticks per frame of a rate: a second's ticks over the rate.
int32_t LegacyTicksPerFrame(uint32_t numerator, int32_t denominator, int64_t* ticks) {
  if (!ticks || numerator == 0 || denominator <= 0) return -1;
  *ticks = kTicksPerSecond * denominator / static_cast<int64_t>(numerator);
  return 0;
}

void MemoryDisposeText(char* text) { Playback().DisposeText(text); }

void ReportDroppedFrames(int32_t playbackID, int32_t dropped) {
  Playback().Record(PlaybackHost::kCallbacksName, kCallbackReportDroppedFrames, playbackID, {dropped});
}

int32_t SegAcquire(int32_t timelineID, int32_t* segmentsID) {
  return Playback().AcquireSegments(timelineID, segmentsID);
}
int32_t SegRelease(int32_t segmentsID) { return Playback().ReleaseSegments(segmentsID); }
int32_t SegCount(int32_t segmentsID, int32_t* count) { return Playback().SegmentCount(segmentsID, count); }
int32_t SegInfo(int32_t segmentsID, int32_t index, int64_t* start, int64_t* end, int64_t* offset, char* hash) {
  return Playback().SegmentInfo(segmentsID, index, start, end, offset, hash);
}
int32_t SegNode(int32_t segmentsID, const char* hash, int32_t* nodeID) {
  return Playback().AcquireNode(segmentsID, hash, nodeID);
}
int32_t SegReleaseNode(int32_t nodeID) { return Playback().ReleaseNode(nodeID); }
int32_t SegNodeInfo(int32_t nodeID, char* typeName, int32_t* flags, int64_t* hashValue) {
  if (flags) *flags = 0;
  if (hashValue) *hashValue = 0;
  return Playback().NodeInfo(nodeID, typeName);
}
int32_t SegInputCount(int32_t nodeID, int32_t* count) { return Playback().NodeInputCount(nodeID, count); }
int32_t SegInput(int32_t nodeID, int32_t index, int64_t* offset, int32_t* inputID) {
  return Playback().AcquireInputNode(nodeID, index, offset, inputID);
}
int32_t SegOperators(int32_t nodeID, int32_t* count) { return Playback().NodeOperatorCount(nodeID, count); }
int32_t SegProperty(int32_t nodeID, const char* name, char** value) {
  return Playback().NodeProperty(nodeID, name, value);
}

// The suites whose calls are recorded, by index.
constexpr const char* kRecordedSuites[] = {"PremierePlaymodRenderSuite 4",
                                           "PremierePlaymodRenderSuite 3",
                                           "Premiere Playmod Audio Suite 2",
                                           "Premiere Playmod Device Control Suite 1",
                                           "Premiere Scope Render Suite 2",
                                           "Premiere Image Processing Suite 1",
                                           "MediaCore Playmod Overlay Suite 1",
                                           "Captioning Suite 1"};

template <int Suite, int Position>
int32_t Recorded(int32_t playbackID, intptr_t, intptr_t, intptr_t, intptr_t) {
  Playback().Record(kRecordedSuites[Suite], Position, playbackID);
  return 0;
}

template <int Suite, size_t N, size_t... P>
void FillRecorded(HostFunction (&functions)[N], std::index_sequence<P...>) {
  ((functions[P] = AsHostFunction(&Recorded<Suite, P>)), ...);
}

template <int Suite, size_t N>
struct RecordedTable {
  HostFunction fFunctions[N];
  RecordedTable() { FillRecorded<Suite>(fFunctions, std::make_index_sequence<N>()); }
};

int32_t HasCaptions(int32_t playbackID, int32_t, int32_t* has) {
  Playback().Record(kRecordedSuites[7], kCaptioningHasCaptions, playbackID);
  if (!has) return -1;
  *has = Playback().HasCaptions() ? 1 : 0;
  return 0;
}

template <bool Line21>
int32_t CaptionSize(int32_t playbackID, int32_t, int64_t* size) {
  Playback().Record(kRecordedSuites[7], Line21 ? kCaptioningLine21Size : kCaptioningAncillarySize, playbackID);
  if (!size) return -1;
  *size = Line21 ? PlaybackHost::kLine21BufferBytes : PlaybackHost::kAncillaryBufferBytes;
  return 0;
}

template <bool Line21>
int32_t CaptionData(int32_t playbackID, int32_t, int64_t* time, char* buffer, int64_t* dataSize) {
  return Playback().CaptionData(Line21, playbackID, time, buffer, dataSize);
}

int32_t ImageScale(const char* source, int32_t width, int32_t height, int32_t rowBytes, PPixHand destination,
                   int32_t quality) {
  return Playback().Scale(source, width, height, rowBytes, destination, quality);
}

// The device-control suite's calls take the deck handle first.
template <int Position>
int32_t DeviceControl(int32_t deckHandle, intptr_t, intptr_t, intptr_t, intptr_t) {
  Playback().Record(kRecordedSuites[3], Position, 0, {deckHandle});
  return Playback().DeviceControlResult(Position);
}

int32_t OverlayQuery(int32_t playbackID, int32_t* present) {
  Playback().Record(kRecordedSuites[6], kOverlayQuery, playbackID);
  if (!present) return -1;
  *present = Playback().OverlayPresent() ? 1 : 0;
  return 0;
}

int32_t OverlayCreate(int32_t playbackID, const FrameRect* sequence, int32_t monitorWidth, int32_t monitorHeight) {
  if (!sequence) return -1;
  Playback().Record(kRecordedSuites[6], kOverlayCreate, playbackID,
                    {sequence->fRight - sequence->fLeft, sequence->fBottom - sequence->fTop, monitorWidth, monitorHeight});
  Playback().SetOverlayPresent(true);
  return 0;
}

int32_t OverlayDraw(int32_t playbackID, PPixHand frame, int64_t time, const FrameRect* crop, int32_t monitorWidth,
                    int32_t monitorHeight, int32_t) {
  return Playback().DrawOverlay(playbackID, frame, time, crop, monitorWidth, monitorHeight);
}

int32_t RenderCutListQuery(int32_t playbackID, void*) {
  Playback().Record(kRecordedSuites[0], kRenderCutListQuery, playbackID);
  return Playback().HostCutList() ? 0 : -1;
}

template <int Suite>
int32_t RenderSync(int32_t playbackID, int64_t time, const uint32_t* formats, int32_t formatCount,
                   const FrameRect* bounds, uint32_t, uint32_t, int32_t, int32_t, int32_t, PPixHand* frame) {
  return Playback().RenderNow(kRecordedSuites[Suite], playbackID, time, formats, formatCount, bounds, frame);
}
template <int Suite>
int32_t RenderAsync(int32_t playbackID, int64_t time, int64_t key, const uint32_t* formats, int32_t formatCount,
                    const FrameRect* bounds, uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t* requestID,
                    PPixHand* frameAtHand) {
  return Playback().RequestRender(kRecordedSuites[Suite], playbackID, time, key, formats, formatCount, bounds,
                                  requestID, frameAtHand);
}
template <int Suite>
int32_t RenderSetCompletion(int32_t playbackID, RenderCompletionFunction callback) {
  return Playback().SetCompletion(kRecordedSuites[Suite], playbackID, callback);
}
template <int Suite>
int32_t RenderCancelAll(int32_t playbackID) {
  return Playback().CancelAll(kRecordedSuites[Suite], playbackID);
}
template <int Suite>
int32_t RenderCancelOne(int32_t playbackID, int32_t requestID) {
  return Playback().CancelOne(kRecordedSuites[Suite], playbackID, requestID);
}
template <int Suite>
int32_t RenderSetMode(int32_t playbackID, int32_t mode) {
  return Playback().SetRenderMode(kRecordedSuites[Suite], playbackID, mode);
}

template <int Suite, typename T>
void SetLiveRender(T& table) {
  table.fFunctions[kRenderSyncRender] = AsHostFunction(&RenderSync<Suite>);
  table.fFunctions[kRenderAsyncRequest] = AsHostFunction(&RenderAsync<Suite>);
  table.fFunctions[kRenderSetCompletionCallback] = AsHostFunction(&RenderSetCompletion<Suite>);
  table.fFunctions[kRenderCancelAll] = AsHostFunction(&RenderCancelAll<Suite>);
  table.fFunctions[kRenderCancelOne] = AsHostFunction(&RenderCancelOne<Suite>);
  table.fFunctions[kRenderMode] = AsHostFunction(&RenderSetMode<Suite>);
}

int32_t AudioPrepare(int32_t playbackID, intptr_t, intptr_t, intptr_t scrubbing, intptr_t) {
  return Playback().AudioPrepare(playbackID, static_cast<int32_t>(scrubbing));
}
int32_t AudioStart(int32_t playbackID, const AudioRangeRecord* range, float speed, int32_t) {
  return Playback().AudioStart(playbackID, range, speed);
}
int32_t AudioSpeed(int32_t playbackID, float speed) { return Playback().AudioSpeed(playbackID, speed); }
int32_t ScopeRender(const FrameRect* source, int32_t, const char* pixels, const float*, uint32_t pixelFormat,
                    const void* displayRecord, void*, const FrameRect*) {
  return Playback().RenderScope(source, pixels, pixelFormat, displayRecord);
}
int32_t AudioPosition(int32_t playbackID, int64_t* position) { return Playback().AudioPosition(playbackID, position); }
int32_t AudioScrub(int32_t playbackID, const AudioRangeRecord* range) { return Playback().AudioScrub(playbackID, range); }
int32_t AudioStop(int32_t playbackID) { return Playback().AudioStop(playbackID); }

// The editor as the audio device's host: plain switches, no time info.
void AudioSwitch(int32_t index, ASIOBool) {
  if (gPlayback) gPlayback->AudioPeriod(index);
}
ASIOTime* AudioSwitchTimeInfo(ASIOTime* time, int32_t index, ASIOBool) {
  if (gPlayback) gPlayback->AudioPeriod(index);
  return time;
}
void AudioRateChanged(ASIOSampleRate) {}
int32_t AudioMessage(int32_t, int32_t, void*, double*) { return 0; }
ASIOCallbacks gAudioCallbacks = {&AudioSwitch, &AudioRateChanged, &AudioMessage, &AudioSwitchTimeInfo};
constexpr double kHostTicksPerSecond = static_cast<double>(kTicksPerSecond);


struct Tables {
  RecordedTable<0, kRender4FunctionCount> fRender4;
  RecordedTable<1, kRender3FunctionCount> fRender3;
  RecordedTable<2, kAudioFunctionCount> fAudio;
  RecordedTable<3, kDeviceControlFunctionCount> fDeviceControl;
  RecordedTable<4, kScopeRenderFunctionCount> fScope;
  RecordedTable<5, kImageProcessingFunctionCount> fImage;
  RecordedTable<6, kOverlayFunctionCount> fOverlay;
  RecordedTable<7, kCaptioningFunctionCount> fCaptioning;
  SuiteTable<0, kPPixFunctionCount> fPPix;
  SuiteTable<1, kPPixCreatorFunctionCount> fCreator;
  SuiteTable<2, kPPix2FunctionCount> fPPix2;
  SuiteTable<3, kLegacyFunctionCount> fLegacy;
  SuiteTable<4, kMemoryManagerFunctionCount> fMemory;
  SuiteTable<5, kSegmentFunctionCount> fSegment;
  Tables() {
    fRender4.fFunctions[kRenderCutListQuery] = AsHostFunction(&RenderCutListQuery);
    SetLiveRender<0>(fRender4);
    SetLiveRender<1>(fRender3);
    fAudio.fFunctions[kAudioPrepare] = AsHostFunction(&AudioPrepare);
    fAudio.fFunctions[kAudioPosition] = AsHostFunction(&AudioPosition);
    fAudio.fFunctions[kAudioStart] = AsHostFunction(&AudioStart);
    fAudio.fFunctions[kAudioSpeed] = AsHostFunction(&AudioSpeed);
    fAudio.fFunctions[kAudioScrub] = AsHostFunction(&AudioScrub);
    fAudio.fFunctions[kAudioStop] = AsHostFunction(&AudioStop);
    fScope.fFunctions[kScopeRender] = AsHostFunction(&ScopeRender);
    fImage.fFunctions[kImageProcessingScale] = AsHostFunction(&ImageScale);
    fOverlay.fFunctions[kOverlayQuery] = AsHostFunction(&OverlayQuery);
    fDeviceControl.fFunctions[0] = AsHostFunction(&DeviceControl<0>);
    fDeviceControl.fFunctions[1] = AsHostFunction(&DeviceControl<1>);
    fDeviceControl.fFunctions[2] = AsHostFunction(&DeviceControl<2>);
    fDeviceControl.fFunctions[3] = AsHostFunction(&DeviceControl<3>);
    fOverlay.fFunctions[kOverlayCreate] = AsHostFunction(&OverlayCreate);
    fOverlay.fFunctions[kOverlayDraw] = AsHostFunction(&OverlayDraw);
    fCaptioning.fFunctions[kCaptioningHasCaptions] = AsHostFunction(&HasCaptions);
    fCaptioning.fFunctions[kCaptioningLine21Size] = AsHostFunction(&CaptionSize<true>);
    fCaptioning.fFunctions[kCaptioningLine21Data] = AsHostFunction(&CaptionData<true>);
    fCaptioning.fFunctions[kCaptioningAncillarySize] = AsHostFunction(&CaptionSize<false>);
    fCaptioning.fFunctions[kCaptioningAncillaryData] = AsHostFunction(&CaptionData<false>);
    fPPix.fFunctions[kPPixDispose] = AsHostFunction(&PPixDispose);
    fPPix.fFunctions[kPPixGetPixels] = AsHostFunction(&PPixGetPixels);
    fPPix.fFunctions[kPPixGetBounds] = AsHostFunction(&PPixGetBounds);
    fPPix.fFunctions[kPPixGetRowBytes] = AsHostFunction(&PPixGetRowBytes);
    fPPix.fFunctions[kPPixGetPixelAspectRatio] = AsHostFunction(&PPixGetAspect);
    fPPix.fFunctions[kPPixGetPixelFormat] = AsHostFunction(&PPixGetFormat);
    fCreator.fFunctions[kPPixCreatorCreate] = AsHostFunction(&PPixCreate);
    fCreator.fFunctions[kPPixCreatorCopy] = AsHostFunction(&PPixCopy);
    fPPix2.fFunctions[kPPix2GetSize] = AsHostFunction(&PPix2Size);
    fLegacy.fFunctions[kLegacyTicksPerFrame] = AsHostFunction(&LegacyTicksPerFrame);
    fMemory.fFunctions[kMemoryManagerDisposeText] = AsHostFunction(&MemoryDisposeText);
    fSegment.fFunctions[kSegmentAcquireTimeline] = AsHostFunction(&SegAcquire);
    fSegment.fFunctions[kSegmentAcquireNestedTimeline] = AsHostFunction(&SegAcquire);
    fSegment.fFunctions[kSegmentReleaseSegments] = AsHostFunction(&SegRelease);
    fSegment.fFunctions[kSegmentCount] = AsHostFunction(&SegCount);
    fSegment.fFunctions[kSegmentInfo] = AsHostFunction(&SegInfo);
    fSegment.fFunctions[kSegmentAcquireNode] = AsHostFunction(&SegNode);
    fSegment.fFunctions[kSegmentReleaseNode] = AsHostFunction(&SegReleaseNode);
    fSegment.fFunctions[kSegmentNodeInfo] = AsHostFunction(&SegNodeInfo);
    fSegment.fFunctions[kSegmentNodeInputCount] = AsHostFunction(&SegInputCount);
    fSegment.fFunctions[kSegmentAcquireInputNode] = AsHostFunction(&SegInput);
    fSegment.fFunctions[kSegmentNodeOperatorCount] = AsHostFunction(&SegOperators);
    fSegment.fFunctions[kSegmentNodeProperty] = AsHostFunction(&SegProperty);
  }
};

const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

}  // namespace

PlaybackHost* PlaybackHost::Current() { return gPlayback; }

PlaybackHost::PlaybackHost(PremiereHost& host, std::set<std::string> withheld)
    : fHost(host), fWithheld(std::move(withheld)) {
  if (gPlayback) throw std::logic_error("a playback host stands already");
  gPlayback = this;
  const Tables& tables = GetTables();
  Register(kPPixSuiteName, 1, &tables.fPPix);
  Register(kPPixCreatorSuiteName, 1, &tables.fCreator);
  Register(kPPix2SuiteName, 1, &tables.fPPix2);
  Register(kLegacySuiteName, 1, &tables.fLegacy);
  Register(kMemoryManagerSuiteName, 2, &tables.fMemory);
  Register(kSegmentSuiteName, 2, &tables.fSegment);
  Register(kRenderSuiteName, 4, &tables.fRender4);
  Register(kRenderSuiteName, 3, &tables.fRender3);
  Register(kAudioSuiteName, 2, &tables.fAudio);
  Register(kDeviceControlSuiteName, 1, &tables.fDeviceControl);
  Register(kScopeRenderSuiteName, 2, &tables.fScope);
  Register(kImageProcessingSuiteName, 1, &tables.fImage);
  Register(kOverlaySuiteName, 1, &tables.fOverlay);
  Register(kCaptioningSuiteName, 1, &tables.fCaptioning);
  fCallbacks.fFunctions[kCallbackReportDroppedFrames] = AsHostFunction(&ReportDroppedFrames);
  fHost.GetStandardParms().fCallbacks = &fCallbacks;
}

void PlaybackHost::Record(std::string suite, int position, int32_t playbackID, std::vector<int64_t> args) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  fCalls.push_back({std::move(suite), position, playbackID, std::move(args)});
}

std::vector<PlaybackHost::SuiteCall> PlaybackHost::CallsAt(const std::string& suite, int position) const {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  std::vector<SuiteCall> calls;
  for (const SuiteCall& call : fCalls)
    if (call.fSuite == suite && call.fPosition == position) calls.push_back(call);
  return calls;
}

// ---- rendering ----

uint32_t PlaybackHost::ChooseFormat(const uint32_t* formats, int32_t formatCount) const {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  for (int32_t n = 0; formats && n < formatCount; ++n)
    if (formats[n] == fRenderFormat) return fRenderFormat;
  return 0x61726762;
}

void PlaybackHost::SetPictureSource(PictureSource source) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  fPictureSource = std::move(source);
}

PPixHand PlaybackHost::MakeRendered(int64_t time, uint32_t pixelFormat, const FrameRect& bounds) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  PPixHand frame = NewFrame(bounds.fRight - bounds.fLeft, bounds.fBottom - bounds.fTop, pixelFormat);
  int32_t rowBytes = 0;
  uint8_t* pixels = Pixels(frame, &rowBytes);
  if (fPictureSource) {
    fPictureSource(time, pixels, rowBytes, bounds.fRight - bounds.fLeft, bounds.fBottom - bounds.fTop);
    fRenderedTimes[frame] = time;
    return frame;
  }
  const uint8_t level =
      std::find(fFlashes.begin(), fFlashes.end(), time) != fFlashes.end() ? kFlashLevel : PatternOf(time);
  for (int32_t y = 0; y < bounds.fBottom - bounds.fTop; ++y) {
    uint8_t* row = pixels + static_cast<size_t>(y) * rowBytes;
    for (int32_t x = 0; x < bounds.fRight - bounds.fLeft; ++x) {
      row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = level;
      row[4 * x + 3] = 0xFF;
    }
  }
  fRenderedTimes[frame] = time;
  return frame;
}

int64_t PlaybackHost::RenderedTime(PPixHand frame) const {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  const auto found = fRenderedTimes.find(frame);
  return found == fRenderedTimes.end() ? -1 : found->second;
}

int32_t PlaybackHost::RenderNow(const char* suite, int32_t playbackID, int64_t time, const uint32_t* formats, int32_t formatCount,
                                const FrameRect* bounds, PPixHand* frame) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  Record(suite, kRenderSyncRender, playbackID, {time});
  if (!frame || !bounds || bounds->fRight <= bounds->fLeft || bounds->fBottom <= bounds->fTop) return -1;
  *frame = MakeRendered(time, ChooseFormat(formats, formatCount), *bounds);
  return 0;
}

int32_t PlaybackHost::RequestRender(const char* suite, int32_t playbackID, int64_t time, int64_t key, const uint32_t* formats,
                                    int32_t formatCount, const FrameRect* bounds, int32_t* requestID,
                                    PPixHand* frameAtHand) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  if (!requestID || !bounds || bounds->fRight <= bounds->fLeft || bounds->fBottom <= bounds->fTop) return -1;
  *requestID = fNextRequestID++;
  Record(suite, kRenderAsyncRequest, playbackID, {time, key, *requestID});
  if (frameAtHand) *frameAtHand = nullptr;
  const uint32_t format = ChooseFormat(formats, formatCount);
  if (std::find(fUnrendered.begin(), fUnrendered.end(), time) != fUnrendered.end()) return 0;
  switch (fRenderAnswer) {
    case RenderAnswer::kAtOnce:
      if (frameAtHand) *frameAtHand = MakeRendered(time, format, *bounds);
      break;
    case RenderAnswer::kLater:
      fPending.push_back({time, key, *requestID, format, *bounds, false});
      break;
    case RenderAnswer::kNever:
      break;
  }
  return 0;
}

void PlaybackHost::DeliverPendingRenders() {
  std::vector<Pending> pending;
  RenderCompletionFunction callback = nullptr;
  std::vector<std::pair<int64_t, PPixHand>> answers;
  {
    std::lock_guard<std::recursive_mutex> guard(fLock);
    pending.swap(fPending);
    callback = fCompletion ? fCompletion : fAnswerAfterUnregister ? fLastCompletion : nullptr;
    for (const Pending& request : pending)
      if (!request.fCancelled || fAnswerCancelled)
        answers.emplace_back(request.fKey, MakeRendered(request.fTime, request.fPixelFormat, request.fBounds));
  }
  if (!callback) {
    if (!answers.empty()) AddFault("a render answered with no completion callback registered");
    for (auto& [key, frame] : answers) Dispose(frame);
    return;
  }
  // The editor answers on a thread of its own, which the test thread
  // waits for; the host's lock is not held meanwhile.
  std::thread renderThread([&answers, callback] {
    for (auto& [key, frame] : answers) callback(key, frame);
  });
  renderThread.join();
}

int32_t PlaybackHost::SetCompletion(const char* suite, int32_t playbackID, RenderCompletionFunction callback) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  Record(suite, kRenderSetCompletionCallback, playbackID, {callback ? 1 : 0});
  fCompletion = callback;
  if (callback) fLastCompletion = callback;
  return 0;
}

int32_t PlaybackHost::CancelAll(const char* suite, int32_t playbackID) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  Record(suite, kRenderCancelAll, playbackID);
  for (Pending& request : fPending) request.fCancelled = true;
  if (!fAnswerCancelled) fPending.clear();
  return 0;
}

int32_t PlaybackHost::CancelOne(const char* suite, int32_t playbackID, int32_t requestID) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  Record(suite, kRenderCancelOne, playbackID, {requestID});
  for (auto request = fPending.begin(); request != fPending.end(); ++request) {
    if (request->fRequestID != requestID) continue;
    request->fCancelled = true;
    if (!fAnswerCancelled) fPending.erase(request);
    break;
  }
  return 0;
}

int32_t PlaybackHost::SetRenderMode(const char* suite, int32_t playbackID, int32_t mode) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  Record(suite, kRenderMode, playbackID, {mode});
  fRenderMode = mode;
  return 0;
}

int32_t PlaybackHost::AudioPrepare(int32_t playbackID, int32_t scrubbing) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  Record(kRecordedSuites[2], kAudioPrepare, playbackID, {scrubbing});
  if (fDriver && fAudioBuffers.empty()) {
    int32_t minimum = 0, maximum = 0, preferred = 0, granularity = 0, inputs = 0, outputs = 0;
    ASIOSampleRate rate = 0;
    if (fDriver->getBufferSize(&minimum, &maximum, &preferred, &granularity) != ASE_OK || preferred <= 0 ||
        fDriver->getSampleRate(&rate) != ASE_OK || rate <= 0 || fDriver->getChannels(&inputs, &outputs) != ASE_OK ||
        outputs <= 0)
      return -1;
    std::vector<ASIOBufferInfo> buffers;
    for (int32_t o = 0; o < std::min<int32_t>(outputs, 2); ++o) buffers.push_back({ASIOFalse, o, {nullptr, nullptr}});
    if (fDriver->createBuffers(buffers.data(), static_cast<int32_t>(buffers.size()), preferred, &gAudioCallbacks) !=
        ASE_OK)
      return -1;
    std::lock_guard<std::mutex> audio(fAudioLock);
    fAudioBuffers = std::move(buffers);
    fAudioBufferFrames = preferred;
    fAudioRate = rate;
  }
  return fAudioPrepareResult;
}

void PlaybackHost::SetUnrenderedTimes(std::vector<int64_t> times) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  fUnrendered = std::move(times);
}

void PlaybackHost::SetFlashes(std::vector<int64_t> times) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  std::lock_guard<std::mutex> audio(fAudioLock);
  fFlashes = std::move(times);
}

int32_t PlaybackHost::SoundAt(int64_t time, double rate) const {
  const auto sample = [rate](double t) { return static_cast<int64_t>(std::floor(t * rate / kHostTicksPerSecond + 1e-9)); };
  const int64_t at = sample(static_cast<double>(time));
  for (int64_t flash : fFlashes) {
    const int64_t first = sample(static_cast<double>(flash));
    if (at >= first && at < first + kClickSamples) return kClickLevel;
  }
  return 0;
}

void PlaybackHost::SetAudioDevice(IASIO* driver) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  if (fDriver) {
    if (fAudioRunning) fDriver->stop();
    if (!fAudioBuffers.empty()) fDriver->disposeBuffers();
  }
  std::lock_guard<std::mutex> audio(fAudioLock);
  fAudioRunning = false;
  fAudioBuffers.clear();
  fAudioPeriods = 0;
  fDriver = driver;
}

int64_t PlaybackHost::AudioPeriods() const {
  std::lock_guard<std::mutex> audio(fAudioLock);
  return fAudioPeriods;
}

void PlaybackHost::AudioPeriod(int32_t index) {
  IASIO* driver = nullptr;
  {
    std::lock_guard<std::mutex> audio(fAudioLock);
    if (fAudioBuffers.empty() || !fDriver) return;
    driver = fDriver;
    const double step = kHostTicksPerSecond / fAudioRate;
    for (int32_t i = 0; i < fAudioBufferFrames; ++i) {
      int32_t value = 0;
      if (fAudioRunning) {
        // The sound ends at its out point (its in point in reverse), or
        // goes on from the other end when it loops.
        const bool forward = fSoundSpeed >= 0;
        const auto in = static_cast<double>(fSoundRange.fIn), out = static_cast<double>(fSoundRange.fOut);
        if (fSoundRange.fLoop && out > in) {
          if (forward && fSoundTime >= out) fSoundTime = in + std::fmod(fSoundTime - in, out - in);
          if (!forward && fSoundTime < in) fSoundTime = out - std::fmod(in - fSoundTime, out - in);
        }
        const bool inside = forward ? fSoundTime < out : fSoundTime >= in;
        if (inside) {
          value = SoundAt(static_cast<int64_t>(std::floor(fSoundTime)), fAudioRate);
          fSoundTime += step * fSoundSpeed;
        }
      }
      for (const ASIOBufferInfo& buffer : fAudioBuffers)
        if (buffer.buffers[index & 1]) static_cast<int32_t*>(buffer.buffers[index & 1])[i] = value;
    }
    if (fAudioRunning) ++fAudioPeriods;
  }
  driver->outputReady();
}

int32_t PlaybackHost::AudioScrub(int32_t playbackID, const AudioRangeRecord* range) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  Record(kRecordedSuites[2], kAudioScrub, playbackID, range ? std::vector<int64_t>{range->fStart} : std::vector<int64_t>{});
  if (!range) return -1;
  std::lock_guard<std::mutex> audio(fAudioLock);
  // One frame of sound from the range's start, then silence.
  fSoundRange = {range->fIn, range->fOut, range->fStart, 0};
  fSoundTime = static_cast<double>(range->fStart);
  fSoundSpeed = 1.0;
  return 0;
}

int32_t PlaybackHost::AudioStop(int32_t playbackID) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  Record(kRecordedSuites[2], kAudioStop, playbackID);
  if (fDriver && fAudioRunning) fDriver->stop();
  std::lock_guard<std::mutex> audio(fAudioLock);
  fAudioRunning = false;
  fAudioPeriods = 0;
  return 0;
}

int32_t PlaybackHost::RenderScope(const FrameRect* source, const char* pixels, uint32_t pixelFormat,
                                  const void* displayRecord) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  Record(kRecordedSuites[4], kScopeRender, 0, {pixelFormat});
  if (!source || !pixels || !displayRecord) return -1;
  int32_t type = 0;
  std::memcpy(&type, displayRecord, sizeof(type));
  // The frame is known by its pixels.
  int64_t time = -1;
  for (const auto& [handle, frame] : fFrames)
    if (reinterpret_cast<const char*>(frame->fPixels.get()) == pixels) time = RenderedTime(const_cast<void*>(handle));
  fScopes.emplace_back(type, time);
  return 0;
}

int32_t PlaybackHost::AudioStart(int32_t playbackID, const AudioRangeRecord* range, float speed) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  Record(kRecordedSuites[2], kAudioStart, playbackID);
  if (!range) return -1;
  fAudioRange = *range;
  fAudioStartSpeed = speed;
  if (!fDriver) return 0;
  if (fAudioBuffers.empty()) return -1;
  const bool wasRunning = fAudioRunning;
  {
    std::lock_guard<std::mutex> audio(fAudioLock);
    fSoundRange = *range;
    fSoundTime = static_cast<double>(range->fStart);
    fSoundSpeed = speed;
    fAudioPeriods = 0;
    fAudioRunning = true;
  }
  if (!wasRunning && fDriver->start() != ASE_OK) {
    std::lock_guard<std::mutex> audio(fAudioLock);
    fAudioRunning = false;
    return -1;
  }
  return 0;
}

int32_t PlaybackHost::AudioSpeed(int32_t playbackID, float speed) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  Record(kRecordedSuites[2], kAudioSpeed, playbackID);
  fAudioSpeed = speed;
  std::lock_guard<std::mutex> audio(fAudioLock);
  fSoundSpeed = speed;
  return 0;
}

int32_t PlaybackHost::AudioPosition(int32_t playbackID, int64_t* position) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  Record(kRecordedSuites[2], kAudioPosition, playbackID);
  if (!position) return -1;
  *position = fAudioPosition;
  if (fDriver) {
    std::lock_guard<std::mutex> audio(fAudioLock);
    *position = fAudioRunning && fAudioPeriods > 0
                    ? static_cast<int64_t>(std::llround(static_cast<double>(fAudioPeriods) * fAudioBufferFrames *
                                                        kHostTicksPerSecond / fAudioRate))
                    : -1;
  }
  return 0;
}

int PlaybackHost::CallsOf(const std::string& suite, int position) const {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  int count = 0;
  for (const SuiteCall& call : fCalls)
    if (call.fSuite == suite && call.fPosition == position) ++count;
  return count;
}

PlaybackHost::~PlaybackHost() {
  SetAudioDevice(nullptr);
  if (fHost.GetStandardParms().fCallbacks == &fCallbacks) fHost.GetStandardParms().fCallbacks = nullptr;
  for (char* text : fTexts) delete[] text;
  gPlayback = nullptr;
}

void PlaybackHost::Register(const char* name, int32_t version, const void* table) {
  if (fWithheld.count(std::string(name) + " " + std::to_string(version))) return;
  fHost.RegisterSuite(name, version, table);
  fRegistered.emplace_back(name, version);
}

void PlaybackHost::AddFault(std::string text) { fHost.AddFault(std::move(text)); }

// ---- captions ----

void PlaybackHost::SetCaptionPackets(bool line21, std::vector<CaptionPacket> packets) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  (line21 ? fLine21 : fAncillary) = std::move(packets);
}

int32_t PlaybackHost::CaptionData(bool line21, int32_t playbackID, int64_t* time, char* buffer, int64_t* dataSize) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  Record(kCaptioningSuiteName + std::string(" 1"), line21 ? kCaptioningLine21Data : kCaptioningAncillaryData,
         playbackID, {time ? *time : -1});
  if (!time || !buffer || !dataSize) return -1;
  const int64_t capacity = line21 ? kLine21BufferBytes : kAncillaryBufferBytes;
  for (const CaptionPacket& packet : line21 ? fLine21 : fAncillary) {
    if (packet.fTime <= *time) continue;
    if (static_cast<int64_t>(packet.fBytes.size()) > capacity) {
      AddFault("a caption packet larger than the buffer the host asked for");
      return -1;
    }
    std::memcpy(buffer, packet.fBytes.data(), packet.fBytes.size());
    *dataSize = static_cast<int64_t>(packet.fBytes.size());
    *time = packet.fTime;
    return 0;
  }
  *dataSize = 0;
  return kCaptioningNoData;
}

// ---- frames ----

PPixHand PlaybackHost::NewFrame(int32_t width, int32_t height, uint32_t pixelFormat, uint32_t aspectNumerator,
                                uint32_t aspectDenominator) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  auto frame = std::make_unique<Frame>();
  frame->fWidth = width;
  frame->fHeight = height;
  frame->fPixelFormat = pixelFormat;
  frame->fAspectNumerator = aspectNumerator;
  frame->fAspectDenominator = aspectDenominator;
  // Four bytes a pixel, rows 16-byte aligned, as the editor lays its frames.
  frame->fRowBytes = ((width > 0 ? width : 0) * 4 + 15) & ~15;
  const size_t bytes = static_cast<size_t>(frame->fRowBytes) * static_cast<size_t>(height > 0 ? height : 0);
  frame->fPixels = std::make_unique<uint8_t[]>(bytes ? bytes : 1);
  std::memset(frame->fPixels.get(), 0, bytes ? bytes : 1);
  PPixHand handle = frame.get();
  fFrames.emplace(handle, std::move(frame));
  return handle;
}

PlaybackHost::Frame* PlaybackHost::FindFrame(PPixHand frame, const char* function) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  auto found = fFrames.find(frame);
  if (found == fFrames.end()) {
    AddFault(std::string(function) + " of a frame the host never made");
    return nullptr;
  }
  if (found->second->fDisposals > 0) {
    AddFault(std::string(function) + " of a frame already disposed");
    return nullptr;
  }
  return found->second.get();
}

bool PlaybackHost::IsLive(PPixHand frame) const {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  auto found = fFrames.find(frame);
  return found != fFrames.end() && found->second->fDisposals == 0;
}

size_t PlaybackHost::LiveFrames() const {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  size_t live = 0;
  for (const auto& [handle, frame] : fFrames)
    if (frame->fDisposals == 0) ++live;
  return live;
}

int32_t PlaybackHost::Disposals(PPixHand frame) const {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  auto found = fFrames.find(frame);
  return found == fFrames.end() ? 0 : found->second->fDisposals;
}

void PlaybackHost::CheckFramesDisposed(const std::string& when) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  for (const auto& [handle, frame] : fFrames)
    if (frame->fDisposals == 0)
      AddFault("frame of " + std::to_string(frame->fWidth) + " x " + std::to_string(frame->fHeight) +
               " not disposed at " + when);
}

uint8_t* PlaybackHost::Pixels(PPixHand frame, int32_t* rowBytes) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  auto found = fFrames.find(frame);
  if (found == fFrames.end()) return nullptr;
  if (rowBytes) *rowBytes = found->second->fRowBytes;
  return found->second->fPixels.get();
}

int32_t PlaybackHost::Dispose(PPixHand frame) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  auto found = fFrames.find(frame);
  if (found == fFrames.end()) {
    AddFault("dispose of a frame the host never made");
    return -1;
  }
  if (++found->second->fDisposals > 1) {
    AddFault("frame of " + std::to_string(found->second->fWidth) + " x " + std::to_string(found->second->fHeight) +
             " disposed twice");
    return -1;
  }
  return 0;
}

int32_t PlaybackHost::GetPixels(PPixHand handle, int32_t access, char** pixels) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  Frame* frame = FindFrame(handle, "pixels");
  if (!frame || !pixels || (access != kPPixReadAccess && access != kPPixWriteAccess)) return -1;
  *pixels = reinterpret_cast<char*>(frame->fPixels.get());
  return 0;
}

int32_t PlaybackHost::GetBounds(PPixHand handle, FrameRect* bounds) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  Frame* frame = FindFrame(handle, "bounds");
  if (!frame || !bounds) return -1;
  *bounds = FrameRect{0, 0, frame->fWidth, frame->fHeight};
  return 0;
}

int32_t PlaybackHost::GetRowBytes(PPixHand handle, int32_t* rowBytes) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  Frame* frame = FindFrame(handle, "row bytes");
  if (!frame || !rowBytes) return -1;
  *rowBytes = frame->fRowBytes;
  return 0;
}

int32_t PlaybackHost::GetPixelAspectRatio(PPixHand handle, uint32_t* numerator, uint32_t* denominator) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  Frame* frame = FindFrame(handle, "pixel aspect");
  if (!frame || !numerator || !denominator) return -1;
  *numerator = frame->fAspectNumerator;
  *denominator = frame->fAspectDenominator;
  return 0;
}

int32_t PlaybackHost::GetPixelFormat(PPixHand handle, uint32_t* pixelFormat) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  Frame* frame = FindFrame(handle, "pixel format");
  if (!frame || !pixelFormat) return -1;
  *pixelFormat = frame->fPixelFormat;
  return 0;
}

int32_t PlaybackHost::Create(PPixHand* frame, uint32_t pixelFormat, const FrameRect* bounds) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  if (!frame || !bounds || bounds->fRight <= bounds->fLeft || bounds->fBottom <= bounds->fTop) return -1;
  *frame = NewFrame(bounds->fRight - bounds->fLeft, bounds->fBottom - bounds->fTop, pixelFormat);
  return 0;
}

int32_t PlaybackHost::Scale(const char* source, int32_t width, int32_t height, int32_t rowBytes, PPixHand destination,
                            int32_t quality) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  Record(kImageProcessingSuiteName + std::string(" 1"), kImageProcessingScale, 0, {width, height, rowBytes, quality});
  Frame* target = FindFrame(destination, "scale");
  if (!source || !target || width <= 0 || height <= 0 || rowBytes < 4 * width) return -1;
  // Picked pixels, row for row in memory order.
  for (int32_t y = 0; y < target->fHeight; ++y) {
    const char* in = source + static_cast<ptrdiff_t>(y * height / target->fHeight) * rowBytes;
    uint8_t* out = target->fPixels.get() + static_cast<size_t>(y) * target->fRowBytes;
    for (int32_t x = 0; x < target->fWidth; ++x) std::memcpy(out + 4 * x, in + 4 * (x * width / target->fWidth), 4);
  }
  return 0;
}

int32_t PlaybackHost::DrawOverlay(int32_t playbackID, PPixHand frame, int64_t time, const FrameRect* crop,
                                  int32_t monitorWidth, int32_t monitorHeight) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  if (!crop) return -1;
  Record(kOverlaySuiteName + std::string(" 1"), kOverlayDraw, playbackID,
         {time, crop->fLeft, crop->fTop, crop->fRight, crop->fBottom, monitorWidth, monitorHeight});
  Frame* target = FindFrame(frame, "overlay draw");
  if (!target) return -1;
  // The overlay: a white square of 10 pixels in the frame's first rows.
  for (int32_t y = 0; y < std::min(10, target->fHeight); ++y)
    std::memset(target->fPixels.get() + static_cast<size_t>(y) * target->fRowBytes, 0xFF,
                4 * static_cast<size_t>(std::min(10, target->fWidth)));
  return 0;
}

int32_t PlaybackHost::Copy(PPixHand source, PPixHand* copy) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  Frame* frame = FindFrame(source, "copy");
  if (!frame || !copy) return -1;
  PPixHand made = NewFrame(frame->fWidth, frame->fHeight, frame->fPixelFormat, frame->fAspectNumerator,
                           frame->fAspectDenominator);
  std::memcpy(Pixels(made), frame->fPixels.get(),
              static_cast<size_t>(frame->fRowBytes) * static_cast<size_t>(frame->fHeight));
  *copy = made;
  return 0;
}

int32_t PlaybackHost::GetSize(PPixHand handle, int64_t* bytes) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  Frame* frame = FindFrame(handle, "size");
  if (!frame || !bytes) return -1;
  *bytes = static_cast<int64_t>(frame->fRowBytes) * frame->fHeight;
  return 0;
}

// ---- the sequence ----

void PlaybackHost::SetTimeline(int32_t timelineID, std::vector<Segment> segments) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  fTimelines[timelineID] = std::move(segments);
}

PlaybackHost::NodePtr PlaybackHost::MakeNode(std::string type, std::map<std::string, std::string> properties,
                                             std::vector<NodePtr> inputs) {
  auto node = std::make_shared<Node>();
  node->fType = std::move(type);
  node->fProperties = std::move(properties);
  for (auto& input : inputs) node->fInputs.emplace_back(0, std::move(input));
  return node;
}

int PlaybackHost::SegmentNodesAcquired(int32_t timelineID) const {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  auto found = fNodesAcquired.find(timelineID);
  return found == fNodesAcquired.end() ? 0 : found->second;
}

int PlaybackHost::TimelineWalks(int32_t timelineID) const {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  auto found = fWalks.find(timelineID);
  return found == fWalks.end() ? 0 : found->second;
}

void PlaybackHost::CheckWalkReleased(const std::string& when) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  if (!fTexts.empty()) AddFault(std::to_string(fTexts.size()) + " text(s) not disposed at " + when);
  if (!fNodes.empty()) AddFault(std::to_string(fNodes.size()) + " node(s) not released at " + when);
  if (!fSegmentLists.empty())
    AddFault(std::to_string(fSegmentLists.size()) + " segments ID(s) not released at " + when);
}

int32_t PlaybackHost::AcquireSegments(int32_t timelineID, int32_t* segmentsID) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  if (!segmentsID || !fTimelines.count(timelineID)) return -1;
  const int32_t id = fNextID++;
  fSegmentLists[id] = timelineID;
  ++fWalks[timelineID];
  *segmentsID = id;
  return 0;
}

int32_t PlaybackHost::ReleaseSegments(int32_t segmentsID) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  if (!fSegmentLists.erase(segmentsID)) {
    AddFault("release of segments ID " + std::to_string(segmentsID) + " the host did not hand out");
    return -1;
  }
  return 0;
}

int32_t PlaybackHost::SegmentCount(int32_t segmentsID, int32_t* count) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  auto found = fSegmentLists.find(segmentsID);
  if (found == fSegmentLists.end() || !count) return -1;
  *count = static_cast<int32_t>(fTimelines[found->second].size());
  return 0;
}

int32_t PlaybackHost::SegmentInfo(int32_t segmentsID, int32_t index, int64_t* start, int64_t* end,
                                  int64_t* offset, char* hash) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  auto found = fSegmentLists.find(segmentsID);
  if (found == fSegmentLists.end()) return -1;
  const auto& segments = fTimelines[found->second];
  if (index < 0 || static_cast<size_t>(index) >= segments.size() || !start || !end || !offset || !hash) return -1;
  const Segment& segment = segments[static_cast<size_t>(index)];
  *start = segment.fStart;
  *end = segment.fEnd;
  *offset = segment.fOffset;
  std::memset(hash, 0, kSegmentHashBytes);
  std::strncpy(hash, segment.fHash.c_str(), kSegmentHashBytes - 1);
  return 0;
}

int32_t PlaybackHost::AcquireNode(int32_t segmentsID, const char* hash, int32_t* nodeID) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  auto found = fSegmentLists.find(segmentsID);
  if (found == fSegmentLists.end() || !hash || !nodeID) return -1;
  for (const Segment& segment : fTimelines[found->second]) {
    if (segment.fHash != hash || !segment.fNode) continue;
    const int32_t id = fNextID++;
    fNodes[id] = segment.fNode.get();
    ++fNodesAcquired[found->second];
    *nodeID = id;
    return 0;
  }
  return -1;
}

int32_t PlaybackHost::ReleaseNode(int32_t nodeID) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  if (!fNodes.erase(nodeID)) {
    AddFault("release of node " + std::to_string(nodeID) + " the host did not hand out");
    return -1;
  }
  return 0;
}

const PlaybackHost::Node* PlaybackHost::FindNode(int32_t nodeID, const char* function) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  auto found = fNodes.find(nodeID);
  if (found == fNodes.end()) {
    AddFault(std::string(function) + " of node " + std::to_string(nodeID) + " not held");
    return nullptr;
  }
  return found->second;
}

int32_t PlaybackHost::NodeInfo(int32_t nodeID, char* typeName) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  const Node* node = FindNode(nodeID, "information");
  if (!node || !typeName) return -1;
  std::memset(typeName, 0, kNodeTypeNameBytes);
  std::strncpy(typeName, node->fType.c_str(), kNodeTypeNameBytes - 1);
  return 0;
}

int32_t PlaybackHost::NodeInputCount(int32_t nodeID, int32_t* count) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  const Node* node = FindNode(nodeID, "input count");
  if (!node || !count) return -1;
  *count = static_cast<int32_t>(node->fInputs.size());
  return 0;
}

int32_t PlaybackHost::AcquireInputNode(int32_t nodeID, int32_t index, int64_t* offset, int32_t* inputID) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  const Node* node = FindNode(nodeID, "input");
  if (!node || !offset || !inputID || index < 0 || static_cast<size_t>(index) >= node->fInputs.size()) return -1;
  const auto& [inputOffset, input] = node->fInputs[static_cast<size_t>(index)];
  const int32_t id = fNextID++;
  fNodes[id] = input.get();
  *offset = inputOffset;
  *inputID = id;
  return 0;
}

int32_t PlaybackHost::NodeOperatorCount(int32_t nodeID, int32_t* count) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  const Node* node = FindNode(nodeID, "operator count");
  if (!node || !count) return -1;
  *count = node->fOperatorCount;
  return 0;
}

int32_t PlaybackHost::NodeProperty(int32_t nodeID, const char* name, char** value) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  const Node* node = FindNode(nodeID, "property");
  if (!node || !name || !value) return -1;
  auto found = node->fProperties.find(name);
  if (found == node->fProperties.end()) return -1;
  char* text = new char[found->second.size() + 1];
  std::memcpy(text, found->second.c_str(), found->second.size() + 1);
  fTexts.insert(text);
  *value = text;
  return 0;
}

void PlaybackHost::DisposeText(char* text) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  if (!fTexts.erase(text)) {
    AddFault("dispose of a text the host did not hand out");
    return;
  }
  delete[] text;
}

}  // namespace premiere_host
