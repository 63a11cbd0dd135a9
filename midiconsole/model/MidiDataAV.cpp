#include "midiconsole/model/MidiDataAV.h"

BaseSetupRecord::BaseSetupRecord() {
  for (int cable = 0; cable < kCableCount; ++cable) {
    fChannelizeInputs[cable].GetField(0).Set(cable);
    fChannelizeOutputs[cable].GetField(0).Set(cable);
    fChannelMuteByInput[cable].GetField(0).Set(cable);
    fChannelMuteByOutput[cable].GetField(0).Set(cable);
    fSystemMuteByInput[cable].GetField(0).Set(cable);
    fSystemMuteByOutput[cable].GetField(0).Set(cable);
    fMergeAssign[cable].GetField(0).Set(cable);
  }
  fRouting2.GetField(0).Set(2);
  fRouting0.GetField(0).Set(0);
}

void BaseSetupRecord::SetAllFieldsValid() {
  fSMPTE.SetAllFieldsValid();
  fSync.SetAllFieldsValid();
  for (int cable = 0; cable < kCableCount; ++cable) {
    fChannelizeInputs[cable].SetAllFieldsValid();
    fChannelizeOutputs[cable].SetAllFieldsValid();
    fChannelMuteByInput[cable].SetAllFieldsValid();
    fChannelMuteByOutput[cable].SetAllFieldsValid();
    fSystemMuteByInput[cable].SetAllFieldsValid();
    fSystemMuteByOutput[cable].SetAllFieldsValid();
    fMergeAssign[cable].SetAllFieldsValid();
  }
  fRouting2.SetAllFieldsValid();
  fRouting0.SetAllFieldsValid();
  fCannon.SetAllFieldsValid();
  fPatch.SetAllFieldsValid();
  fPedalType2.SetAllFieldsValid();
  fName.SetAllFieldsValid();
  fLoaded = 0;
}

MidiDataAV::MidiDataAV(const InterfaceLocation& location) : MidiPort(location), fCurrent(&fRecords[8]) {}

void MidiDataAV::SetAllFieldsValid() {
  for (BaseSetupRecord& record : fRecords) record.SetAllFieldsValid();
  fMemoryRemaining.SetAllFieldsValid();
  fGlobalParameters.SetAllFieldsValid();
  fSyncStatus.SetAllFieldsValid();
}

void MidiDataAV::SelectBaseSetup(uint8_t n) {
  fCurrentSetup = n;
  fCurrent = &Record(n);
  fCurrent->SetAllFieldsValid();
}
