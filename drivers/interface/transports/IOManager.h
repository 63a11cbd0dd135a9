// The stream engine of one attached interface, as the driver model, the
// transport providers and the driver shell drive it. One engine class per
// transport derives from it; the provider creates the engine when audio
// starts and destroys it when audio stops.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"
#include "drivers/interface/shell/FixedPoint64.h"
#include "platform/wdm/wdm.h"

struct SharedStreamStatus;

// The clock source the driver model asks for (6 is SMPTE timecode) and
// whether the engine copies it into the shared stream status.
struct ClockSourceSetting {
  int32_t source;
  uint8_t publish;
  uint8_t reserved[3];
};
static_assert(sizeof(ClockSourceSetting) == 8);

class IOManager : public PoolObject {
 public:
  IOManager() = default;
  IOManager(const IOManager&) = delete;
  IOManager& operator=(const IOManager&) = delete;
  virtual ~IOManager() = default;

  virtual void EnableMidi(bool on) = 0;
  // Stores the setting; with the publish flag the source goes into the
  // shared status with one atomic exchange, so a client never reads a torn
  // value.
  virtual void SetClockSource(const ClockSourceSetting& setting);
  // The measured sample rate in Hz; 0 while not locked or not measured.
  virtual void GetMeasuredRate(FixedPoint64* rate) = 0;
  // Copies the last period's input frames into the client areas; may
  // report a timecode or serial position and the period's input time stamp.
  virtual void ReadInput(int32_t* block, int32_t* otherBlock, uint64_t* position, uint64_t* stamp) = 0;
  // Bytes decoded from the receive stream; false where the transport has none.
  virtual bool TakeSyncBytes(uint32_t* count, const uint8_t** data) = 0;
  // Copies the client output area into the outgoing frames, then runs the
  // timecode writer while locked with the buffers mapped.
  virtual void WriteOutput(const int32_t* block, const int32_t* otherBlock) = 0;
  // Places MIDI bytes into outgoing frames; answers how many it took.
  virtual uint32_t SendMidiBytes(void* owner, const uint8_t* bytes, uint32_t count) = 0;
  virtual void Stop() = 0;
  virtual bool IsLocked() = 0;
  virtual void SetUnmutePending(bool flag);
  virtual const void* GetChannelLayout() = 0;
  virtual uint32_t GetFramesPerPeriod() = 0;
  virtual uint32_t GetReceiveDescriptorCount();
  virtual uint32_t GetTransmitDescriptorCount();
  virtual void SetReceiveResource(HANDLE resource);
  virtual void SetTransmitResource(HANDLE resource);
  virtual bool AttachBuffers();
  // Resets the lock state and applies the requested clock source.
  virtual void Start() = 0;
  // Stops the engine's periodic work.
  virtual void Halt() = 0;
  // Passes an engine event to the period client; 0 is a completed period.
  virtual void NotifyPeriod(uint32_t event) = 0;
  // The clock source last applied to the hardware; 0 until a Start applies one.
  virtual int32_t GetAppliedClockSource();

  // What the driver model's base asks of the engine through its transport
  // (the functional device's poll and the buffer period's step):
  // brings the engine's state up to date; the base counts the updates, an
  // engine that scans its input on a timer of its own also scans here.
  virtual void Update();
  // A rate-state word of the unit that differs from the last one told,
  // with the model's second state word: kept, and counted.
  virtual void SetRateState(uint32_t rateState, uint32_t secondState);
  // The users of the unit's input stream: (count << 1) | 1, 0 for none.
  virtual void SetInputUsers(uint32_t word);
  // The pair of 32-bit words the model folds into one count: the measured
  // rate as a 32.32 number, fraction first, so (first >> 31) + second is
  // the rate rounded to whole Hz. Answers false while the engine measures
  // nothing.
  virtual bool GetCounters(uint32_t* first, uint32_t* second);
  // The bus time (cycle and offset in bits 0-24) of the last period the
  // engine read its input for; false before the first.
  virtual bool GetTimecodeWord(uint32_t* word);

  uint32_t GetRateState() const { return __atomic_load_n(&fRateState, __ATOMIC_SEQ_CST); }
  uint32_t GetSecondState() const { return __atomic_load_n(&fSecondState, __ATOMIC_SEQ_CST); }
  uint32_t RateStateChanges() const { return __atomic_load_n(&fRateStateChanges, __ATOMIC_SEQ_CST); }
  uint32_t GetInputUsers() const { return __atomic_load_n(&fInputUsers, __ATOMIC_SEQ_CST); }
  uint32_t Updates() const { return __atomic_load_n(&fUpdates, __ATOMIC_SEQ_CST); }

  void SetRateCode(int32_t rateCode) { fRateCode = rateCode; }
  void SetBuffersMapped(bool mapped) { fBuffersMapped = mapped; }
  void NotifyPeriodNow() { NotifyPeriod(0); }

  int32_t GetClockSource() const { return fClockSource; }
  bool IsPublishing() const { return fPublishClockSource != 0; }
  int32_t GetRateCode() const { return fRateCode; }
  bool AreBuffersMapped() const { return fBuffersMapped; }
  void SetStatus(SharedStreamStatus* status) { fStatus = status; }
  SharedStreamStatus* GetStatus() const { return fStatus; }

 protected:
  int32_t fClockSource = 0;
  uint8_t fPublishClockSource = 1;
  int32_t fAppliedClockSource = 0;
  SharedStreamStatus* fStatus = nullptr;
  int32_t fRateCode = 0;
  bool fBuffersMapped = false;

  // The engines' input reads keep the period's bus time here.
  void NoteTimecodeWord(uint32_t busTime) {
    __atomic_store_n(&fTimecodeWord, busTime & 0x1FFFFFFu, __ATOMIC_SEQ_CST);
    __atomic_store_n(&fTimecodeWordKnown, 1u, __ATOMIC_SEQ_CST);
  }

 private:
  uint32_t fRateState = 0;
  uint32_t fSecondState = 0;
  uint32_t fRateStateChanges = 0;
  uint32_t fInputUsers = 0;
  uint32_t fUpdates = 0;
  uint32_t fTimecodeWord = 0;
  uint32_t fTimecodeWordKnown = 0;
};
