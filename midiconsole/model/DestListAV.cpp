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
  const uint8_t box = dump->Byte(6);
  const uint32_t count = GetOutputCount() < kCableCount ? GetOutputCount() : kCableCount;
  uint32_t first = 0, end = count;
  if (fEngine->IsNetworked()) {
    // Each box of the pair reports its own eight cables.
    first = box == 8 ? 8 : 0;
    end = box == 8 ? count : (count < 8 ? count : 8);
  }
  // A dump carries eight cables: more would read past its blocks.
  if (end > first + 8) end = first + 8;
  BaseSetupRecord& record = fEngine->CurrentRecord();
  for (uint32_t cable = first; cable < end; ++cable) {
    const uint32_t k = cable - first;
    ChannelizeOutputs& channelize = record.fChannelizeOutputs[cable];
    ChannelMsgMuteByOutputCable& channelMute = record.fChannelMuteByOutput[cable];
    SystemMsgMuteByOutputCable& systemMute = record.fSystemMuteByOutput[cable];
    channelize.SetByte(6, static_cast<uint8_t>(cable));
    channelMute.SetByte(6, static_cast<uint8_t>(cable));
    systemMute.SetByte(6, static_cast<uint8_t>(cable));
    for (uint32_t m = 0; m < 16; ++m) {
      channelize.SetByte(7 + m, dump->Byte(7 + 16 * k + m));
      channelMute.SetByte(7 + m, dump->Byte(263 + 16 * k + m));
    }
    systemMute.SetByte(7, dump->Byte(527 + k));
  }
  Tell(&DestListProvider::Listener::ChannelizeChanged);
  Tell(&DestListProvider::Listener::ChannelMutesChanged);
  Tell(&DestListProvider::Listener::SystemMutesChanged);
}
