// The video editor's playback suites as the playback module sees them:
// the names and versions it acquires them by, and the typed form of each
// function at its position. Every function answers 0 on success and a
// negative value on failure.
#pragma once

#include <cstdint>

#include "platform/hosts/premiere/PremiereHostRecords.h"

namespace premiere_host {

// A frame of the editor's, opaque to the module.
using PPixHand = void*;

#pragma pack(push, 1)
// A frame's bounds, the editor's way: right and bottom lie outside.
struct FrameRect {
  int32_t fLeft;
  int32_t fTop;
  int32_t fRight;
  int32_t fBottom;
};
#pragma pack(pop)
static_assert(sizeof(FrameRect) == 16);

inline constexpr const char* kRenderSuiteName = "PremierePlaymodRenderSuite";
inline constexpr const char* kAudioSuiteName = "Premiere Playmod Audio Suite";
inline constexpr const char* kDeviceControlSuiteName = "Premiere Playmod Device Control Suite";
inline constexpr const char* kPPixCreatorSuiteName = "Premiere PPix Creator Suite";
inline constexpr const char* kPPixSuiteName = "Premiere PPix Suite";
inline constexpr const char* kPPix2SuiteName = "Premiere PPix 2 Suite";
inline constexpr const char* kScopeRenderSuiteName = "Premiere Scope Render Suite";
inline constexpr const char* kImageProcessingSuiteName = "Premiere Image Processing Suite";
inline constexpr const char* kOverlaySuiteName = "MediaCore Playmod Overlay Suite";
inline constexpr const char* kCaptioningSuiteName = "Captioning Suite";
inline constexpr const char* kLegacySuiteName = "Premiere Legacy Suite";
inline constexpr const char* kSegmentSuiteName = "MediaCore Video Segment Suite";
inline constexpr const char* kMemoryManagerSuiteName = "Premiere Memory Manager Suite";

// ---- PPix suite 1 ----
inline constexpr int kPPixDispose = 0;
inline constexpr int kPPixGetPixels = 1;
inline constexpr int kPPixGetBounds = 2;
inline constexpr int kPPixGetRowBytes = 3;
inline constexpr int kPPixGetPixelAspectRatio = 4;
inline constexpr int kPPixGetPixelFormat = 5;
inline constexpr int kPPixFunctionCount = 6;
inline constexpr int32_t kPPixReadAccess = 0;
inline constexpr int32_t kPPixWriteAccess = 2;
// 'badf': the frame has no pixel format the editor can name.
inline constexpr uint32_t kBadPixelFormat = 0x66646162;
using PPixDisposeFunction = int32_t (*)(PPixHand frame);
using PPixGetPixelsFunction = int32_t (*)(PPixHand frame, int32_t access, char** pixels);
using PPixGetBoundsFunction = int32_t (*)(PPixHand frame, FrameRect* bounds);
using PPixGetRowBytesFunction = int32_t (*)(PPixHand frame, int32_t* rowBytes);
using PPixGetPixelAspectRatioFunction = int32_t (*)(PPixHand frame, uint32_t* numerator, uint32_t* denominator);
using PPixGetPixelFormatFunction = int32_t (*)(PPixHand frame, uint32_t* pixelFormat);

// ---- PPix Creator suite 1 ----
inline constexpr int kPPixCreatorCreate = 0;
inline constexpr int kPPixCreatorCopy = 1;
inline constexpr int kPPixCreatorFunctionCount = 2;
using PPixCreateFunction = int32_t (*)(PPixHand* frame, int32_t access, uint32_t pixelFormat,
                                       const FrameRect* bounds);
using PPixCopyFunction = int32_t (*)(PPixHand source, PPixHand* copy);

// ---- PPix 2 suite 1 ----
inline constexpr int kPPix2GetSize = 0;
inline constexpr int kPPix2FunctionCount = 1;
using PPix2GetSizeFunction = int32_t (*)(PPixHand frame, int64_t* bytes);

// ---- Legacy suite 1 ----
inline constexpr int kLegacyTicksPerFrame = 0;
inline constexpr int kLegacyFunctionCount = 1;
using LegacyTicksPerFrameFunction = int32_t (*)(uint32_t rateNumerator, int32_t rateDenominator,
                                                int64_t* ticksPerFrame);

// ---- Memory Manager suite 2 ----
inline constexpr int kMemoryManagerDisposeText = 7;
inline constexpr int kMemoryManagerFunctionCount = 8;
using DisposeTextFunction = void (*)(char* text);

// ---- Video Segment suite 2 ----
inline constexpr int kSegmentAcquireTimeline = 1;
inline constexpr int kSegmentAcquireNestedTimeline = 2;
inline constexpr int kSegmentReleaseSegments = 3;
inline constexpr int kSegmentCount = 5;
inline constexpr int kSegmentInfo = 6;
inline constexpr int kSegmentAcquireNode = 7;
inline constexpr int kSegmentReleaseNode = 8;
inline constexpr int kSegmentNodeInfo = 9;
inline constexpr int kSegmentNodeInputCount = 10;
inline constexpr int kSegmentAcquireInputNode = 11;
inline constexpr int kSegmentNodeOperatorCount = 12;
inline constexpr int kSegmentNodeProperty = 15;
inline constexpr int kSegmentFunctionCount = 16;
// A segment's hash as text, with its terminating zero.
inline constexpr int kSegmentHashBytes = 37;
inline constexpr int kNodeTypeNameBytes = 256;
using AcquireSegmentsFunction = int32_t (*)(int32_t timelineID, int32_t* segmentsID);
using ReleaseSegmentsFunction = int32_t (*)(int32_t segmentsID);
using SegmentCountFunction = int32_t (*)(int32_t segmentsID, int32_t* count);
using SegmentInfoFunction = int32_t (*)(int32_t segmentsID, int32_t index, int64_t* start, int64_t* end,
                                        int64_t* offset, char* hash);
using AcquireNodeFunction = int32_t (*)(int32_t segmentsID, const char* hash, int32_t* nodeID);
using ReleaseNodeFunction = int32_t (*)(int32_t nodeID);
using NodeInfoFunction = int32_t (*)(int32_t nodeID, char* typeName, int32_t* flags, int64_t* hashValue);
using NodeInputCountFunction = int32_t (*)(int32_t nodeID, int32_t* count);
using AcquireInputNodeFunction = int32_t (*)(int32_t nodeID, int32_t index, int64_t* offset, int32_t* inputID);
using NodeOperatorCountFunction = int32_t (*)(int32_t nodeID, int32_t* count);
// The property's value as a text of the editor's, disposed through the
// memory manager; nonzero when the node has no such property.
using NodePropertyFunction = int32_t (*)(int32_t nodeID, const char* name, char** value);

// ---- suites whose calls the host records with their playback ID ----
// Every function of these takes the playback ID first; the host answers 0
// unless a position says otherwise.
inline constexpr int kRenderSyncRender = 0;
inline constexpr int kRenderAsyncRequest = 1;
inline constexpr int kRenderSetCompletionCallback = 2;
inline constexpr int kRenderCancelAll = 3;
inline constexpr int kRenderCancelOne = 4;
inline constexpr int kRenderClose = 8;
inline constexpr int kRenderMode = 11;
// Version 4 only: the cut list as the host knows it (playback ID, the
// playback module's query record); nonzero when the host has none.
inline constexpr int kRenderCutListQuery = 14;
inline constexpr int kRender3FunctionCount = 14;
inline constexpr int kRender4FunctionCount = 15;
inline constexpr int kAudioPrepare = 0;
inline constexpr int kAudioStart = 2;
inline constexpr int kAudioPosition = 5;
inline constexpr int kAudioScrub = 6;
inline constexpr int kAudioSpeed = 7;
inline constexpr int kAudioStop = 8;
inline constexpr int kAudioFunctionCount = 9;
inline constexpr int kDeviceControlFunctionCount = 4;
inline constexpr int kScopeRenderFunctionCount = 1;
inline constexpr int kImageProcessingFunctionCount = 5;
// Image Processing 4: a 'bgra' picture (its first pixel, width, height and
// row bytes) scaled onto the whole of a 'bgra' frame at a render quality.
inline constexpr int kImageProcessingScale = 4;
inline constexpr int kOverlayFunctionCount = 5;
// Overlay 0 draws the editor's overlay onto a 'bgra' monitor frame (the
// time shown, the crop in sequence pixels, the monitor size); 2 lets it
// make one for the sequence rectangle and the monitor size; 4 answers
// whether there is one.
inline constexpr int kOverlayDraw = 0;
inline constexpr int kOverlayCreate = 2;
inline constexpr int kOverlayQuery = 4;
// Captioning 0: whether the timeline has captions (playback ID, timeline
// ID, out flag).
inline constexpr int kCaptioningHasCaptions = 0;
inline constexpr int kCaptioningFunctionCount = 6;
using RecordedFunction = int32_t (*)(int32_t playbackID, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4);
// ---- the render suite's live positions ----
// The host's answer to an asynchronous request, called on the host's render
// thread (or at once, from the request): the module's key and the frame,
// which the module then owns and disposes.
using RenderCompletionFunction = void (*)(int64_t key, PPixHand frame);
// A frame rendered now in the first of the pixel formats the host can make.
using RenderSyncFunction = int32_t (*)(int32_t playbackID, int64_t time, const uint32_t* formats,
                                       int32_t formatCount, const FrameRect* bounds, uint32_t aspectNumerator,
                                       uint32_t aspectDenominator, int32_t quality, int32_t reserved,
                                       int32_t hardwareAllowed, PPixHand* frame);
// A request answered later through the completion callback; a frame the host
// has at hand comes back at once in `frameAtHand` (null otherwise).
using RenderAsyncFunction = int32_t (*)(int32_t playbackID, int64_t time, int64_t key, const uint32_t* formats,
                                        int32_t formatCount, const FrameRect* bounds, uint32_t aspectNumerator,
                                        uint32_t aspectDenominator, int32_t quality, int32_t reserved,
                                        int32_t hardwareAllowed, int32_t* requestID, PPixHand* frameAtHand);
// A null callback withdraws the one registered.
using RenderSetCompletionFunction = int32_t (*)(int32_t playbackID, RenderCompletionFunction callback);
using RenderCancelAllFunction = int32_t (*)(int32_t playbackID);
using RenderCancelOneFunction = int32_t (*)(int32_t playbackID, int32_t requestID);
using RenderModeFunction = int32_t (*)(int32_t playbackID, int32_t mode);
#pragma pack(push, 1)
// The range the audio suite's start call plays.
struct AudioRangeRecord {
  int64_t fIn;
  int64_t fOut;
  int64_t fStart;
  int32_t fLoop;
};
#pragma pack(pop)
static_assert(sizeof(AudioRangeRecord) == 28);
using AudioStartFunction = int32_t (*)(int32_t playbackID, const AudioRangeRecord* range, float speed, int32_t reserved);
using AudioSpeedFunction = int32_t (*)(int32_t playbackID, float speed);
// The Scope Render suite's render call: the frame's source rectangle, row
// bytes and pixels, the crop (four fractions), the pixel format, the
// editor's display record, the monitor window and its rectangle.
inline constexpr int kScopeRender = 0;
using ScopeRenderFunction = int32_t (*)(const FrameRect* source, int32_t rowBytes, const char* pixels,
                                        const float* crop, uint32_t pixelFormat, const void* displayRecord,
                                        void* window, const FrameRect* monitor);
// The audio suite's position: samples played, as host time.
using AudioPositionFunction = int32_t (*)(int32_t playbackID, int64_t* position);

// The host callbacks record of the playback module's standard parameters.
// Position 0: the frames dropped during this playback so far (playback ID,
// count), shown by the editor.
inline constexpr int kCallbackReportDroppedFrames = 0;
inline constexpr int kPlaybackCallbackCount = 4;
struct PlaybackCallbacks {
  HostFunction fFunctions[kPlaybackCallbackCount];
};
using ReportDroppedFramesFunction = void (*)(int32_t playbackID, int32_t dropped);

// Captioning 1 and 2: the line-21 packets' buffer size and data; 4 and 5
// the ancillary packets'. The data call takes the time of a frame and
// answers the first packet due at or after it, with the time it is due;
// kCaptioningNoData when none is left.
inline constexpr int kCaptioningLine21Size = 1;
inline constexpr int kCaptioningLine21Data = 2;
inline constexpr int kCaptioningAncillarySize = 4;
inline constexpr int kCaptioningAncillaryData = 5;
inline constexpr int32_t kCaptioningNoData = 0xC0000;
using CaptionSizeFunction = int32_t (*)(int32_t playbackID, int32_t timelineID, int64_t* size);
using CaptionDataFunction = int32_t (*)(int32_t playbackID, int32_t timelineID, int64_t* time, char* buffer,
                                        int64_t* dataSize);

using ImageScaleFunction = int32_t (*)(const char* source, int32_t width, int32_t height, int32_t rowBytes,
                                       PPixHand destination, int32_t quality);

using OverlayDrawFunction = int32_t (*)(int32_t playbackID, PPixHand frame, int64_t time, const FrameRect* crop,
                                        int32_t monitorWidth, int32_t monitorHeight, int32_t reserved);
using OverlayCreateFunction = int32_t (*)(int32_t playbackID, const FrameRect* sequence, int32_t monitorWidth,
                                          int32_t monitorHeight);
using OverlayQueryFunction = int32_t (*)(int32_t playbackID, int32_t* present);

using HasCaptionsFunction = int32_t (*)(int32_t playbackID, int32_t timelineID, int32_t* hasCaptions);
using RenderCutListQueryFunction = int32_t (*)(int32_t playbackID, void* queryRecord);

}  // namespace premiere_host
