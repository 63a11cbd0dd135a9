// The SMPTE reader and generator and the sync settings of a multiport
// interface. It keeps no copy of its own: it reads and writes the SMPTE,
// sync, global-parameter and sync-status messages of the engine's data
// image, sends a changed message at once and tells its listeners.
#pragma once

#include "midiconsole/model/MIDIMediatorAV.h"
#include "midiconsole/model/SMPTEEngineProvider.h"

class SMPTEEngineAV : public SMPTEEngineProvider,
                      public MIDIMediatorAV::GlobalParametersListener,
                      public MIDIMediatorAV::BulkDumpListener,
                      public MIDIMediatorAV::SmpteMsgListener,
                      public MIDIMediatorAV::SyncMsgListener,
                      public MIDIMediatorAV::SyncStatusListener {
 public:
  // The LTC output level byte of each level index.
  static constexpr uint8_t kLevelTable[8] = {4, 3, 2, 1, 0, 10, 9, 8};
  // The global flag this engine holds set while it exists.
  static constexpr uint8_t kEnginePresentFlag = 0x02;

  explicit SMPTEEngineAV(MIDIMediatorAV* engine);
  ~SMPTEEngineAV() override;

  void RequestGlobals() override;
  void RequestSMPTESettings() override;
  bool IsGeneratorRunning() override;
  void SetGeneratorRunning(bool running) override;
  uint8_t GetFrameFormat() override;
  void SetFrameFormat(uint8_t format) override;
  uint8_t GetFreewheel() override;
  void SetFreewheel(uint8_t value) override;
  uint8_t GetLTCOutputLevel() override;
  void SetLTCOutputLevel(uint8_t index) override;
  SYNCCOUNT GetStartTime() override;
  void SetStartTime(SYNCCOUNT time) override;
  SYNCCOUNT GetTimebaseOffset() override { return fTimebaseOffset; }
  void SetTimebaseOffset(SYNCCOUNT offset) override;
  uint8_t GetMMCID() override;
  void SetMMCID(uint8_t id) override;
  uint32_t GetMeasuredTimebase() override;
  uint8_t GetSyncStatusFlags() override;
  uint8_t GetSyncSource() override;
  void SetSyncSource(uint8_t source) override;
  uint8_t GetSampleRate() override;
  void SetSampleRate(uint8_t rate) override;
  uint8_t GetSyncFlag() override;
  void SetSyncFlag(uint8_t value) override;
  uint8_t GetSyncRouting(uint8_t index) override;
  void SetSyncRouting(uint8_t index, uint8_t value) override;
  uint8_t GetMMCRouting(uint8_t index) override;
  void SetMMCRouting(uint8_t index, uint8_t value) override;
  uint8_t GetStillFrameSensitivity() override;
  void SetStillFrameSensitivity(uint8_t value) override;
  uint8_t GetADATChainOffsetHours() override;
  void SetADATChainOffsetHours(uint8_t hours) override;
  bool IsGlobalFlagSet(uint8_t code) override;
  void SetGlobalFlag(uint8_t code, bool on) override;
  bool IsSyncOptionSet(uint8_t mask) override;
  void SetSyncOption(uint8_t mask, bool on) override;

  void GlobalParametersReceived() override;
  void BulkDumpReceived(BulkDump* dump) override;
  void SmpteMsgReceived() override;
  void MtcTimeReceived(SYNCCOUNT time) override;
  void SyncMsgReceived() override;
  void SyncStatusReceived() override;

  // The level index of an LTC level byte (0 for a byte not in the table).
  static uint8_t LevelIndex(uint8_t byte);

 private:
  SMPTEMsg& Smpte() { return fEngine->CurrentRecord().fSMPTE; }
  SyncMsg& Sync() { return fEngine->CurrentRecord().fSync; }
  // The write rule: nothing when equal, else write, send, answer true.
  bool Write(MidiMsg& message, size_t position, uint8_t value);

  MIDIMediatorAV* fEngine;
  SYNCCOUNT fTimebaseOffset;
  bool fStatusBit = false;
};
