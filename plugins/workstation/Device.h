// One video device offered to the sequencer: its formats, playback of the
// host's frames with their timecode, capture, and the input signal.
#pragma once

#include <memory>
#include <vector>

#include "plugins/workstation/Module.h"
#include "plugins/workstation/RJVideoPlugInInterfaces.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoIsocPtr.h"
#include "video/lib/VideoService.h"

namespace Orvanta {
class AutoVMBuffer;
}

namespace RJVideoPlugIn {

class Format;

class Device final : public IDeviceV3 {
 public:
  explicit Device(const VideoService& service);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetName(WCHAR* buffer, uint32_t bufferBytes) override;
  HRESULT STDMETHODCALLTYPE GetSoftwareID(uint32_t* id) override;
  HRESULT STDMETHODCALLTYPE GetFormat(int32_t index, IFormat** format) override;
  HRESULT STDMETHODCALLTYPE StartPlayback(IFormat* format, double frameRate) override;
  HRESULT STDMETHODCALLTYPE StopPlayback() override;
  HRESULT STDMETHODCALLTYPE GetVideoClientName(WCHAR* buffer, uint32_t bufferBytes) override;
  HRESULT STDMETHODCALLTYPE SubmitFrame(const void* data, uint32_t bytes, int32_t frameNumber, bool dropFrame,
                                        int64_t* time) override;
  HRESULT STDMETHODCALLTYPE SubmitBlackFrame(int32_t frameNumber, bool dropFrame, int64_t* time) override;
  HRESULT STDMETHODCALLTYPE GetFieldOrder(int32_t* order) override;
  HRESULT STDMETHODCALLTYPE UseInternalReference() override;
  HRESULT STDMETHODCALLTYPE SetLowLatency(int32_t on) override;
  HRESULT STDMETHODCALLTYPE StartCapture(IFormat* format, double frameRate) override;
  HRESULT STDMETHODCALLTYPE StopCapture() override;
  HRESULT STDMETHODCALLTYPE ReadCapturedFrame(void* buffer, uint32_t bytes, int64_t* time) override;
  HRESULT STDMETHODCALLTYPE GetInputFormat(int32_t* height, int32_t* scanType, double* frameRate) override;
  HRESULT STDMETHODCALLTYPE GetInputAudioRate(double* rate) override;

  int32_t GetLatencyOffset() const { return fLatencyOffset; }

 private:
  ~Device();

  // The configuration, made from the service on first need; false when it
  // cannot be made.
  bool EnsureConfig();
  HRESULT BuildFormats();
  // Steps 1 to 4 of a start: the format, the configuration, video enabled,
  // the engine acquired; the format of this server on success.
  HRESULT PrepareStart(IFormat* format, Format*& own);
  void FreeBlackFrame();

  RefCount fRefs;
  VideoService fService;
  VideoConfigPtr fConfig;
  VideoIsocPtr fIsoc;
  std::vector<Format*> fFormats;
  int32_t fLastFrame = -1;
  Format* fPlaying = nullptr;
  std::unique_ptr<Orvanta::AutoVMBuffer> fBlack;
  int32_t fLatencyOffset = 0;
};

}  // namespace RJVideoPlugIn
