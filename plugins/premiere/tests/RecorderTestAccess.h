// What the recorder's tests set and read inside an instance: its rate,
// formats and recording state, so that a case starts where the host's
// earlier selectors would have left it.
#pragma once

#include <memory>

#include "plugins/premiere/Recorder.h"
#include "plugins/premiere/RecorderThreads.h"

namespace zarn {

class RecorderTestAccess {
 public:
  static double& FrameRate(Recorder& r) { return r.fFrameRate; }
  static VideoFormat& Format(Recorder& r) { return r.fFormat; }
  static VideoFormat& HardwareFormat(Recorder& r) { return r.fHardwareFormat; }
  static std::atomic<long>& FramesWritten(Recorder& r) { return r.fFramesWritten; }
  static premiere_host::RecordCaptureParams& CaptureParams(Recorder& r) { return r.fCaptureParams; }
  static premiere_host::RecordOpenRecord& OpenRecord(Recorder& r) { return r.fOpenRecord; }
  static std::unique_ptr<Orvanta::VideoFileWriter>& Writer(Recorder& r) { return r.fWriter; }
  static std::unique_ptr<Recorder::CompressThread>& CompressThread(Recorder& r) { return r.fCompressThread; }
  static std::unique_ptr<Recorder::IOThread>& IOThread(Recorder& r) { return r.fIOThread; }
  static std::vector<Recorder::FramePair>& FreePairs(Recorder& r) { return r.fFreePairs; }
  static std::vector<std::unique_ptr<Orvanta::AutoVMBuffer>>& Pool(Recorder& r) { return r.fBufferPool; }
  static Orvanta::Compressor& Compressor(Recorder& r) { return *r.fCompressor; }
  static bool& Active(Recorder& r) { return r.fActive; }
  static bool& Started(Recorder& r) { return r.fStarted; }
  static bool& Armed(Recorder& r) { return r.fArmed; }
  static bool& HaveTimecode(Recorder& r) { return r.fHaveTimecode; }
  static uint32_t& MatchStamp(Recorder& r) { return r.fMatchStamp; }
  static bool& RecordVideo(Recorder& r) { return r.fRecordVideo; }
  static bool& RecordAudio(Recorder& r) { return r.fRecordAudio; }
  static double& CaptureLatency(Recorder& r) { return r.fCaptureLatency; }
  static uint8_t* PreviewFrame(Recorder& r) { return r.fPreviewFrame; }
  static void ClearPreviewFrame(Recorder& r) { r.fPreviewFrame = nullptr; }
  static void SetPreviewFrame(Recorder& r, uint8_t* frame) { r.fPreviewFrame = frame; }
  static UString& Description(Recorder& r) { return r.fDescription; }
  static bool HasFrameBuffer(Recorder& r) { return r.fFrameBuffer != nullptr; }
  static bool FrameFault(Recorder& r) { return r.fFrameFault; }
};

}  // namespace zarn
