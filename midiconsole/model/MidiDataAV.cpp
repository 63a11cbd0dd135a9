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

void MidiDataAV::FillOutputCables(const BulkDump& dump, bool networked) {
  const uint8_t box = dump.Byte(6);
  const uint32_t outputs = GetDescription().outputCables;
  const uint32_t count = outputs < kCableCount ? outputs : kCableCount;
  uint32_t first = 0, end = count;
  if (networked) {
    // Each box of the pair reports its own eight cables.
    first = box == 8 ? 8 : 0;
    end = box == 8 ? count : (count < 8 ? count : 8);
  }
  // A dump carries eight cables: more would read past its blocks.
  if (end > first + 8) end = first + 8;
  BaseSetupRecord& record = CurrentRecord();
  for (uint32_t cable = first; cable < end; ++cable) {
    const uint32_t k = cable - first;
    ChannelizeOutputs& channelize = record.fChannelizeOutputs[cable];
    ChannelMsgMuteByOutputCable& channelMute = record.fChannelMuteByOutput[cable];
    SystemMsgMuteByOutputCable& systemMute = record.fSystemMuteByOutput[cable];
    channelize.SetByte(6, static_cast<uint8_t>(cable));
    channelMute.SetByte(6, static_cast<uint8_t>(cable));
    systemMute.SetByte(6, static_cast<uint8_t>(cable));
    for (uint32_t m = 0; m < 16; ++m) {
      channelize.SetByte(7 + m, dump.Byte(7 + 16 * k + m));
      channelMute.SetByte(7 + m, dump.Byte(263 + 16 * k + m));
    }
    systemMute.SetByte(7, dump.Byte(527 + k));
  }
}

void MidiDataAV::FillInputCables(const BulkDump& dump) {
  const uint8_t box = dump.Byte(6);
  const uint32_t inputs = GetDescription().inputCables;
  const uint32_t count = inputs < kCableCount ? inputs : kCableCount;
  const uint32_t first = box == 0 ? 0 : 8;
  uint32_t end = count;
  // A dump carries eight cables: more would read past its blocks.
  if (end > first + 8) end = first + 8;
  BaseSetupRecord& record = CurrentRecord();
  for (uint32_t cable = first; cable < end; ++cable) {
    const uint32_t k = cable - first;
    MidiMsg* cableMessages[] = {&record.fChannelizeInputs[cable], &record.fChannelMuteByInput[cable],
                                &record.fSystemMuteByInput[cable], &record.fMergeAssign[cable]};
    for (MidiMsg* m : cableMessages) m->SetByte(6, static_cast<uint8_t>(cable));
    for (uint32_t m = 0; m < 16; ++m) {
      record.fChannelizeInputs[cable].SetByte(7 + m, dump.Byte(135 + 16 * k + m));
      record.fChannelMuteByInput[cable].SetByte(7 + m, dump.Byte(391 + 16 * k + m));
    }
    record.fSystemMuteByInput[cable].SetByte(7, dump.Byte(519 + k));
    for (uint32_t b = 0; b < 3; ++b) record.fMergeAssign[cable].SetByte(7 + b, dump.Byte(535 + 3 * k + b));
  }
}
