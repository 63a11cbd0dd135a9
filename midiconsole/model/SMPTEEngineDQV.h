// The SMPTE and sync settings of a synchroniser, mapped to its properties:
// a getter reads the stored value bytes, a setter changes them and writes
// the property to the box (also when nothing changed). Setters notify
// nobody: the subscribed properties come back in reports, and the
// reactions to those notify.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "midiconsole/model/MIDIMediatorDQV.h"
#include "midiconsole/model/SMPTEEngineProvider.h"

class SMPTEEngineDQV : public SMPTEEngineProvider,
                       public MIDIMediatorDQV::GSPropertyListener,
                       public MIDIMediatorDQV::MTCListener {
 public:
  // The property code of each frame format 0..4 (23.976 fps has none), and
  // the format each code 0..5 reads as.
  static constexpr uint8_t kFormatCodes[5] = {5, 4, 3, 1, 2};
  static constexpr uint8_t kCodeFormats[6] = {3, 3, 4, 2, 1, 0};
  static constexpr uint8_t kInfiniteFreewheel = 7;
  static constexpr uint8_t kLevelStep = 18;

  explicit SMPTEEngineDQV(MIDIMediatorDQV* engine);
  ~SMPTEEngineDQV() override;

  static uint8_t FormatOfCode(uint8_t code);

  void RequestGlobals() override {}
  void RequestSMPTESettings() override {}
  bool IsGeneratorRunning() override { return false; }
  void SetGeneratorRunning(bool) override {}
  uint8_t GetFrameFormat() override;
  void SetFrameFormat(uint8_t format) override;
  uint8_t GetFreewheel() override;
  void SetFreewheel(uint8_t value) override;
  uint8_t GetLTCOutputLevel() override;
  void SetLTCOutputLevel(uint8_t level) override;
  SYNCCOUNT GetStartTime() override { return SYNCCOUNT{}; }
  void SetStartTime(SYNCCOUNT) override {}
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
  uint8_t GetSyncFlag() override { return 0; }
  void SetSyncFlag(uint8_t) override {}
  uint8_t GetSyncRouting(uint8_t) override { return 0; }
  void SetSyncRouting(uint8_t, uint8_t) override {}
  uint8_t GetMMCRouting(uint8_t) override { return 0; }
  void SetMMCRouting(uint8_t, uint8_t) override {}
  uint8_t GetStillFrameSensitivity() override;
  void SetStillFrameSensitivity(uint8_t value) override;
  uint8_t GetADATChainOffsetHours() override { return 0; }
  void SetADATChainOffsetHours(uint8_t) override {}
  bool IsGlobalFlagSet(uint8_t code) override;
  void SetGlobalFlag(uint8_t code, bool on) override;
  bool IsSyncOptionSet(uint8_t mask) override;
  void SetSyncOption(uint8_t mask, bool on) override;

  void GSPropertyReceived(GSProperty* property) override;
  void MtcTimeReceived(SYNCCOUNT time) override;

 private:
  // Sets the bits of `mask` in value byte i of a stored property to those
  // of `value` and writes the property; a missing property, or a byte past
  // its value, is neither changed nor written.
  void Write(const std::vector<uint8_t>& key, size_t i, uint8_t value, uint8_t mask = 0xFF);
  void Write(const std::vector<uint8_t>& key, std::initializer_list<std::pair<size_t, uint8_t>> bytes);
  // F0 00 00 33 20 g 02 01 10 00 7F F7, the box's answer to global flag
  // 129 going off.
  void SendFlagRelease();

  MIDIMediatorDQV* fEngine;
  SYNCCOUNT fTimebaseOffset;
};
