// The deck controller: a work thread that sends queued 9-pin commands to a
// video device's RS-422 port, polls the deck's timecode and status, reads
// its replies with the device's frame-info packets, and runs cueing and
// export to tape as small state machines. Masters are listed process-wide
// by the configuration of their device, so that capture and playback code
// can tie deck timecode to device frame numbers through the static
// functions.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/app/Mutex.h"
#include "framework/app/RemoveLock.h"
#include "framework/app/ThreadSafeList.h"
#include "framework/core/UString.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoIsocPtr.h"
#include "video/lib/WorkThread.h"

class Sony9PinPort;

namespace zarn {

class Sony9PinMaster : public Orvanta::WorkThread, public PreferredDevice::Client {
 public:
  // A command and its sum. The presets the controller sends itself carry
  // four data bytes (six with CMD1 and CMD2), so a message holds seven.
  struct RS422Msg {
    uint8_t bytes[7] = {};
    uint8_t length = 0;
  };

  class ExportToTapeClient {
   public:
    virtual ~ExportToTapeClient() = default;
    virtual bool ShouldCancel() = 0;
  };

  class VSyncClient;

  enum FrameInfoType : uint32_t { kMatchFrame = 0, kCurrentFrame = 1 };
  enum TransportState : uint32_t { kIdle = 0, kCueing = 1, kRunningCommands = 2, kCueStalled = 3 };
  enum ExportState : uint32_t { kExportNone = 0, kExportRunning = 1, kExportTimedOut = 2, kExportCancelled = 3 };

  explicit Sony9PinMaster(uint64_t deviceKindMask);
  ~Sony9PinMaster() override;
  Sony9PinMaster(const Sony9PinMaster&) = delete;
  Sony9PinMaster& operator=(const Sony9PinMaster&) = delete;

  // ---- the virtual operations after the work thread's, in slot order ----
  virtual uint32_t GetExportStatus();
  virtual bool Open();
  virtual void Close();
  virtual void FlushMessages();
  virtual void SendCommand(const uint8_t* bytes, uint32_t count);
  virtual void SetPollInterval(double seconds);
  virtual uint32_t GetTransportState();
  virtual uint32_t GetCurrentFrame();
  virtual double GetFrameRate();
  virtual bool IsDoubleRate();
  virtual bool IsDropFrame();
  virtual bool IsDeckAvailable();
  virtual UString GetStatusText();
  virtual UString StartExportToTape(uint32_t mode, uint32_t prerollFrames, uint32_t inFrame, uint32_t durationFrames,
                                    ExportToTapeClient* client);
  virtual void RunExportEdit(ExportToTapeClient* client);
  virtual void EndExport();
  virtual void CancelExport();
  virtual void Stop() override;
  virtual void Still();
  virtual void Play();
  virtual void ReversePlay();
  virtual void Eject();
  virtual void Unused();
  virtual void SlowForward();
  virtual void SlowReverse();
  virtual void FastForward();
  virtual void Rewind();
  virtual uint8_t SpeedToShuttleByte(double speed);
  virtual void ShuttleAtSpeed(bool forward, uint8_t speed);
  virtual void StepForward();
  virtual void StepBackward();
  virtual void Goto(uint32_t frame);
  virtual bool HasRecentReply();
  virtual bool IsTapeOut();
  virtual bool IsHardError();
  virtual bool IsLocal();
  virtual bool IsStandby();
  virtual bool StatusByte1Bit6();
  virtual bool IsStopped();
  virtual bool IsEjecting();
  virtual bool IsRewinding();
  virtual bool IsFastForwarding();
  virtual bool IsRecording();
  virtual bool IsPlaying();
  virtual bool IsServoLocked();
  virtual bool StatusByte2Bit6();
  virtual bool IsShuttling();
  virtual bool IsJogging();
  virtual bool IsVarSpeed();
  virtual bool IsReverse();
  virtual bool IsStill();
  virtual bool IsCueUpComplete();
  virtual bool StatusByte3Bit7();
  virtual bool StatusByte3Bit1();
  virtual bool StatusByte3Bit0();
  virtual bool StatusByte4Bit7();
  virtual bool StatusByte4Bit6();
  virtual bool StatusByte4Bit4();
  virtual bool StatusByte4Bit3();
  virtual bool StatusByte4Bit2();
  virtual bool StatusByte4Bit1();
  virtual bool StatusByte4Bit0();
  virtual bool StatusByte5Bit6();
  virtual bool StatusByte5Bit5();
  virtual bool StatusByte5Bit2();
  virtual bool StatusByte8Bit5();
  virtual bool IsEndOfTape();
  virtual bool StatusByte8Bit0();

  // ---- the static functions, by the device's configuration ----
  static void SetRateInfo(VideoConfigPtr config, double rate, bool dropFrame);
  static bool GetTimecodeInfo(VideoConfigPtr config, FrameInfoType type, uint32_t& timecodeFrame,
                              uint32_t& deviceFrame);
  static void SetMatchFrameNumber(VideoConfigPtr config, uint32_t frame);
  static void WaitForNextFrameNumber(VideoConfigPtr config);
  static bool IsDetectedTimeCodeDropFrame(VideoConfigPtr config, bool& dropFrame);
  // The deck's position now and the export's in point. On a PCI card the
  // latest reading is counted on by the card's frames since its reply
  // came in: the deck plays locked to the card's reference while it rolls
  // to the in point, and a reading is up to a poll interval old. False
  // until a reading after the edit command moved forward.
  static bool GetExportToTapeInfo(VideoConfigPtr config, uint32_t& currentFrame, uint32_t& inFrame);
  static uint32_t GetExportState(VideoConfigPtr config);

  // The last NAK's error byte (0 after any other reply).
  uint8_t GetLastErrorByte() const { return fLastError; }

 protected:
  void Run() override;
  void TimerFired() override;

 private:
  class Registry;
  class HeldMaster;

  static double Now();
  void Pass();
  void Parse(const uint8_t* bytes, uint32_t count, double now);
  void HandleReply(const uint8_t* message, uint32_t length, double now);
  void CueStep(double now);
  void SetVSyncTracking(bool on);
  // Queues a command of up to six bytes with its sum.
  void Queue(std::initializer_list<uint8_t> bytes);
  void QueueMessage(const uint8_t* bytes, uint32_t count);
  bool StatusBit(int byte, int bit) const { return (fStatus[byte].load() >> bit) & 1; }
  // Waits in 3 ms steps while `more` holds.
  template <typename More>
  void WaitWhile(More more);
  bool AvailableWith(VideoConfigPtr& config);
  // Under the frame lock: the two frames of the type, when known.
  bool FramesOf(FrameInfoType type, uint32_t& timecodeFrame, uint32_t& deviceFrame);

  Orvanta::RemoveLock fRemoveLock;
  VideoConfigPtr fConfig;
  Sony9PinPort* fPort = nullptr;
  Orvanta::ThreadSafeList<RS422Msg*> fQueue;
  VSyncClient* fVSync = nullptr;
  RS422Msg* fPending = nullptr;
  std::atomic<uint32_t> fTransportState{kIdle};
  Orvanta::Mutex fStateLock;
  Orvanta::Mutex fFrameLock;
  uint32_t fMatchFrame = 0;
  uint32_t fMatchDeviceFrame = 0xFFFFFFFF;
  uint32_t fCurrentFrame = 0;
  uint32_t fCurrentDeviceFrame = 0xFFFFFFFF;
  // The device's field stamp of the latest timecode reply, whether or not
  // the position in it changed (none yet: all ones).
  uint32_t fReadingStamp = 0xFFFFFFFF;
  // Whether a timecode reply moved forward since the latest edit command
  // (true before any).
  bool fForwardSinceEdit = true;
  std::atomic<uint32_t> fCueTarget{0};
  std::atomic<uint32_t> fExportMode{0};
  std::atomic<uint32_t> fExportInFrame{0};
  std::atomic<uint32_t> fExportState{kExportNone};
  uint32_t fStepsAtTarget = 0;
  uint8_t fFrameInfoType = 0;
  uint32_t fFrameInfoValue = 0;
  double fNextStatusPoll = 0;
  double fStatusTime = 0;
  double fNextSendTime = 0;
  uint8_t fNormalShuttle;
  uint8_t fSlowShuttle;
  uint8_t fFastShuttle;
  std::atomic<uint8_t> fStatus[9] = {};
  std::atomic<bool> fStatusReceived{false};
  std::atomic<double> fPollInterval{0.12};
  double fFrameRate = 29.97;
  double fLastPositionChange = 0;
  std::atomic<double> fLastReply{0};
  uint32_t fReversals = 0;
  int fLastDirection = 0;
  bool fDropFrame = true;
  bool fDoubleRate = false;
  bool fVSyncTracking = false;
  bool fSentAtFrameEdge = false;
  bool fDropFrameSeen = false;
  std::atomic<uint8_t> fLastError{0};
  // The bytes of a reply whose end has not come yet: the device may hand a
  // reply over in two reads, the rest behind a frame-info packet of its
  // own.
  std::vector<uint8_t> fPartial;
  double fPartialTime = 0;
  // Set while the thread is asked to end, so that its 2 ms pause ends at
  // once.
  void* fWake = nullptr;
};

}  // namespace zarn
