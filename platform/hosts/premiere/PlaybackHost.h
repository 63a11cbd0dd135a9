// The video editor's side of a playback module: its frames (PPix) with the
// suites that create, read and dispose them, the scripted sequence that
// its video segment suite describes, and the other playback suites. It
// stands beside a PremiereHost and registers its suites there; any suite
// can be withheld. What a module does that the editor would not forgive
// (a frame disposed twice or left undisposed, a text or a node or a
// segments ID not given back) is a fault of the host.
#pragma once

#include <cstdint>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/hosts/premiere/PlaybackRecords.h"

struct IASIO;
struct ASIOBufferInfo;

namespace premiere_host {

class PremiereHost;

class PlaybackHost {
 public:
  // A node of the editor's render tree for one segment.
  struct Node {
    std::string fType;
    // The clip's count of function 12 (its effects): nonzero needs rendering.
    int32_t fOperatorCount = 0;
    std::map<std::string, std::string> fProperties;
    std::vector<std::pair<int64_t, std::shared_ptr<Node>>> fInputs;
  };
  using NodePtr = std::shared_ptr<Node>;
  struct Segment {
    int64_t fStart = 0;
    int64_t fEnd = 0;
    int64_t fOffset = 0;
    std::string fHash;
    NodePtr fNode;
  };

  // Registers every playback suite except the withheld ones, named
  // "name version" ("Premiere PPix Suite 1").
  explicit PlaybackHost(PremiereHost& host, std::set<std::string> withheld = {});
  ~PlaybackHost();
  PlaybackHost(const PlaybackHost&) = delete;
  PlaybackHost& operator=(const PlaybackHost&) = delete;

  PremiereHost& GetHost() { return fHost; }
  static PlaybackHost* Current();

  // ---- frames ----
  PPixHand NewFrame(int32_t width, int32_t height, uint32_t pixelFormat, uint32_t aspectNumerator = 1,
                    uint32_t aspectDenominator = 1);
  bool IsLive(PPixHand frame) const;
  size_t LiveFrames() const;
  int32_t Disposals(PPixHand frame) const;
  // A fault for each frame not yet disposed, naming `when`.
  void CheckFramesDisposed(const std::string& when);
  // The frame's pixels and row bytes (null for a frame the host does not know).
  uint8_t* Pixels(PPixHand frame, int32_t* rowBytes = nullptr);

  // ---- the sequence ----
  void SetTimeline(int32_t timelineID, std::vector<Segment> segments);
  static NodePtr MakeNode(std::string type, std::map<std::string, std::string> properties = {},
                          std::vector<NodePtr> inputs = {});
  // Node acquisitions of segments of a timeline so far.
  int SegmentNodesAcquired(int32_t timelineID) const;
  int TimelineWalks(int32_t timelineID) const;
  size_t OpenTexts() const { return fTexts.size(); }
  size_t OpenNodes() const { return fNodes.size(); }
  size_t OpenSegmentLists() const { return fSegmentLists.size(); }
  // A fault for each text, node and segments ID still held.
  void CheckWalkReleased(const std::string& when);

  // ---- the recorded suites ----
  // The name under which the host callbacks record's calls are recorded.
  static constexpr const char* kCallbacksName = "Host Callbacks";
  struct SuiteCall {
    std::string fSuite;  // "name version"
    int fPosition;
    int32_t fPlaybackID;
    // The call's arguments where the host keeps them (times, keys, request IDs, modes).
    std::vector<int64_t> fArgs = {};
  };
  const std::vector<SuiteCall>& Calls() const { return fCalls; }
  // The calls of one suite ("name version") at a position.
  int CallsOf(const std::string& suite, int position) const;
  void ClearCalls() { fCalls.clear(); }
  // What the captioning suite answers for "has captions".
  void SetHasCaptions(bool has) { fHasCaptions = has; }
  // Whether the render suite's version 4 knows the cut list itself.
  void SetHostCutList(bool knows) { fHostCutList = knows; }
  bool HostCutList() const { return fHostCutList; }
  bool HasCaptions() const { return fHasCaptions; }
  void Record(std::string suite, int position, int32_t playbackID, std::vector<int64_t> args = {});
  // The recorded calls of a suite at a position, newest last.
  std::vector<SuiteCall> CallsAt(const std::string& suite, int position) const;

  // ---- captions ----
  // The captioning suite's packets by the time they are due, in time order.
  struct CaptionPacket {
    int64_t fTime;
    std::vector<uint8_t> fBytes;
  };
  static constexpr int64_t kLine21BufferBytes = 4;
  static constexpr int64_t kAncillaryBufferBytes = 256;
  void SetCaptionPackets(bool line21, std::vector<CaptionPacket> packets);
  int32_t CaptionData(bool line21, int32_t playbackID, int64_t* time, char* buffer, int64_t* dataSize);

  // ---- rendering ----
  // How the host answers an asynchronous request: with the frame at hand,
  // later (on DeliverPendingRenders), or never.
  enum class RenderAnswer { kAtOnce, kLater, kNever };
  void SetRenderAnswer(RenderAnswer answer) { fRenderAnswer = answer; }
  // Asynchronous requests for these times are never answered, whatever
  // the render answer: pictures the editor is always too late with.
  void SetUnrenderedTimes(std::vector<int64_t> times);
  // The pixel format rendered when the module's list offers it ('bgra' when not).
  void SetRenderFormat(uint32_t pixelFormat) { fRenderFormat = pixelFormat; }
  // Answers every pending request through the registered completion callback,
  // on a render thread of the host's, which has ended when this returns.
  void DeliverPendingRenders();
  // Cancelled requests stay pending and are still answered: a completion
  // that crossed the module's cancel.
  void SetAnswerCancelled(bool answer) { fAnswerCancelled = answer; }
  // Requests still pending when the module clears its completion callback
  // are answered all the same, through the callback it had registered: the
  // editor's renders already under way when the module let go.
  void SetAnswerAfterUnregister(bool answer) { fAnswerAfterUnregister = answer; }
  size_t PendingRenders() const { return fPending.size(); }
  RenderCompletionFunction CompletionCallback() const { return fCompletion; }
  // The time a frame rendered by the host shows, -1 for any other frame;
  // its pixels carry the time too, as (time / 1000) % 251 in each of B, G, R.
  int64_t RenderedTime(PPixHand frame) const;
  static uint8_t PatternOf(int64_t time) { return static_cast<uint8_t>((time / 1000) % 251); }
  // The sequence's pictures from elsewhere (a clip): the source fills a
  // rendered frame's pixels, four bytes B G R A a pixel, for the time it
  // shows, in place of the pattern. None: the pattern again.
  using PictureSource =
      std::function<void(int64_t time, uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height)>;
  void SetPictureSource(PictureSource source);
  int32_t RenderMode() const { return fRenderMode; }
  // The audio suite: its answers to prepare and position.
  void SetAudioPrepareResult(int32_t result) { fAudioPrepareResult = result; }
  void SetAudioPosition(int64_t position) { fAudioPosition = position; }

  // ---- the sequence's pictures and sound ----
  // Pictures rendered at these times are white (kFlashLevel in B, G and
  // R), and the sequence's sound clicks at each: kClickSamples samples of
  // kClickLevel from the time on, silence elsewhere.
  static constexpr uint8_t kFlashLevel = 255;
  static constexpr int kClickSamples = 32;
  static constexpr int32_t kClickLevel = 0x40000000;
  void SetFlashes(std::vector<int64_t> times);
  // The sound's sample at a sequence time, at a sample rate.
  int32_t SoundAt(int64_t time, double rate) const;

  // ---- the editor's audio device ----
  // The audio suite plays the sequence's sound through this driver
  // (initialised, owned by the caller, null for none), as the editor's
  // audio device: prepare makes its buffers (its preferred size, its first
  // two outputs), start starts it at the range's start and speed, each of
  // its periods fills the outputs with the sound from where it got to, the
  // position is the samples played as host time (negative until the first
  // period after the start), scrub plays the range given, speed changes
  // the rate at which the sound moves on, stop stops it. With a driver the
  // scripted position is not used. A driver taken away (or the host going)
  // is stopped and its buffers disposed, so it must outlive the host or be
  // taken away first.
  void SetAudioDevice(IASIO* driver);
  IASIO* AudioDevice() const { return fDriver; }
  int32_t AudioBufferFrames() const { return fAudioBufferFrames; }
  double AudioSampleRate() const { return fAudioRate; }
  // Periods the driver gave the host since the last start.
  int64_t AudioPeriods() const;
  // The driver's period: the outputs' half `index` is filled and handed on.
  void AudioPeriod(int32_t index);
  int32_t AudioScrub(int32_t playbackID, const AudioRangeRecord* range);
  int32_t AudioStop(int32_t playbackID);

  // `suite`: "name version" of the render suite called.
  int32_t RenderNow(const char* suite, int32_t playbackID, int64_t time, const uint32_t* formats,
                    int32_t formatCount, const FrameRect* bounds, PPixHand* frame);
  int32_t RequestRender(const char* suite, int32_t playbackID, int64_t time, int64_t key, const uint32_t* formats,
                        int32_t formatCount, const FrameRect* bounds, int32_t* requestID, PPixHand* frameAtHand);
  int32_t SetCompletion(const char* suite, int32_t playbackID, RenderCompletionFunction callback);
  int32_t CancelAll(const char* suite, int32_t playbackID);
  int32_t CancelOne(const char* suite, int32_t playbackID, int32_t requestID);
  int32_t SetRenderMode(const char* suite, int32_t playbackID, int32_t mode);
  int32_t RenderScope(const FrameRect* source, const char* pixels, uint32_t pixelFormat, const void* displayRecord);
  // The display type of each scope rendered so far, and the rendered
  // time of its frame (-1 for a frame the host did not render).
  const std::vector<std::pair<int32_t, int64_t>>& Scopes() const { return fScopes; }
  int32_t AudioPrepare(int32_t playbackID, int32_t scrubbing);
  int32_t AudioStart(int32_t playbackID, const AudioRangeRecord* range, float speed);
  int32_t AudioSpeed(int32_t playbackID, float speed);
  // The last start call's range and speed, and the last speed call's value.
  const AudioRangeRecord& AudioStartRange() const { return fAudioRange; }
  float AudioStartSpeed() const { return fAudioStartSpeed; }
  float AudioSpeedValue() const { return fAudioSpeed; }
  int32_t AudioPosition(int32_t playbackID, int64_t* position);

  // ---- what the host's functions do ----
  int32_t Dispose(PPixHand frame);
  int32_t GetPixels(PPixHand frame, int32_t access, char** pixels);
  int32_t GetBounds(PPixHand frame, FrameRect* bounds);
  int32_t GetRowBytes(PPixHand frame, int32_t* rowBytes);
  int32_t GetPixelAspectRatio(PPixHand frame, uint32_t* numerator, uint32_t* denominator);
  int32_t GetPixelFormat(PPixHand frame, uint32_t* pixelFormat);
  int32_t Create(PPixHand* frame, uint32_t pixelFormat, const FrameRect* bounds);
  int32_t Copy(PPixHand source, PPixHand* copy);
  // What the device-control suite answers at a position (0 and 1 before an
  // export, 2 start, 3 stop); 0 unless set.
  void SetDeviceControlResult(int position, int32_t result) {
    if (position >= 0 && position < 4) fDeviceControlResults[position] = result;
  }
  int32_t DeviceControlResult(int position) const {
    return position >= 0 && position < 4 ? fDeviceControlResults[position].load() : -1;
  }
  // The overlay suite: whether the editor has an overlay (made by the
  // module's create call, or set here).
  bool OverlayPresent() const { return fOverlayPresent; }
  void SetOverlayPresent(bool present) { fOverlayPresent = present; }
  int32_t DrawOverlay(int32_t playbackID, PPixHand frame, int64_t time, const FrameRect* crop, int32_t monitorWidth,
                      int32_t monitorHeight);
  int32_t Scale(const char* source, int32_t width, int32_t height, int32_t rowBytes, PPixHand destination,
                int32_t quality);
  int32_t GetSize(PPixHand frame, int64_t* bytes);

  int32_t AcquireSegments(int32_t timelineID, int32_t* segmentsID);
  int32_t ReleaseSegments(int32_t segmentsID);
  int32_t SegmentCount(int32_t segmentsID, int32_t* count);
  int32_t SegmentInfo(int32_t segmentsID, int32_t index, int64_t* start, int64_t* end, int64_t* offset,
                      char* hash);
  int32_t AcquireNode(int32_t segmentsID, const char* hash, int32_t* nodeID);
  int32_t ReleaseNode(int32_t nodeID);
  int32_t NodeInfo(int32_t nodeID, char* typeName);
  int32_t NodeInputCount(int32_t nodeID, int32_t* count);
  int32_t AcquireInputNode(int32_t nodeID, int32_t index, int64_t* offset, int32_t* inputID);
  int32_t NodeOperatorCount(int32_t nodeID, int32_t* count);
  int32_t NodeProperty(int32_t nodeID, const char* name, char** value);
  void DisposeText(char* text);

  void AddFault(std::string text);

 private:
  struct Frame {
    int32_t fWidth = 0;
    int32_t fHeight = 0;
    uint32_t fPixelFormat = 0;
    uint32_t fAspectNumerator = 1;
    uint32_t fAspectDenominator = 1;
    int32_t fRowBytes = 0;
    int32_t fDisposals = 0;
    std::unique_ptr<uint8_t[]> fPixels;
  };
  Frame* FindFrame(PPixHand frame, const char* function);
  const Node* FindNode(int32_t nodeID, const char* function);
  void Register(const char* name, int32_t version, const void* table);

  PremiereHost& fHost;
  // The module calls the host from its I/O thread, the editor's render
  // thread and the host's threads at once.
  mutable std::recursive_mutex fLock;
  PlaybackCallbacks fCallbacks{};
  std::set<std::string> fWithheld;
  std::vector<std::pair<std::string, int32_t>> fRegistered;
  // Frames stay known after their disposal, so a second one is told apart
  // from a frame the host never made.
  std::map<const void*, std::unique_ptr<Frame>> fFrames;
  std::map<int32_t, std::vector<Segment>> fTimelines;
  std::map<int32_t, int32_t> fSegmentLists;  // segments ID -> timeline ID
  std::map<int32_t, const Node*> fNodes;     // node ID -> node
  std::set<char*> fTexts;
  std::map<int32_t, int> fNodesAcquired;
  std::map<int32_t, int> fWalks;
  int32_t fNextID = 100;
  std::vector<SuiteCall> fCalls;
  bool fHasCaptions = false;
  std::atomic<bool> fOverlayPresent{false};
  std::atomic<int32_t> fDeviceControlResults[4] = {};
  std::vector<CaptionPacket> fLine21;
  std::vector<CaptionPacket> fAncillary;
  bool fHostCutList = false;
  struct Pending {
    int64_t fTime;
    int64_t fKey;
    int32_t fRequestID;
    uint32_t fPixelFormat;
    FrameRect fBounds;
    bool fCancelled;
  };
  PPixHand MakeRendered(int64_t time, uint32_t pixelFormat, const FrameRect& bounds);
  uint32_t ChooseFormat(const uint32_t* formats, int32_t formatCount) const;
  RenderAnswer fRenderAnswer = RenderAnswer::kLater;
  uint32_t fRenderFormat = 0x61726762;  // 'bgra' in memory order
  bool fAnswerCancelled = false;
  bool fAnswerAfterUnregister = false;
  RenderCompletionFunction fLastCompletion = nullptr;
  std::vector<Pending> fPending;
  std::map<const void*, int64_t> fRenderedTimes;
  RenderCompletionFunction fCompletion = nullptr;
  int32_t fNextRequestID = 1;
  int32_t fRenderMode = -1;
  int32_t fAudioPrepareResult = 0;
  int64_t fAudioPosition = 0;
  AudioRangeRecord fAudioRange{};
  std::vector<std::pair<int32_t, int64_t>> fScopes;
  float fAudioStartSpeed = 0;
  float fAudioSpeed = 0;
  std::vector<int64_t> fFlashes;
  PictureSource fPictureSource;
  std::vector<int64_t> fUnrendered;
  // The audio device. Its periods come on its own thread holding its own
  // lock, so its state has a lock of its own, and the driver is never
  // called while that lock is held.
  IASIO* fDriver = nullptr;
  mutable std::mutex fAudioLock;
  std::vector<ASIOBufferInfo> fAudioBuffers;
  int32_t fAudioBufferFrames = 0;
  double fAudioRate = 0;
  bool fAudioRunning = false;
  int64_t fAudioPeriods = 0;
  // Where the sound got to (host time) and the time it stops at (its out
  // point, looping back to its in point when it loops).
  double fSoundTime = 0;
  AudioRangeRecord fSoundRange{};
  double fSoundSpeed = 1.0;
};

}  // namespace premiere_host
