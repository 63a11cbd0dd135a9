#include "midiconsole/model/DestListAV.h"

#include <cstdio>

#include "midiconsole/model/ProviderMessenger.h"

namespace {

bool InRange(uint8_t cable, uint8_t channel = 0) { return cable < kCableCount && channel < 16; }

}  // namespace

DestListAV::DestListAV(MIDIMediatorAV* engine) : fEngine(engine) {
  fEngine->AddReference();
  fEngine->AddDependent(this);
}

DestListAV::~DestListAV() {
  fEngine->RemoveDependent(this);
  RemoveProvider(fEngine);
  fEngine->Release();
}

void DestListAV::Tell(void (DestListProvider::Listener::*method)()) {
  Message0<DestListProvider::Listener> messenger(method);
  NotifyDependents(messenger);
}

uint32_t DestListAV::GetOutputCount() { return fEngine->GetDescription().outputCables; }

uint8_t DestListAV::GetChannelize(uint8_t cable, uint8_t channel) {
  return InRange(cable, channel) ? fEngine->CurrentRecord().fChannelizeOutputs[cable].Byte(7 + channel) : 0;
}

void DestListAV::SetChannelize(uint8_t cable, uint8_t channel, uint8_t value) {
  if (!InRange(cable, channel)) return;
  fEngine->CurrentRecord().fChannelizeOutputs[cable].SetByte(7 + channel, value);
  Tell(&DestListProvider::Listener::ChannelizeChanged);
}

uint8_t DestListAV::GetChannelMute(uint8_t cable, uint8_t channel) {
  return InRange(cable, channel) ? fEngine->CurrentRecord().fChannelMuteByOutput[cable].Byte(7 + channel) : 0;
}

void DestListAV::SetChannelMute(uint8_t cable, uint8_t channel, uint8_t value) {
  if (!InRange(cable, channel)) return;
  fEngine->CurrentRecord().fChannelMuteByOutput[cable].SetByte(7 + channel, value);
  Tell(&DestListProvider::Listener::ChannelMutesChanged);
}

uint8_t DestListAV::GetSystemMute(uint8_t cable) {
  return InRange(cable) ? fEngine->CurrentRecord().fSystemMuteByOutput[cable].Byte(7) : 0;
}

void DestListAV::SetSystemMute(uint8_t cable, uint8_t value) {
  if (!InRange(cable)) return;
  SystemMsgMuteByOutputCable& mute = fEngine->CurrentRecord().fSystemMuteByOutput[cable];
  if (mute.Byte(7) == value) return;
  mute.SetByte(7, value);
  Tell(&DestListProvider::Listener::SystemMutesChanged);
}

void DestListAV::SendMutes() {
  BaseSetupRecord& record = fEngine->CurrentRecord();
  for (int cable = 0; cable < kCableCount; ++cable) {
    if (record.fChannelMuteByOutput[cable].modified) fEngine->SendMsg(record.fChannelMuteByOutput[cable]);
    if (record.fSystemMuteByOutput[cable].modified) fEngine->SendMsg(record.fSystemMuteByOutput[cable]);
  }
}

void DestListAV::SendChannelize() {
  BaseSetupRecord& record = fEngine->CurrentRecord();
  for (int cable = 0; cable < kCableCount; ++cable)
    if (record.fChannelizeOutputs[cable].modified) fEngine->SendMsg(record.fChannelizeOutputs[cable]);
}

void DestListAV::BulkDumpReceived(BulkDump* dump) {
  std::printf("UpdateBulkDump Dest List\n");
  fEngine->FillOutputCables(*dump, fEngine->IsNetworked());
  Tell(&DestListProvider::Listener::ChannelizeChanged);
  Tell(&DestListProvider::Listener::ChannelMutesChanged);
  Tell(&DestListProvider::Listener::SystemMutesChanged);
}
