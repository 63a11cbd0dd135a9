#include "drivers/interface/host/SelectorSwitch.h"

#include <cstring>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/shell/ParamBlockReader.h"

namespace {

const SelectorSwitch::Entry kTable[SelectorSwitch::kLastSelector + 1] = {
    {"CheckApiVersion", "", true},  // 0
    {nullptr, "", false},  // 1
    {nullptr, "", false},  // 2
    {"GetDriverVersion", "b", false},  // 3
    {"GetDeviceModel", "d", true},  // 4
    {"DeviceHasCapability", "du", true},  // 5
    {"RegisterClient", "ut", true},  // 6
    {"UnregisterClient", "u", false},  // 7
    {"StartClientAudio", "u", false},  // 8
    {"StopClientAudio", "u", false},  // 9
    {"MapClientBuffers", "u", false},  // 10
    {"UnmapClientBuffers", "u", false},  // 11
    {"SetClientBufferTarget", "ut", false},  // 12
    {"SetClientTickTarget", "ut", false},  // 13
    {"Reserved14", "", false},  // 14
    {"GetDeviceIdAtIndex", "bu", false},  // 15
    {"IsDeviceReady", "d", true},  // 16
    {"DeviceExistsAndReady", "d", true},  // 17
    {"IsDeviceConnected", "d", true},  // 18
    {"GetDeviceInfoString", "dub", false},  // 19
    {"GetNthOptionName", "dub", true},  // 20
    {"GetNthOptionChoiceName", "duub", true},  // 21
    {"GetNthOption", "du", true},  // 22
    {"SetNthOption", "duu", false},  // 23
    {"SaveDriverPrefs", "", false},  // 24
    {"GetSampleRateAtIndex", "u", true},  // 25
    {"SampleRateChangeNeedsRestart", "u", true},  // 26
    {"DeviceSupportsSampleRate", "du", true},  // 27
    {"SetSampleRate", "ux", false},  // 28
    {"GetSampleRate", "", true},  // 29
    {"GetClockMasterValue", "", true},  // 30
    {"GetClockSourceAtIndex", "u", true},  // 31
    {"GetClockSourceName", "ub", false},  // 32
    {"IsClockSourceAlwaysAvailable", "u", true},  // 33
    {"IsClockSourceTimecode", "u", true},  // 34
    {"GetClockSource", "", true},  // 35
    {"SetClockSource", "u", false},  // 36
    {"AreClientBuffersUnmapped", "", true},  // 37
    {"BeginConfigChange", "", true},  // 38
    {"IsConfigChangeOpen", "", true},  // 39
    {"EndConfigChange", "x", false},  // 40
    {"GetOpticalSourceName", "dub", true},  // 41
    {"GetOpticalDestName", "dub", true},  // 42
    {"GetOpticalSource", "d", true},  // 43
    {"GetOpticalDest", "d", true},  // 44
    {"SetOpticalSource", "dux", false},  // 45
    {"SetOpticalDest", "dux", false},  // 46
    {"GetInputChannelCount", "", true},  // 47
    {"GetInputChannelCode", "u", true},  // 48
    {"GetInputChannelIndex", "up", true},  // 49
    {"GetInputChannelName", "ub", false},  // 50
    {"GetInputChannelKind", "u", true},  // 51
    {"GetInputChannelDeviceId", "bu", false},  // 52
    {"GetOutputChannelCount", "", true},  // 53
    {"GetOutputChannelCode", "u", true},  // 54
    {"GetOutputChannelIndex", "up", true},  // 55
    {"GetOutputChannelName", "ub", false},  // 56
    {"GetOutputChannelKind", "u", true},  // 57
    {"GetOutputChannelDeviceId", "bu", false},  // 58
    {"GetChannelPairPartner", "uu", true},  // 59
    {"GetBufferSizeAtIndex", "u", true},  // 60
    {"SetBufferSize", "ux", false},  // 61
    {"GetBufferSize", "", true},  // 62
    {"GetInputLatency", "", true},  // 63
    {"GetOutputLatency", "", true},  // 64
    {"SetMonitorTakeover", "uu", false},  // 65
    {"GetMonitorTakeover", "b", true},  // 66
    {"CanMonitorInput", "u", true},  // 67
    {"SetMonitorInput", "duuu", false},  // 68
    {"GetMonitorInput", "dppp", false},  // 69
    {"GetDefaultMonitorInput", "dpp", false},  // 70
    {"GetPedalEnabled", "", true},  // 71
    {"SetPedalEnabled", "u", false},  // 72
    {"SetPedalKey", "uuu", false},  // 73
    {"GetPedalKey", "upp", false},  // 74
    {"GetDeviceFeatureWord", "d", true},  // 75
    {"GetReturnAssignName", "dub", true},  // 76
    {"GetReturnAssign", "d", true},  // 77
    {"GetPhonesAssignName", "dub", true},  // 78
    {"GetPhonesAssign", "d", true},  // 79
    {"SetPhonesAssign", "du", false},  // 80
    {"RecallHardwarePreset", "du", false},  // 81
    {"ReadHardwarePresetName", "dub", true},  // 82
    {"StoreHardwarePreset", "dub", false},  // 83
    {"SetMixerNotify", "uu", false},  // 84
    {"CommitMixer", "d", false},  // 85
    {"SetMixInputSolo", "duuu", false},  // 86
    {"SetMixInputMute", "duuu", false},  // 87
    {"SetInputSwitchA", "duu", false},  // 88
    {"SetInputSwitchB", "duu", false},  // 89
    {"SetMixInputLevel", "duuu", false},  // 90
    {"SetMixInputPan", "duuu", false},  // 91
    {"SetInputFlagC", "duu", false},  // 92
    {"SetInputTrim", "duu", false},  // 93
    {"SetInputFlagD", "duu", false},  // 94
    {"SetMixMute", "duu", false},  // 95
    {"SetMixFader", "duu", false},  // 96
    {"SetMixOutput", "duu", false},  // 97
    {"SetMixerEnabled", "du", false},  // 98
    {"GetMixerState", "dp", false},  // 99
    {"GetMixerMeters", "dpp", false},  // 100
    {"EnableMidiPort", "du", false},  // 101
    {"SetMidiReceiver", "ut", false},  // 102
    {"SendMidiBytes", "dpu", true},  // 103
    {"SetPanelOwner", "uu", false},  // 104
    {"RefreshPanels", "", false},  // 105
    {"SendPanelEvent", "uuuu", false},  // 106
    {"GetTimecodeTransportState", "", true},  // 107
    {"SetSMPTEOwner", "uu", false},  // 108
    {"GetSMPTEOwner", "b", true},  // 109
    {"SetSMPTEFormat", "uuu", false},  // 110
    {"GetSMPTEFrameRate", "", true},  // 111
    {"GetSMPTEFrameFormat", "", true},  // 112
    {"SetSMPTEFreewheel", "uu", false},  // 113
    {"GetSMPTEFreewheelAddress", "", true},  // 114
    {"GetSMPTEFreewheelClock", "", true},  // 115
    {"GetSMPTESourceAtIndex", "u", true},  // 116
    {"GetSMPTESourceName", "ub", false},  // 117
    {"SetSMPTESource", "u", false},  // 118
    {"GetSMPTESource", "", true},  // 119
    {"Reserved120", "x", false},  // 120
    {"Reserved121", "", true},  // 121
    {"SetSMPTEGenerationMode", "u", false},  // 122
    {"GetSMPTEGenerationMode", "", true},  // 123
    {"StartSMPTEGenerator", "uu", false},  // 124
    {"StopSMPTEGenerator", "", false},  // 125
    {"IsSMPTEReaderLocked", "", true},  // 126
    {"GetSMPTEReaderTime", "", true},  // 127
    {"GetSMPTEDestAtIndex", "u", true},  // 128
    {"GetSMPTEDestName", "upb", false},  // 129
    {"SetSMPTEDestination", "u", false},  // 130
    {"GetSMPTEDestination", "", true},  // 131
    {"SetSMPTEOutputLevel", "u", false},  // 132
    {"GetSMPTEOutputLevel", "", true},  // 133
    {"ReadDeviceRegister", "du", true},  // 134
    {"WriteDeviceRegister", "duu", false},  // 135
    {"IsAudioRunning", "", true},  // 136
    {"SetTalkbackInput", "du", false},  // 137
    {"SetListenbackInput", "du", false},  // 138
    {"SetTalkbackDimLevel", "du", false},  // 139
    {"SetListenbackDimLevel", "du", false},  // 140
    {"SetTalkbackOutput", "duu", false},  // 141
    {"SetListenbackOutput", "duu", false},  // 142
    {"SetTalkback", "du", false},  // 143
    {"SetListenback", "du", false},  // 144
    {"SetTalkbackLink", "du", false},  // 145
    {"IsTalkbackSupported", "d", true},  // 146
    {"GetTalkbackInput", "d", true},  // 147
    {"GetListenbackInput", "d", true},  // 148
    {"GetTalkbackDimLevel", "d", true},  // 149
    {"GetListenbackDimLevel", "d", true},  // 150
    {"GetTalkbackOutput", "du", true},  // 151
    {"GetListenbackOutput", "du", true},  // 152
    {"GetTalkback", "d", true},  // 153
    {"GetListenback", "d", true},  // 154
    {"GetTalkbackLink", "d", true},  // 155
    {"GetMonitorConfig", "dp", false},  // 156
    {"ApplyTalkbackConfig", "d", false},  // 157
    {"ResetMixer", "d", false},  // 158
    {"IsDeviceTransportReady", "d", true},  // 159
    {"GetDeviceTransportStatus", "d", true},  // 160
    {"GetMainsOutsVolumeAssign", "d", true},  // 161
    {"SetMainsOutsVolumeAssign", "du", false},  // 162
    {"GetDeviceRateState", "d", true},  // 163
    {"GetWaveFlags", "", true},  // 164
    {"SetWaveFlags", "uu", false},  // 165
    {"AnyDeviceHasPedal", "", true},  // 166
    {"GetDeviceUniqueId", "up", false},  // 167
    {"GetChannelBank", "uu", true},  // 168
    {"GetChannelBankIndex", "uu", true},  // 169
    {"SetMixInputBalance", "duuu", false},  // 170
    {"SetMixInputWidth", "duuu", false},  // 171
    {"SetMixInputStereo", "duuy", false},  // 172
    {"SetInputPairing", "duy", false},  // 173
    {"GetBankModeName", "duybu", true},  // 174
    {"GetSRCMode", "du", true},  // 175
    {"GetSRCModeName", "dbu", true},  // 176
    {"SetSRCMode", "duu", false},  // 177
    {"GetAddAudioDelay", "d", true},  // 178
    {"GetAddAudioDelayName", "dbu", true},  // 179
    {"SetAddAudioDelay", "du", false},  // 180
    {"GetPMeters", "d", true},  // 181
    {"GetPMetersName", "dbu", true},  // 182
    {"SetPMeters", "du", false},  // 183
    {"GetBankMode", "duy", true},  // 184
    {"SetBankMode", "duyu", false},  // 185
    {"GetMainConfigWord", "d", true},  // 186
    {"GetDeviceParameter", "du", true},  // 187
    {"GetWordOut", "d", true},  // 188
    {"GetWordOutName", "dbu", true},  // 189
    {"SetWordOut", "du", false},  // 190
    {"SetSyncAudioToVideo", "du", false},  // 191
    {"GetSyncAudioToVideo", "d", true},  // 192
    {"GetMixerMessageMaxSize", "d", true},  // 193
    {"ReadMixerMessage", "dp", false},  // 194
    {"SendMixerMessage", "dp", false},  // 195
    {"PeekMixerMessage", "dpp", false},  // 196
    {"HasVideoSync", "d", true},  // 197
    {"SetMainConfigWord", "du", false},  // 198
    {"GetDeviceFlag", "du", true},  // 199
    {"GetEngineState", "", true},  // 200
    {"GetGenericItem", "du", true},  // 201
    {"GetGenericItemName", "duubp", true},  // 202
    {"SetGenericItem", "duu", true},  // 203
    {"ReadMeterBlock", "dp", false},  // 204
    {"GetClockSourceDeviceId", "ub", false},  // 205
    {"GetDeviceClockSource", "d", true},  // 206
    {"SetDeviceClockSource", "du", false},  // 207
    {"SetInputFlagB", "duu", false},  // 208
};

uint32_t KindSize(char kind) {
  switch (kind) {
    case 'd':
    case 'p':
      return 8;
    case 'b':
      return sizeof(BufferDescriptor);
    case 't':
      return sizeof(ClientTarget);
    case 'y':
      return 1;
    default:
      return 4;
  }
}

// Selectors whose method the host has.
bool Built(uint32_t selector) {
  if (selector >= 4 && selector <= 18) return true;
  if (selector >= 24 && selector <= 40) return true;
  if (selector >= 60 && selector <= 64) return true;
  if (selector >= 205 && selector <= 207) return true;
  switch (selector) {
    case 120:
    case 121:
    case 136:
    case 164:
    case 165:
      return true;
    default:
      return false;
  }
}

}  // namespace

const SelectorSwitch::Entry* SelectorSwitch::EntryOf(uint32_t selector) {
  return selector <= kLastSelector ? &kTable[selector] : nullptr;
}

uint32_t SelectorSwitch::ParamBlockSize(uint32_t selector) {
  const Entry* entry = EntryOf(selector);
  if (!entry || !entry->name || selector == 0) return 0;
  uint32_t size = sizeof(uint64_t);
  for (const char* k = entry->kinds; *k; ++k) size += KindSize(*k);
  return size;
}

bool SelectorSwitch::IsBuilt(uint32_t selector) { return selector <= kLastSelector && Built(selector); }

uint32_t SelectorSwitch::CallMethod(ApiSession& session, uint32_t selector, uint64_t paramBlock) {
  if (selector == 0) return ApiSession::CheckApiVersion(paramBlock);
  const Entry* entry = EntryOf(selector);
  // Unserved selectors read and write nothing, not even the StatusBlock.
  if (!entry || !entry->name) return 0;

  // A bad address in what the operation reads raises a fault, which ends
  // a user request with the fault's status.
  ParamBlockReader reader(paramBlock, session.Mode());
  StatusBlock* status = reader.Status();
  Arguments args{};
  uint32_t n = 0;
  for (const char* k = entry->kinds; *k && n < kMaxArguments; ++k, ++n) {
    switch (*k) {
      case 'd':
      case 'p':
        args.value[n] = reader.U64();
        break;
      case 'b':
        args.buffer = reader.Buffer();
        args.value[n] = args.buffer.address;
        break;
      case 't':
        args.target = reader.Target();
        // Notifications for this target go to the calling session.
        args.target.session = session.Id();
        break;
      case 'y':
        args.value[n] = reader.Byte();
        break;
      case 'x':
        reader.Skip(sizeof(uint32_t));
        break;
      default:
        args.value[n] = reader.U32();
        break;
    }
  }

  DriverHoster* host = DriverHoster::Instance(status);
  if (!host || status->code != 0) return 0;
  const uint32_t result = Dispatch(*host, session, selector, status, args);
  return entry->returnsValue ? result : 0;
}

uint32_t SelectorSwitch::Dispatch(DriverHoster& host, ApiSession& session, uint32_t selector, StatusBlock* status,
                                  const Arguments& a) {
  const auto u = [&a](int i) { return static_cast<uint32_t>(a.value[i]); };
  switch (selector) {
    case 4:
      return host.GetDeviceModel(status, a.value[0]);
    case 5:
      return host.DeviceHasCapability(status, a.value[0], u(1));
    case 6: {
      const uint32_t id = host.RegisterClient(status, u(0), a.target);
      // Kernel sessions register through the gateway too: the client goes
      // with its session when that detaches.
      host.SetClientSession(id, session.Id());
      return id;
    }
    case 7:
      host.UnregisterClient(status, u(0));
      return 0;
    case 12:
      host.SetClientBufferTarget(status, u(0), a.target);
      return 0;
    case 13:
      host.SetClientTickTarget(status, u(0), a.target);
      return 0;
    case 14:
    case 120:
    case 121:
      return 0;
    case 15:
      host.GetDeviceIdAtIndex(status, a.buffer.address, a.buffer.capacity, u(1), session.Mode());
      return 0;
    case 16:
      return host.IsDeviceReady(status, a.value[0]);
    case 17:
      return host.DeviceExistsAndReady(status, a.value[0]);
    case 18:
      return host.IsDeviceConnected(status, a.value[0]);
    case 8:
      host.StartClientAudio(status, u(0));
      return 0;
    case 9:
      host.StopClientAudio(status, u(0));
      return 0;
    case 10:
      host.MapClientBuffers(status, u(0));
      return 0;
    case 11:
      host.UnmapClientBuffers(status, u(0));
      return 0;
    case 24:
      host.SaveDriverPrefs(status);
      return 0;
    case 25:
      return host.GetSampleRateAtIndex(status, u(0));
    case 26:
      return host.SampleRateChangeNeedsRestart(status, u(0));
    case 27:
      return host.DeviceSupportsSampleRate(status, a.value[0], u(1));
    case 28:
      host.SetSampleRate(status, u(0));
      return 0;
    case 29:
      return host.GetSampleRate(status);
    case 30:
      return host.GetClockMasterValue(status);
    case 31:
      return host.GetClockSourceAtIndex(status, u(0));
    case 32:
      host.GetClockSourceName(status, u(0), a.buffer.address, a.buffer.capacity, session.Mode());
      return 0;
    case 33:
      return host.IsClockSourceAlwaysAvailable(status, u(0));
    case 34:
      return host.IsClockSourceTimecode(status, u(0));
    case 35:
      return host.GetClockSource(status);
    case 36:
      host.SetClockSource(status, u(0));
      return 0;
    case 37:
      return host.AreClientBuffersUnmapped(status);
    case 38:
      return host.BeginConfigChange(status);
    case 39:
      return host.IsConfigChangeOpen(status);
    case 40:
      host.EndConfigChange(status);
      return 0;
    case 60:
      return host.GetBufferSizeAtIndex(status, u(0));
    case 61:
      host.SetBufferSize(status, u(0));
      return 0;
    case 62:
      return host.GetBufferSize(status);
    case 63:
      return host.GetInputLatency(status);
    case 64:
      return host.GetOutputLatency(status);
    case 136:
      return host.IsAudioRunning(status);
    case 164:
      return host.GetWaveFlags(status);
    case 165:
      host.SetWaveFlags(status, u(0), u(1));
      return 0;
    case 205:
      host.GetClockSourceDeviceId(status, u(0), a.buffer.address, a.buffer.capacity, session.Mode());
      return 0;
    case 206:
      return host.GetDeviceClockSource(status, a.value[0]);
    case 207:
      host.SetDeviceClockSource(status, a.value[0], u(1));
      return 0;
    default:
      return NotBuilt(host, selector, status, a);
  }
}

uint32_t SelectorSwitch::NotBuilt(DriverHoster& host, uint32_t selector, StatusBlock* status,
                                  const Arguments& a) {
  // The device, its driver model or the setting the operation names is not
  // in this driver yet: a named device that is absent is unknown (27); one
  // that is present lacks the sub-object (13). Operations that name no
  // device answer as with no device attached (4) while none is connected.
  const Entry* entry = EntryOf(selector);
  if (entry->kinds[0] == 'd') {
    const bool present = host.FindDevice(a.value[0]) != nullptr;
    DriverHoster::SetDriverError(status, present ? kErrorNoMemory : kErrorUnknownDevice, "DriverHoster",
                                 static_cast<long>(selector));
    return 0;
  }
  DriverHoster::SetDriverError(status, host.CountConnected() == 0 ? kErrorNoDevice : kErrorNoMemory,
                               "DriverHoster", static_cast<long>(selector));
  return 0;
}

void SelectorSwitch::ClientRegistered(uint32_t clientId, uint64_t sessionId, FILE_OBJECT* fileObject) {
  DriverHoster* host = DriverHoster::Existing();
  if (!host) return;
  host->SetClientSession(clientId, sessionId);
  host->SetClientFile(clientId, fileObject);
}

void SelectorSwitch::SessionDetaching(uint64_t sessionId, FILE_OBJECT* fileObject) {
  DriverHoster* host = DriverHoster::Existing();
  if (!host) return;
  host->UnregisterSessionClients(sessionId);
  host->UnregisterFileClients(fileObject);
}
