// The data image of one multiport interface: the last known copy of every
// message it reports, per base setup where the data belongs to a setup.
#pragma once

#include <cstdint>

#include "midiconsole/model/InterfaceDataMessages.h"
#include "midiconsole/model/MidiPort.h"
#include "midiconsole/model/SetupMessages.h"

inline constexpr int kCableCount = 16;
inline constexpr int kBaseSetupCount = 8;

// One base setup.
struct BaseSetupRecord {
  BaseSetupRecord();
  BaseSetupRecord(const BaseSetupRecord&) = delete;
  BaseSetupRecord& operator=(const BaseSetupRecord&) = delete;

  // Marks every message's fields valid and the record not loaded.
  void SetAllFieldsValid();

  SMPTEMsg fSMPTE;
  SyncMsg fSync;
  ChannelizeInputs fChannelizeInputs[kCableCount];
  ChannelizeOutputs fChannelizeOutputs[kCableCount];
  ChannelMsgMuteByInputCable fChannelMuteByInput[kCableCount];
  ChannelMsgMuteByOutputCable fChannelMuteByOutput[kCableCount];
  SystemMsgMuteByInputCable fSystemMuteByInput[kCableCount];
  SystemMsgMuteByOutputCable fSystemMuteByOutput[kCableCount];
  InputCableMergeAssign fMergeAssign[kCableCount];
  RS422Routing fRouting2;
  RS422Routing fRouting0;
  MidiCannon fCannon;
  PatchMsg fPatch;
  PedalType2Msg fPedalType2;
  BaseSetupOrModifierName fName;
  // Set when a request pass finished with this record current.
  uint8_t fLoaded = 0;
};

class MidiDataAV : public MidiPort {
 public:
  explicit MidiDataAV(const InterfaceLocation& location);

  // Every message of the nine records and the interface-wide ones (not the
  // preset triggers) marked valid; no record loaded.
  void SetAllFieldsValid();
  // Makes record n current (1 to 8; the ninth for any other n) and marks it
  // valid.
  void SelectBaseSetup(uint8_t n);

  // Copies a bulk dump's output-cable and input-cable blocks into the
  // current record's cable messages (setting their modified flags). A dump
  // carries the eight cables of one box: box 8 of a networked pair (output
  // side) or any box but 0 (input side) the cables from 8.
  void FillOutputCables(const BulkDump& dump, bool networked);
  void FillInputCables(const BulkDump& dump);

  BaseSetupRecord& Record(uint8_t n) { return n >= 1 && n <= kBaseSetupCount ? fRecords[n - 1] : fRecords[8]; }
  BaseSetupRecord& CurrentRecord() { return *fCurrent; }
  uint8_t CurrentSetupNumber() const { return fCurrentSetup; }

  MemoryRemaining fMemoryRemaining;
  GlobalParameters fGlobalParameters;
  SyncStatus fSyncStatus;
  PresetTrigger fPresetTrigger;

 protected:
  BaseSetupRecord fRecords[kBaseSetupCount + 1];
  BaseSetupRecord* fCurrent;
  uint8_t fCurrentSetup = 8;
};
