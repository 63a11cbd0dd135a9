// The capture graph the AVI writer records through: the graph and the
// capture graph builder (created through COM), a source filter of the
// system's own for the video and one for the audio, each with one live
// capture pin, rendered into the AVI multiplexer and file writer that the
// builder adds for the output file. The writer pushes frames and
// interleaved audio into the pins; the graph's streaming thread writes the
// file, and stopping the graph closes it.
#pragma once

#include <cstdint>

#include "platform/dshow/baseclasses.h"
#include "plugins/clipwriters/AutoCom.h"
#include "plugins/clipwriters/CapturePins.h"
#include "video/lib/VideoFormat.h"

namespace Orvanta {

class DShowCapture {
 public:
  class CaptureFilter;

  DShowCapture();
  ~DShowCapture();
  DShowCapture(const DShowCapture&) = delete;
  DShowCapture& operator=(const DShowCapture&) = delete;

  // Builds the graph and starts recording into `path`; false when the
  // graph could not be built (what was made stays for ReleaseAll).
  bool Build(const WCHAR* path, double frameRate, bool captureVideo, const VideoFormat& format, bool captureAudio,
             uint32_t sampleRate, uint32_t channelCount, uint32_t bitsPerSample);
  void StartRecording(const WCHAR* path);
  // Waits until every delivered sample has reached the multiplexer, then
  // stops the streams and the graph, which closes the file.
  void StopRecording();
  // Stops, then releases every object, leaving every holder empty.
  void ReleaseAll();

  // The pushes into the pins, while recording; false when the data was
  // lost.
  bool WriteVideo(const void* data, uint32_t bytes);
  bool WriteAudio(const void* data, uint32_t bytes);

  bool IsRecording() const { return fRecording; }
  // True once the graph has reported an aborted stream (a write of the
  // file failed).
  bool HasFailed();
  VideoCapturePin* GetVideoPin() const;
  AudioCapturePin* GetAudioPin() const;

 private:
  AutoCom<IGraphBuilder> fGraph;
  AutoCom<ICaptureGraphBuilder2> fBuilder;
  AutoCom<CaptureFilter> fVideoFilter;
  AutoCom<CaptureFilter> fAudioFilter;
  AutoCom<IFileSinkFilter> fFileSink;
  bool fRecording = false;
  bool fFailed = false;
  bool fComInitialized = false;
};

// A source filter: one pin, never registered, a live source that cannot
// cue while paused.
class DShowCapture::CaptureFilter final : public CBaseFilter, public IAMFilterMiscFlags {
 public:
  CaptureFilter(double frameRate, const VideoFormat& format, bool isVideo, uint32_t sampleRate,
                uint32_t channelCount, uint32_t bitsPerSample);
  ~CaptureFilter() override;
  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  HRESULT STDMETHODCALLTYPE GetState(DWORD milliseconds, FILTER_STATE* state) override;
  ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }
  const void* GetSetupData() override { return nullptr; }

  VideoCapturePin* GetVideoPin() const { return fVideoPin; }
  AudioCapturePin* GetAudioPin() const { return fAudioPin; }
  bool IsVideo() const { return fIsVideo; }

 private:
  CCritSec fLockObject;
  VideoCapturePin* fVideoPin = nullptr;
  AudioCapturePin* fAudioPin = nullptr;
  bool fIsVideo;
};

// The source filters' class identifiers: used inside the graph only.
inline constexpr CLSID CLSID_ZARNVideoCaptureFilter = {
    0xABF5027E, 0xC107, 0x4ADE, {0x9F, 0xFF, 0x7B, 0x9B, 0x67, 0x9D, 0xB9, 0x17}};
inline constexpr CLSID CLSID_ZARNAudioCaptureFilter = {
    0x9F89E1B0, 0x5449, 0x47A8, {0xAE, 0x3F, 0xD3, 0x7D, 0xD4, 0x0D, 0x3E, 0xF2}};

}  // namespace Orvanta
