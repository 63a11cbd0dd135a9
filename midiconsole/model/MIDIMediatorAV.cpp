#include "midiconsole/model/MIDIMediatorAV.h"

#include <cstdio>
#include <cstring>

#include "framework/app/Application.h"
#include "midiconsole/console/BrennafordError.h"
#include "midiconsole/model/ProviderMessenger.h"
#include "platform/ui/messages.h"

namespace {

constexpr uint8_t kGroupData = 0x02;
constexpr uint8_t kGroupSetup = 0x07;
constexpr uint8_t kIdentityEvent = 0xFF;
constexpr uint8_t kStartupMmc[] = {0x42, 0x01, 0x03};

MIDIMediatorAV::MessageLoop& Loop() {
  static MIDIMediatorAV::MessageLoop loop;
  return loop;
}

// The application's loop, or the same pump without an application object.
void DefaultMessageLoop(unsigned milliseconds) {
  if (Orvanta::Application* app = Orvanta::Application::GetApplication()) {
    app->RunFor(milliseconds);
    return;
  }
  const platform::Ticks end = platform::Clock::Now() + milliseconds * platform::kTicksPerMillisecond;
  for (;;) {
    const platform::Ticks now = platform::Clock::Now();
    if (now >= end) return;
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    } else {
      const DWORD left =
          static_cast<DWORD>((end - now + platform::kTicksPerMillisecond - 1) / platform::kTicksPerMillisecond);
      MsgWaitForMultipleObjects(0, nullptr, FALSE, left ? left : 1, QS_ALLINPUT);
    }
  }
}

}  // namespace

void MIDIMediatorAV::SetMessageLoop(MessageLoop loop) { Loop() = std::move(loop); }

void MIDIMediatorAV::RunMessageLoop(unsigned milliseconds) {
  if (Loop())
    Loop()(milliseconds);
  else
    DefaultMessageLoop(milliseconds);
}

void MIDIMediatorAV::HexDump(const uint8_t* bytes, size_t length) {
  for (size_t k = 0; k < length; ++k) std::printf("%02x ", bytes[k]);
  std::printf("\n");
}

MIDIMediatorAV::MIDIMediatorAV(const InterfaceLocation& location) : MidiDataAV(location) {}

MIDIMediatorAV::~MIDIMediatorAV() {
  std::printf("~MIDIMediatorAV\n");
  // Closed here, while the engine is whole: no reply reaches a half-gone
  // object.
  if (IsOpen()) Close();
}

void MIDIMediatorAV::SendMsg(MidiMsg& message) {
  SendSysEx(message.Bytes(), message.Length());
  message.modified = 0;
}

void MIDIMediatorAV::TellDataIsCurrent(INTERFACE_MSGS message) {
  Message1<DataIsCurrentListener, INTERFACE_MSGS, INTERFACE_MSGS> messenger(&DataIsCurrentListener::DataIsCurrent,
                                                                            message);
  NotifyDependents(messenger);
}

void MIDIMediatorAV::AwaitReply() {
  fReplyDeadline = fStartupState != 0 ? platform::Clock::Now() + kReplyTimeout : platform::kNever;
}

void MIDIMediatorAV::RefreshData() {
  MidiDataAV::SetAllFieldsValid();
  SendBytes(midimsg::IdentityRequest());
  fStartupState = 1;
  AwaitReply();
}

void MIDIMediatorAV::OnMtcTime() {
  Message1<SmpteMsgListener, SYNCCOUNT, SYNCCOUNT> messenger(&SmpteMsgListener::MtcTimeReceived, GetLastMtcTime());
  NotifyDependents(messenger);
}

void MIDIMediatorAV::OnTimer() {
  MidiPort::OnTimer();
  if (fStartupState != 0 && platform::Clock::Now() >= fReplyDeadline) {
    // A reply that never comes would leave the pass waiting for ever.
    std::printf("No reply in start-up state %u\n", static_cast<unsigned>(fStartupState));
    const bool walking = fSaveWalk != 0;
    fStartupState = 0;
    fSaveWalk = 0;
    fReplyDeadline = platform::kNever;
    BRENNAFORD_ERROR(11).Show();
    // A save waiting for the walk must not write a file of missing setups.
    if (walking) TellDataIsCurrent(kInterfaceSaveWalkFailed);
  }
}

void MIDIMediatorAV::ReceiveSysEx(const uint8_t* bytes, size_t length) {
  try {
    Dispatch(bytes, length);
  } catch (const BrennafordError& error) {
    error.Show();
  } catch (...) {
    BRENNAFORD_ERROR(11).Show();
  }
  TellDataIsCurrent(kInterfaceActivity);
}

void MIDIMediatorAV::Dispatch(const uint8_t* bytes, size_t length) {
  if (length > 5) {
    if (bytes[length - 1] != 0xF7) {
      std::printf("failed zarnSysExTest, msg[msgSize-1] = 0x%x, should be 0xf7", bytes[length - 1]);
    } else if (bytes[0] == 0xF0 && bytes[1] == kMakerID[0] && bytes[2] == kMakerID[1] && bytes[3] == kMakerID[2] &&
               midimsg::IsSevenBitSysEx(bytes, length)) {
      switch (bytes[4]) {
        case kGroupData:
          HandleGroup2(bytes, length);
          break;
        case kGroupSetup:
          HandleGroup7(bytes, length);
          break;
        case midimsg::kGroupBoxIdentity:
          HandleGroup20(bytes, length);
          break;
        default:
          break;
      }
      return;
    }
  }
  midimsg::IdentityReply identity;
  if (midimsg::ParseIdentityReply(bytes, length, &identity)) {
    if (identity.networked) {
      fNetworked = 1;
      SetCableCounts(16, 16);
      std::printf("Networked version detected.\n");
      std::memcpy(fNetworkedVersion, identity.version, 4);
    } else {
      std::printf("Device version detected.\n");
      std::memcpy(fDeviceVersion, identity.version, 4);
      AdvanceStartup(kIdentityEvent);
    }
    return;
  }
  if (length == 1 && bytes[0] == 0xF7 && fStartupState != 0) {
    std::printf("Detected AV startup error, refreshing data\n");
    RefreshData();
    return;
  }
  if (!fSaveWalk) {
    Message2<UnknownMsgListener, const uint8_t*, const uint8_t*, unsigned long, unsigned long> messenger(
        &UnknownMsgListener::UnknownMsgReceived, bytes, static_cast<unsigned long>(length));
    NotifyDependents(messenger);
  }
}

void MIDIMediatorAV::HandleGroup2(const uint8_t* bytes, size_t length) {
  const uint8_t sub = bytes[5];
  const uint8_t index = length > 6 ? bytes[6] : 0;
  switch (sub) {
    case RS422Routing::kSubCode: {
      RS422Routing received(bytes, length);
      if (index == 0) CurrentRecord().fRouting0.UpdateFrom(received);
      if (index == 2) CurrentRecord().fRouting2.UpdateFrom(received);
      if (!fSaveWalk) {
        Message0<ChannelRoutingListener> messenger(&ChannelRoutingListener::ChannelRoutingReceived);
        NotifyDependents(messenger);
      }
      CurrentRecord().fRouting0.ClearAllFieldsValid();
      CurrentRecord().fRouting2.ClearAllFieldsValid();
      break;
    }
    case GlobalParameters::kSubCode:
      if (index == 0) {
        fGlobalParameters.UpdateFrom(GlobalParameters(bytes, length));
        if (!fSaveWalk) {
          Message0<GlobalParametersListener> messenger(&GlobalParametersListener::GlobalParametersReceived);
          NotifyDependents(messenger);
        }
        fGlobalParameters.ClearAllFieldsValid();
      }
      break;
    case SMPTEMsg::kSubCode:
      if (index == 0) {
        CurrentRecord().fSMPTE.UpdateFrom(SMPTEMsg(bytes, length));
        if (!fSaveWalk) {
          Message0<SmpteMsgListener> messenger(&SmpteMsgListener::SmpteMsgReceived);
          NotifyDependents(messenger);
        }
        CurrentRecord().fSMPTE.ClearAllFieldsValid();
      }
      break;
    case SyncMsg::kSubCode:
      if (index == 0) {
        CurrentRecord().fSync.UpdateFrom(SyncMsg(bytes, length));
        if (!fSaveWalk) {
          Message0<SyncMsgListener> messenger(&SyncMsgListener::SyncMsgReceived);
          NotifyDependents(messenger);
        }
        CurrentRecord().fSync.ClearAllFieldsValid();
      }
      break;
    case RemoteControlPanic::kSubCode:
      if (index == 0) {
        RemoteControlPanic panic(bytes, length);
        Message1<PanicListener, RemoteControlPanic*, RemoteControlPanic*> messenger(
            &PanicListener::RemoteControlPanicReceived, &panic);
        NotifyDependents(messenger);
      }
      break;
    case BulkDump::kSubCode: {
      std::printf("Bulk dump box id: %d\n", index);
      if (index == 8) {
        fNetworked = 1;
        SetCableCounts(16, 16);
      }
      BulkDump dump(bytes, length);
      if (!fSaveWalk) {
        Message1<BulkDumpListener, BulkDump*, BulkDump*> messenger(&BulkDumpListener::BulkDumpReceived, &dump);
        NotifyDependents(messenger);
      } else {
        // The models hear nothing while walking, but the setup file needs
        // every setup's cables: the walk keeps them itself.
        FillOutputCables(dump, fNetworked != 0);
        FillInputCables(dump);
      }
      break;
    }
    case SyncStatus::kSubCode:
      if (index == 0) {
        fSyncStatus.UpdateFrom(SyncStatus(bytes, length));
        Message0<SyncStatusListener> messenger(&SyncStatusListener::SyncStatusReceived);
        NotifyDependents(messenger);
        fSyncStatus.ClearAllFieldsValid();
      }
      break;
    default:
      std::printf("An unimportant msg was received.\n");
      break;
  }
  AdvanceStartup(sub);
}

void MIDIMediatorAV::HandleGroup7(const uint8_t* bytes, size_t length) {
  const uint8_t sub = bytes[5];
  const uint8_t index = length > 6 ? bytes[6] : 0;
  switch (sub) {
    case 0x15:  // a pedal message, decoded by the pedal models
      if (!fSaveWalk) {
        Message2<PedalMsgListener, const uint8_t*, const uint8_t*, unsigned long, unsigned long> messenger(
            &PedalMsgListener::PedalMsgReceived, bytes, static_cast<unsigned long>(length));
        NotifyDependents(messenger);
      }
      break;
    case PedalCurveTableMsg::kSubCode: {
      PedalCurveTableMsg table(bytes, length);
      if (!fSaveWalk) {
        Message1<PedalCurveTableListener, PedalCurveTableMsg*, PedalCurveTableMsg*> messenger(
            &PedalCurveTableListener::PedalCurveTableReceived, &table);
        NotifyDependents(messenger);
      }
      // Only a table with bit 0 of byte 6 moves the start-up on.
      if (!(table.Byte(6) & 0x01)) return;
      break;
    }
    case 0x17:  // a knob message
      if (!fSaveWalk) {
        Message2<KnobMsgListener, const uint8_t*, const uint8_t*, unsigned long, unsigned long> messenger(
            &KnobMsgListener::KnobMsgReceived, bytes, static_cast<unsigned long>(length));
        NotifyDependents(messenger);
      }
      break;
    case BaseSetupOrModifierName::kSubCode:
      if (length > 9 && bytes[9] == 0 && index == 0 && !fSaveWalk) {
        BaseSetupOrModifierName name(bytes, length);
        Message1<BaseSetupModifierNameListener, BaseSetupOrModifierName*, BaseSetupOrModifierName*> messenger(
            &BaseSetupModifierNameListener::BaseSetupModifierNameReceived, &name);
        NotifyDependents(messenger);
      }
      break;
    case ActivateBaseSetup::kSubCode:
      if (index == 0) {
        SelectBaseSetup(ActivateBaseSetup(bytes, length).Byte(8));
        if (!fSaveWalk) {
          Message0<ActiveBaseSetupListener> messenger(&ActiveBaseSetupListener::ActiveBaseSetupChanged);
          NotifyDependents(messenger);
        }
      }
      break;
    case PatchMsg::kSubCode: {
      CurrentRecord().fPatch.UpdateFrom(PatchMsg(bytes, length));
      Message0<PatchListener> messenger(&PatchListener::PatchReceived);
      NotifyDependents(messenger);
      CurrentRecord().fPatch.ClearAllFieldsValid();
      break;
    }
    case MemoryRemaining::kSubCode:
      if (index == 0) {
        fMemoryRemaining.UpdateFrom(MemoryRemaining(bytes, length));
        Message0<MemoryRemainingListener> messenger(&MemoryRemainingListener::MemoryRemainingReceived);
        NotifyDependents(messenger);
        fMemoryRemaining.ClearAllFieldsValid();
      }
      break;
    case PresetTrigger::kSubCode: {
      PresetTrigger received(bytes, length);
      fPresetTrigger.UpdateFrom(received);
      Message1<PresetTriggerListener, PresetTrigger*, PresetTrigger*> messenger(
          &PresetTriggerListener::PresetTriggerReceived, &received);
      NotifyDependents(messenger);
      fPresetTrigger.ClearAllFieldsValid();
      break;
    }
    case PedalType2Msg::kSubCode:
      CurrentRecord().fPedalType2.UpdateFrom(PedalType2Msg(bytes, length));
      if (!fSaveWalk) {
        Message0<PedalType2Listener> messenger(&PedalType2Listener::PedalType2Received);
        NotifyDependents(messenger);
      }
      CurrentRecord().fPedalType2.ClearAllFieldsValid();
      break;
    default:
      return;
  }
  AdvanceStartup(sub);
}

void MIDIMediatorAV::HandleGroup20(const uint8_t* bytes, size_t length) {
  if (length <= 8) return;
  if (bytes[8] == midimsg::kGSIDTag) {
    std::printf("Got GSID\n");
    if (length > 10) fBoxNumber = bytes[10];
    SendBytes(midimsg::RequestUniqueID(fBoxNumber));
  } else if (bytes[8] == midimsg::kUniqueIDTag) {
    std::printf("Got uniqueID\n");
    if (length > 14) {
      std::memcpy(fUniqueID, bytes + 10, midimsg::kUniqueIDLength);
      fUniqueIDKnown = true;
    }
  }
}

void MIDIMediatorAV::SendActivateBaseSetup(uint8_t setup) {
  ActivateBaseSetup activate;
  activate.GetField(2).Set(setup);
  SendMsg(activate);
  if (GetDescription().modelId == kModelChronvaleAV) {
    RequestCurrentBaseSetup request;
    SendMsg(request);
  }
}

void MIDIMediatorAV::SendRequestBulkDump(uint8_t box) {
  RequestBulkDump request;
  request.GetField(0).Set(box);
  SendMsg(request);
}

void MIDIMediatorAV::SendRequestRS422Routing(uint8_t port) {
  RequestRS422Routing request;
  request.PutByte(6, port);
  SendMsg(request);
}

void MIDIMediatorAV::AdvanceStartup(uint8_t event) {
  const uint32_t before = fStartupState;
  switch (fStartupState) {
    case 1:
      if (event == kIdentityEvent) {
        for (uint8_t setup = 1; setup <= kBaseSetupCount; ++setup) {
          RequestBaseSetupName request;
          request.GetField(2).Set(setup);
          SendMsg(request);
        }
        SendBytes(midimsg::RequestGSID());
        RequestCurrentBaseSetup current;
        SendMsg(current);
        fStartupState = 2;
      }
      break;
    case 2:
      if (event == ActivateBaseSetup::kSubCode) {
        if (GetDescription().modelId == kModelChronvaleAV) {
          RequestUserControl request;
          SendMsg(request);
        } else {
          RequestPedalType2 request;
          SendMsg(request);
        }
        fStartupState = 9;
      }
      break;
    case 9:
      if (event == PedalCurveTableMsg::kSubCode) {
        SendRequestRS422Routing(2);
        fStartupState = 3;
      } else if (event == PedalType2Msg::kSubCode) {
        SendRequestBulkDump(0);
        fStartupState = 5;
      }
      break;
    case 3:
      if (event == RS422Routing::kSubCode) {
        SendRequestBulkDump(8);
        RunMessageLoop(250);
        SendRequestBulkDump(0);
        fStartupState = 5;
      }
      break;
    case 5:
      if (event == BulkDump::kSubCode) {
        SendRequestRS422Routing(0);
        fStartupState = 4;
      }
      break;
    case 4:
      if (event == RS422Routing::kSubCode) {
        RequestGlobalParameters request;
        SendMsg(request);
        fStartupState = 6;
      }
      break;
    case 6:
      if (event == GlobalParameters::kSubCode) {
        SettleGlobalParameters();
        RequestMemoryRemaining memory;
        SendMsg(memory);
        RequestSMPTEMsg smpte;
        SendMsg(smpte);
        fStartupState = 7;
      }
      break;
    case 7:
      if (event == SMPTEMsg::kSubCode) {
        RequestSync request;
        SendMsg(request);
        fStartupState = 8;
      }
      break;
    case 8:
      if (event == SyncMsg::kSubCode) {
        fStartupState = 0;
        SendMmc(kStartupMmc, sizeof(kStartupMmc));
      }
      break;
    default:
      break;
  }
  if (fStartupState != before) AwaitReply();
  if (event == SyncMsg::kSubCode) OnStartupComplete();
}

void MIDIMediatorAV::OnStartupComplete() {
  CurrentRecord().fLoaded = 1;
  if (!fSaveWalk) {
    TellDataIsCurrent(kInterfaceDataCurrent);
    return;
  }
  fStartupState = 2;
  for (uint8_t setup = 1; setup <= kBaseSetupCount; ++setup)
    if (!Record(setup).fLoaded) {
      SendActivateBaseSetup(static_cast<uint8_t>(CurrentSetupNumber() + 1));
      AwaitReply();
      return;
    }
  fSaveWalk = 0;
  SelectBaseSetup(fRememberedSetup);
  TellDataIsCurrent(kInterfaceSaveWalkDone);
  SendActivateBaseSetup(fRememberedSetup);
  AwaitReply();
}

void MIDIMediatorAV::BeginSaveWalk() {
  MidiDataAV::SetAllFieldsValid();
  fRememberedSetup = CurrentSetupNumber();
  SendMsg(CurrentRecord().fName);
  fSaveWalk = 1;
  fStartupState = 2;
  SendActivateBaseSetup(1);
  AwaitReply();
}

void MIDIMediatorAV::FullReset() {
  FullHwReset reset;
  SendMsg(reset);
  for (int step = 0; step < 20; ++step) {
    RunMessageLoop(100);
    TellDataIsCurrent(kInterfaceActivity);
  }
  // Without a learned ID the write would give the interface box 0 and ID
  // 00000: the interface keeps what it has instead.
  if (fUniqueIDKnown) SendBytes(midimsg::WriteUniqueID(fBoxNumber, fUniqueID));
  if (fNetworked) {
    Field* byte8 = fGlobalParameters.FieldAt(8);
    byte8->Set((byte8->Get() | 4) & 0x3F);
    fGlobalParameters.modified = 1;
    SendMsg(fGlobalParameters);
  }
}

void MIDIMediatorAV::GetUniqueID(uint8_t out[midimsg::kUniqueIDLength]) const {
  std::memcpy(out, fUniqueID, midimsg::kUniqueIDLength);
}

void MIDIMediatorAV::SetUniqueID(const uint8_t id[midimsg::kUniqueIDLength]) {
  std::memcpy(fUniqueID, id, midimsg::kUniqueIDLength);
  fUniqueIDKnown = true;
  SendBytes(midimsg::WriteUniqueID(fBoxNumber, fUniqueID));
}

void MIDIMediatorAV::SendMmc(const uint8_t* command, size_t count) {
  SendBytes(midimsg::MmcCommand(fGlobalParameters.Byte(9), command, count));
}

void MIDIMediatorAV::SettleGlobalParameters() {
  Field* byte14 = fGlobalParameters.FieldAt(14);
  if (!(byte14->Get() & 0x08)) return;
  byte14->Set(byte14->Get() & ~0x08u);
  fGlobalParameters.modified = 1;
  SendMsg(fGlobalParameters);
}
