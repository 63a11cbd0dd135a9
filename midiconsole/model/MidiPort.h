// One interface's pair of WINMM ports. Input arrives on the WINMM callback
// thread, which only queues under the port's lock; a 10 ms timer drains the
// queues on the UI thread and hands SysEx buffers and complete MTC times to
// the protocol engine (ReceiveSysEx, OnMtcTime).
#pragma once

#include <chrono>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <vector>

#include "framework/app/Mutex.h"
#include "framework/app/Timer.h"
#include "midiconsole/model/SyncCount.h"
#include "platform/winmm/mmsystem.h"

// Model ids of the interfaces the console knows.
inline constexpr uint32_t kModelChronvaleAV = 3;
inline constexpr uint32_t kModelFerrowXT = 5;
inline constexpr uint32_t kModelMicroFerrow = 6;
inline constexpr uint32_t kModelDigitalChronvale = 7;

struct InterfaceLocation {
  uint32_t modelId = 0;
  UINT inputDevice = 0;
  UINT outputDevice = 0;
  uint8_t found = 0;
};

// What MidiInterfaceProvider::GetModelId answers.
struct InterfaceModelInfo {
  uint32_t modelId = 0;
  uint32_t inputCables = 0;
  uint32_t outputCables = 0;
  uint32_t modelIdAgain = 0;
};

class MidiPort : public Orvanta::Timer {
 public:
  static constexpr size_t kInputBufferCount = 128;
  static constexpr size_t kInputBufferSize = 1024;
  // How long a close waits for the messages already sent to be delivered.
  static constexpr std::chrono::milliseconds kCloseDeliveryBound{1000};

  explicit MidiPort(const InterfaceLocation& location);
  ~MidiPort() override;

  // Opens both ports, hands all input buffers to WINMM and starts the 10 ms
  // timer; BrennafordError 6 when a port cannot be opened.
  void Open();
  void Close();
  bool IsOpen() const;
  // Sends one complete message; nothing while closed. The copy stays until
  // WINMM is done with it.
  void SendSysEx(const uint8_t* bytes, size_t length);

  const InterfaceModelInfo& GetDescription() const { return fDescription; }
  void SetCableCounts(uint32_t inputs, uint32_t outputs);
  const SYNCCOUNT& GetLastMtcTime() const { return fLastMtcTime; }
  // Sent messages whose buffers WINMM still holds.
  size_t PendingSends() const { return fSending.size(); }

  void TimerFired() override { OnTimer(); }
  virtual void OnTimer();
  virtual void ReceiveSysEx(const uint8_t* bytes, size_t length) = 0;
  virtual void OnMtcTime() = 0;

  // The WINMM input callback (instance data: the port).
  static void CALLBACK MidiInProc(HMIDIIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
  void OnMidiIn(UINT message, DWORD_PTR param1);

 protected:
  // A time the engine read from a time-code reply instead of quarter frames.
  void SetLastMtcTime(const SYNCCOUNT& time) { fLastMtcTime = time; }
  void DrainShortMessages();
  void DrainSysEx();
  void RequeueBuffer(MIDIHDR* header);

 private:
  struct InputBuffer {
    MIDIHDR header;
    uint8_t data[kInputBufferSize];
  };
  struct SentMessage {
    MIDIHDR header;
    std::vector<uint8_t> bytes;
  };
  // Unprepares and frees the sent copies WINMM is done with (all of them
  // after a reset).
  void ReleaseSent();
  void TakeQuarterFrame(uint8_t data);

  InterfaceModelInfo fDescription;
  mutable Orvanta::Mutex fLock;
  HMIDIIN fIn = nullptr;
  HMIDIOUT fOut = nullptr;
  UINT fInputDevice;
  UINT fOutputDevice;
  bool fClosed = true;
  uint8_t fPieceCount = 0;
  SYNCCOUNT fAssembling;
  SYNCCOUNT fLastMtcTime;
  std::unique_ptr<InputBuffer[]> fBuffers;
  std::deque<MIDIHDR*> fSysExQueue;
  std::deque<DWORD> fShortQueue;
  std::list<std::unique_ptr<SentMessage>> fSending;
};
