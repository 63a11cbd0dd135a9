// One open instance of the capture module: bound to a device of its family
// through the library's arbitration, it runs the live input while the
// host's capture window is open and records a clip when the host asks,
// moving the frames on an IO thread (and, for DV-family formats, a
// compression thread) into the clip writer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/app/Mutex.h"
#include "platform/win32/types.h"
#include "framework/core/UString.h"
#include "framework/ui/DrawingContext.h"
#include "platform/hosts/premiere/RecorderRecords.h"
#include "plugins/premiere/CaptureSettings.h"
#include "video/lib/AudioClass.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/VideoFormat.h"

struct GpBitmap;

namespace Orvanta {
struct GdiPlusGraphics;
class AutoVMBuffer;
class Compressor;
class Renderer;
class VideoFileWriter;
}  // namespace Orvanta

namespace zarn {

class Recorder : public PreferredDevice::Client, public Orvanta::DrawingContext, public AudioClass::LevelMeterSink {
 public:
  class IOThread;
  class CompressThread;
  struct FramePair {
    uint8_t* source = nullptr;
    uint8_t* destination = nullptr;
    uint32_t stamp = 0;
  };

  Recorder(uint64_t softwareIDMask, int32_t presetIndex);
  ~Recorder() override;

  int32_t Open(const premiere_host::StandardParms* stdParms, const premiere_host::RecordOpenRecord* openRecord);
  int32_t Close();
  void SetActive(bool flag);
  void Activate(bool on);
  void ApplySettings();
  int32_t PrepRecord8(const premiere_host::RecordCaptureParams* params);
  int32_t StartRecord(premiere_host::RecordFileInfo* fileInfo);
  int32_t ServiceRecord();
  int32_t StopRecord();
  int32_t CloseRecord();
  int32_t Idle(premiere_host::RecordStatusRecord* status);

  // ---- the preview ----
  // Places the preview (the open record's first 28 bytes).
  void SetPreviewRect(const premiere_host::RecordOpenRecord* record);
  void DrawPreview();
  UString GetPreviewStatus();
  GpBitmap* GetPreviewBitmap() const { return fPreviewBitmap; }

  bool IsDropFrame();
  void ClearActivationPending() { fActivationPending = false; }
  zarn_premiere::CaptureSettings& GetSettings() { return fSettings; }
  const VideoFormat& GetFormat() const { return fFormat; }
  const VideoFormat& GetHardwareFormat() const { return fHardwareFormat; }
  double GetFrameRate() const { return fFrameRate; }
  const UString& GetDescription() const { return fDescription; }
  const char* GetStatusText() const { return fStatusText; }
  bool IsActive() const { return fActive; }
  bool IsActivationPending() const { return fActivationPending; }
  long GetFramesWritten() const { return fFramesWritten.load(); }
  HMODULE GetModule() const { return fModule; }
  void SetModule(HMODULE module) { fModule = module; }

  // ---- the IO thread's steps ----
  bool PullFrame();
  bool CollectCompressed();
  bool GetDestination(uint8_t*& buffer, unsigned long& bytes);
  void WriteFrame(const uint8_t* data, uint32_t stamp);
  bool IsAtOrAfterMatch(uint32_t stamp, uint32_t matchStamp);
  void StopCompression();
  void Compress(FramePair& pair);

  // The host's level meters.
  void Report(uint32_t activeInputs, const float level[6], const float peak[6]) override;

  static constexpr size_t kMaxPoolBuffers = 16;

 private:
  friend class RecorderTestAccess;
  void ReportFormat();
  void DeletePreviewBitmap();
  void DrawStatusText(float width, float height);
  void SetAudioRate(AudioClass& audio);
  UString AudioText() const;
  int AudioInputCount() const;

  std::unique_ptr<IOThread> fIOThread;
  premiere_host::RecordCaptureParams fCaptureParams{};
  zarn_premiere::CaptureSettings fSettings;
  std::unique_ptr<Orvanta::Renderer> fRenderer;
  Orvanta::Mutex fStateLock;
  Orvanta::Mutex fPreviewLock;
  uint8_t* fPreviewFrame = nullptr;
  std::unique_ptr<Orvanta::GdiPlusGraphics> fPreviewGraphics;
  GpBitmap* fPreviewBitmap = nullptr;
  std::unique_ptr<Orvanta::AutoVMBuffer> fFrameBuffer;
  std::unique_ptr<Orvanta::VideoFileWriter> fWriter;
  HMODULE fModule = nullptr;
  VideoFormat fFormat;
  VideoFormat fHardwareFormat;
  double fFrameRate = 29.97;
  bool fDropFrame = false;
  double fCaptureLatency = 0;
  int32_t fHostVersion = 0;
  premiere_host::RecordOpenRecord fOpenRecord{};
  uint32_t fMatchStamp = 0;
  bool fHaveTimecode = false;
  std::atomic<long> fFramesWritten{0};
  uint32_t fFrameCounter = 0;
  std::atomic<long> fPreviewDirty{1};
  int32_t fAspectNum = 10;
  int32_t fAspectDen = 11;
  UString fDescription;
  char fStatusText[128] = {};
  bool fActive = false;
  bool fActivationPending = false;
  bool fStarted = false;
  bool fArmed = false;
  bool fRecordVideo = false;
  bool fRecordAudio = false;
  std::atomic<bool> fFrameFault{false};
  std::unique_ptr<CompressThread> fCompressThread;
  std::unique_ptr<Orvanta::Compressor> fCompressor;
  FramePair fCurrentPair;
  Orvanta::Mutex fPoolLock;
  std::vector<std::unique_ptr<Orvanta::AutoVMBuffer>> fBufferPool;
  std::vector<FramePair> fFreePairs;
};

}  // namespace zarn
