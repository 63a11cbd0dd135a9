#include "drivers/interface/host/SelectorSwitch.h"

#include <cstring>
#include <vector>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/shell/ParamBlockReader.h"
#include "platform/wdm/probe.h"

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

// What an operation's caller addresses must allow: the bytes it reads or
// writes there, probed in the caller's context before the host runs.
struct Probe {
  uint8_t argument;  // index in the table's order
  uint32_t bytes;    // 0: a text buffer of the descriptor's capacity
  bool write;
};

constexpr uint32_t kTextBytes = 0;
constexpr uint32_t kMaxTextChars = 260;

// The probes of the operations with caller buffers; the first unused slot
// has 0xFF as its argument.
struct ProbeRow {
  uint32_t selector;
  Probe probes[3];
};

const ProbeRow kProbes[] = {
    {3, {{0, kTextBytes, true}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {32, {{1, kTextBytes, true}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {19, {{2, kTextBytes, true}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {20, {{2, kTextBytes, true}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {21, {{3, kTextBytes, true}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {41, {{2, kTextBytes, true}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {42, {{2, kTextBytes, true}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {49, {{1, 4, true}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {50, {{1, kTextBytes, true}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {55, {{1, 4, true}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {56, {{1, kTextBytes, true}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {69, {{1, 4, true}, {2, 4, true}, {3, 4, true}}},
    {70, {{1, 4, true}, {2, 4, true}, {0xFF, 0, false}}},
    {74, {{1, 4, true}, {2, 4, true}, {0xFF, 0, false}}},
    {76, {{2, kTextBytes, true}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {78, {{2, kTextBytes, true}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {83, {{2, kTextBytes, false}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {99, {{1, 4468, true}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {100, {{1, 8, false}, {2, 144, true}, {0xFF, 0, false}}},
    {109, {{0, kTextBytes, true}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {117, {{1, kTextBytes, true}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {129, {{1, 4, true}, {2, kTextBytes, true}, {0xFF, 0, false}}},
    {156, {{1, 144, true}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {167, {{1, 8, true}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {174, {{3, kTextBytes, true}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {176, {{1, kTextBytes, true}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {179, {{1, kTextBytes, true}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {182, {{1, kTextBytes, true}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {189, {{1, kTextBytes, true}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {194, {{1, 260, true}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {195, {{1, 260, false}, {0xFF, 0, false}, {0xFF, 0, false}}},
    {196, {{1, 8, false}, {2, 260, true}, {0xFF, 0, false}}},
    {202, {{3, kTextBytes, true}, {4, 4, true}, {0xFF, 0, false}}},
    {204, {{1, 388, true}, {0xFF, 0, false}, {0xFF, 0, false}}},
};

// Every argument address the operation will touch, with the size it uses
// there and whether it writes: region(argument, address, bytes, write).
template <class Region>
void ForEachCallerRegion(uint32_t selector, const SelectorSwitch::Arguments& a, Region region) {
  switch (selector) {
    case 82: {
      // The 16-byte slot name, as far as the buffer reaches.
      const uint64_t room = static_cast<uint64_t>(a.buffer.capacity) * sizeof(char16_t);
      region(0xFF, a.buffer.address, room < 16 ? room : 16, true);
      return;
    }
    case 52:
    case 58:
      if (a.buffer.capacity >= sizeof(uint32_t)) region(0xFF, a.buffer.address, sizeof(uint32_t), true);
      return;
    case 15:
    case 205:
      // The u64 device id, written only into a buffer that can hold it.
      if (a.buffer.capacity >= sizeof(uint64_t)) region(0xFF, a.buffer.address, sizeof(uint64_t), true);
      return;
    case 103:
      region(1, a.value[1], static_cast<uint32_t>(a.value[2]), false);
      return;
    default:
      break;
  }
  for (const ProbeRow& row : kProbes) {
    if (row.selector != selector) continue;
    for (const Probe& p : row.probes) {
      if (p.argument == 0xFF) break;
      if (p.bytes == kTextBytes) {
        const uint32_t chars = a.buffer.capacity < kMaxTextChars ? a.buffer.capacity : kMaxTextChars;
        region(p.argument, a.value[p.argument], static_cast<uint64_t>(chars) * sizeof(char16_t), p.write);
      } else {
        region(p.argument, a.value[p.argument], p.bytes, p.write);
      }
    }
    return;
  }
}

// A fault raised here ends the request before anything is written.
void ProbeCallerMemory(uint32_t selector, const SelectorSwitch::Arguments& a, KPROCESSOR_MODE mode) {
  if (mode != UserMode) return;
  ForEachCallerRegion(selector, a, [mode](uint8_t, uint64_t address, uint64_t bytes, bool write) {
    if (address && bytes) ParamBlockReader::CheckCallerBuffer(address, bytes, write, mode);
  });
}

// A user caller's memory is the caller's, reached only through the
// kernel's copies (the caller may be a program of another process): the
// host works on kernel copies of the StatusBlock and of every region the
// operation touches, which go back to the caller when it is done, also
// when it ends in a fault. The host then works on kernel memory only: the
// calls that take a mode are given KernelMode, and a clock source name is
// made at most as long as the other texts (the copy's length).
class CallerCopies {
 public:
  CallerCopies(uint32_t selector, SelectorSwitch::Arguments& a, StatusBlock* userStatus, KPROCESSOR_MODE mode)
      : fUserStatus(mode == UserMode ? userStatus : nullptr) {
    if (!fUserStatus) return;
    if (!platform::wdm::CopyFromUserMemory(&fStatus, fUserStatus, sizeof fStatus))
      ExRaiseStatus(STATUS_ACCESS_VIOLATION);
    if (selector == 32 && a.buffer.capacity > kMaxTextChars) a.buffer.capacity = kMaxTextChars;
    ForEachCallerRegion(selector, a, [&](uint8_t argument, uint64_t address, uint64_t bytes, bool write) {
      if (!address || !bytes) return;
      Region r{address, write, std::vector<uint8_t>(static_cast<size_t>(bytes))};
      if (!platform::wdm::CopyFromUserMemory(r.bytes.data(), reinterpret_cast<const void*>(address), r.bytes.size()))
        ExRaiseStatus(STATUS_ACCESS_VIOLATION);
      const uint64_t copy = reinterpret_cast<uint64_t>(r.bytes.data());
      (void)argument;
      for (uint64_t& value : a.value)
        if (value == address) value = copy;
      if (a.buffer.address == address) a.buffer.address = copy;
      fRegions.push_back(std::move(r));
    });
  }
  ~CallerCopies() {
    if (!fUserStatus) return;
    for (const Region& r : fRegions)
      if (r.write) platform::wdm::CopyToUserMemory(reinterpret_cast<void*>(r.address), r.bytes.data(), r.bytes.size());
    platform::wdm::CopyToUserMemory(fUserStatus, &fStatus, sizeof fStatus);
  }
  CallerCopies(const CallerCopies&) = delete;
  CallerCopies& operator=(const CallerCopies&) = delete;
  // The StatusBlock the host writes.
  StatusBlock* Status(StatusBlock* userStatus) { return fUserStatus ? &fStatus : userStatus; }

 private:
  struct Region {
    uint64_t address;
    bool write;
    std::vector<uint8_t> bytes;
  };
  StatusBlock* fUserStatus;
  StatusBlock fStatus{};
  std::vector<Region> fRegions;
};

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

bool SelectorSwitch::IsBuilt(uint32_t selector) {
  const Entry* entry = EntryOf(selector);
  return entry && entry->name;
}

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

  ProbeCallerMemory(selector, args, session.Mode());
  CallerCopies copies(selector, args, status, session.Mode());
  status = copies.Status(status);

  DriverHoster* host = DriverHoster::Instance(status);
  if (!host || status->code != 0) return 0;
  // Kernel clients (kind 0) are handed kernel addresses of the buffer
  // block; they come through the gateway, never from a user program.
  if (selector == 6 && static_cast<uint32_t>(args.value[0]) == 0 && session.Mode() == UserMode) {
    DriverHoster::SetDriverError(status, kErrorBadParameter, "DriverHoster", 6);
    return 0;
  }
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
      host.GetDeviceIdAtIndex(status, a.buffer.address, a.buffer.capacity, u(1), KernelMode);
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
      host.GetClockSourceName(status, u(0), a.buffer.address, a.buffer.capacity, KernelMode);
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
      host.GetClockSourceDeviceId(status, u(0), a.buffer.address, a.buffer.capacity, KernelMode);
      return 0;
    case 206:
      return host.GetDeviceClockSource(status, a.value[0]);
    case 207:
      host.SetDeviceClockSource(status, a.value[0], u(1));
      return 0;
    case 3:
      host.GetDriverVersion(status, a.buffer.address, a.buffer.capacity);
      return 0;
    case 19:
      host.GetDeviceInfoString(status, a.value[0], u(1), a.buffer.address, a.buffer.capacity);
      return 0;
    case 20:
      return host.GetNthOptionName(status, a.value[0], u(1), a.buffer.address, a.buffer.capacity);
    case 21:
      return host.GetNthOptionChoiceName(status, a.value[0], u(1), u(2), a.buffer.address, a.buffer.capacity);
    case 22:
      return host.GetNthOption(status, a.value[0], u(1));
    case 23:
      host.SetNthOption(status, a.value[0], u(1), u(2));
      return 0;
    case 41:
    case 42:
      return host.GetOpticalModeName(status, a.value[0], u(1), a.buffer.address, a.buffer.capacity);
    case 43:
    case 44:
      return host.GetOpticalMode(status, a.value[0], selector == 43);
    case 45:
    case 46:
      host.SetOpticalMode(status, a.value[0], selector == 45, u(1));
      return 0;
    case 47:
    case 53:
      return host.GetChannelCount(status, selector == 47);
    case 48:
    case 54:
      return host.GetChannelCode(status, selector == 48, u(0));
    case 49:
    case 55:
      return host.GetChannelIndex(status, selector == 49, u(0), a.value[1]);
    case 50:
    case 56:
      host.GetChannelName(status, selector == 50, u(0), a.buffer.address, a.buffer.capacity);
      return 0;
    case 51:
    case 57:
      return host.GetChannelKind(status, selector == 51, u(0));
    case 52:
    case 58:
      host.GetChannelDeviceId(status, a.buffer.address, a.buffer.capacity, u(1));
      return 0;
    case 59:
      return host.GetChannelPairPartner(status, u(0), u(1));
    case 65:
      host.SetMonitorTakeover(status, u(0), u(1));
      return 0;
    case 66:
      return host.GetMonitorTakeover(status);
    case 67:
      return host.CanMonitorInput(status, u(0));
    case 68:
      host.SetMonitorInput(status, a.value[0], u(1), u(2), u(3));
      return 0;
    case 69:
      host.GetMonitorInput(status, a.value[0], a.value[1], a.value[2], a.value[3]);
      return 0;
    case 70:
      host.GetDefaultMonitorInput(status, a.value[0], a.value[1], a.value[2]);
      return 0;
    case 71:
      return host.GetPedalEnabled(status);
    case 72:
      host.SetPedalEnabled(status, u(0));
      return 0;
    case 73:
      host.SetPedalKey(status, u(0), u(1), u(2));
      return 0;
    case 74:
      host.GetPedalKey(status, u(0), a.value[1], a.value[2]);
      return 0;
    case 75:
      return host.GetDeviceFeatureWord(status, a.value[0]);
    case 76:
      return host.GetReturnAssignName(status, a.value[0], u(1), a.buffer.address, a.buffer.capacity);
    case 77:
      return host.GetReturnAssign(status, a.value[0]);
    case 78:
      return host.GetPhonesAssignName(status, a.value[0], u(1), a.buffer.address, a.buffer.capacity);
    case 79:
      return host.GetPhonesAssign(status, a.value[0]);
    case 80:
      host.SetPhonesAssign(status, a.value[0], u(1));
      return 0;
    case 81:
      host.RecallHardwarePreset(status, a.value[0], u(1));
      return 0;
    case 82:
      return host.ReadHardwarePresetName(status, a.value[0], u(1), a.buffer.address, a.buffer.capacity);
    case 83:
      host.StoreHardwarePreset(status, a.value[0], u(1), a.buffer.address, a.buffer.capacity);
      return 0;
    case 84:
      host.SetMixerNotify(status, u(0), u(1));
      return 0;
    case 85:
    case 158:
      host.MixerOperation(status, selector, a.value[0], 0, 0, 0);
      return 0;
    case 86:
    case 87:
    case 90:
    case 91:
    case 170:
    case 171:
    case 172:
      host.MixerOperation(status, selector, a.value[0], u(1), u(2), u(3));
      return 0;
    case 88:
    case 89:
    case 92:
    case 93:
    case 94:
    case 95:
    case 96:
    case 97:
    case 173:
    case 208:
      host.MixerOperation(status, selector, a.value[0], u(1), u(2), 0);
      return 0;
    case 98:
      host.MixerOperation(status, selector, a.value[0], u(1), 0, 0);
      return 0;
    case 99:
      host.GetMixerState(status, a.value[0], a.value[1]);
      return 0;
    case 100:
      host.GetMixerMeters(status, a.value[0], a.value[1], a.value[2]);
      return 0;
    case 101:
      host.EnableMidiPort(status, a.value[0], u(1));
      return 0;
    case 102:
      host.SetMidiReceiver(status, u(0), a.target);
      return 0;
    case 103:
      return host.SendMidiBytes(status, a.value[0], a.value[1], u(2));
    case 104:
      host.SetPanelOwner(status, u(0), u(1));
      return 0;
    case 105:
      host.RefreshPanels(status);
      return 0;
    case 106:
      host.SendPanelEvent(status, u(0), u(1), u(2), u(3));
      return 0;
    case 107:
      return host.GetTimecodeTransportState(status);
    case 108:
      host.SetSMPTEOwner(status, u(0), u(1));
      return 0;
    case 109:
      return host.GetSMPTEOwner(status, a.buffer.address, a.buffer.capacity);
    case 110:
      host.SetSMPTEFormat(status, u(0), u(1), u(2));
      return 0;
    case 111:
      return host.GetSMPTEFrameRate(status);
    case 112:
      return host.GetSMPTEFrameFormat(status);
    case 113:
      host.SetSMPTEFreewheel(status, u(0), u(1));
      return 0;
    case 114:
      return host.GetSMPTEFreewheelAddress(status);
    case 115:
      return host.GetSMPTEFreewheelClock(status);
    case 116:
      return host.GetSMPTESourceAtIndex(status, u(0));
    case 117:
      host.GetSMPTESourceName(status, u(0), a.buffer.address, a.buffer.capacity);
      return 0;
    case 118:
      host.SetSMPTESource(status, u(0));
      return 0;
    case 119:
      return host.GetSMPTESource(status);
    case 122:
      host.SetSMPTEGenerationMode(status, u(0));
      return 0;
    case 123:
      return host.GetSMPTEGenerationMode(status);
    case 124:
      host.StartSMPTEGenerator(status, u(0), u(1));
      return 0;
    case 125:
      host.StopSMPTEGenerator(status);
      return 0;
    case 126:
      return host.IsSMPTEReaderLocked(status);
    case 127:
      return host.GetSMPTEReaderTime(status);
    case 128:
      return host.GetSMPTEDestAtIndex(status, u(0));
    case 129:
      host.GetSMPTEDestName(status, u(0), a.value[1], a.buffer.address, a.buffer.capacity);
      return 0;
    case 130:
      host.SetSMPTEDestination(status, u(0));
      return 0;
    case 131:
      return host.GetSMPTEDestination(status);
    case 132:
      host.SetSMPTEOutputLevel(status, u(0));
      return 0;
    case 133:
      return host.GetSMPTEOutputLevel(status);
    case 134:
      return host.ReadDeviceRegister(status, a.value[0], u(1));
    case 135:
      host.WriteDeviceRegister(status, a.value[0], u(1), u(2));
      return 0;
    case 156:
      host.GetMonitorConfig(status, a.value[0], a.value[1]);
      return 0;
    case 157:
      host.ApplyTalkbackConfig(status, a.value[0]);
      return 0;
    case 159:
      return host.IsDeviceTransportReady(status, a.value[0]);
    case 160:
      return host.GetDeviceTransportStatus(status, a.value[0]);
    case 161:
      return host.GetMainsOutsVolumeAssign(status, a.value[0]);
    case 162:
      host.SetMainsOutsVolumeAssign(status, a.value[0], u(1));
      return 0;
    case 163:
      return host.GetDeviceRateState(status, a.value[0]);
    case 166:
      return host.AnyDeviceHasPedal(status);
    case 167:
      host.GetDeviceUniqueId(status, u(0), a.value[1]);
      return 0;
    case 168:
      return host.GetChannelBank(status, u(0), u(1));
    case 169:
      return host.GetChannelBankIndex(status, u(0), u(1));
    case 174:
      return host.GetBankModeName(status, a.value[0], u(1), static_cast<uint8_t>(a.value[2]), a.buffer.address,
                                  a.buffer.capacity, u(4));
    case 175:
      return host.GetSRCMode(status, a.value[0], u(1));
    case 176:
      return host.GetSRCModeName(status, a.value[0], a.buffer.address, a.buffer.capacity, u(2));
    case 177:
      host.SetSRCMode(status, a.value[0], u(1), u(2));
      return 0;
    case 178:
      return host.GetAddAudioDelay(status, a.value[0]);
    case 179:
      return host.GetAddAudioDelayName(status, a.value[0], a.buffer.address, a.buffer.capacity, u(2));
    case 180:
      host.SetAddAudioDelay(status, a.value[0], u(1));
      return 0;
    case 181:
      return host.GetPMeters(status, a.value[0]);
    case 182:
      return host.GetPMetersName(status, a.value[0], a.buffer.address, a.buffer.capacity, u(2));
    case 183:
      host.SetPMeters(status, a.value[0], u(1));
      return 0;
    case 184:
      return host.GetBankMode(status, a.value[0], u(1), static_cast<uint8_t>(a.value[2]));
    case 185:
      host.SetBankMode(status, a.value[0], u(1), static_cast<uint8_t>(a.value[2]), u(3));
      return 0;
    case 186:
      return host.GetMainConfigWord(status, a.value[0]);
    case 187:
      return host.GetDeviceParameter(status, a.value[0], u(1));
    case 188:
      return host.GetWordOut(status, a.value[0]);
    case 189:
      return host.GetWordOutName(status, a.value[0], a.buffer.address, a.buffer.capacity, u(2));
    case 190:
      host.SetWordOut(status, a.value[0], u(1));
      return 0;
    case 191:
      host.SetSyncAudioToVideo(status, a.value[0], u(1));
      return 0;
    case 192:
      return host.GetSyncAudioToVideo(status, a.value[0]);
    case 193:
      return host.GetMixerMessageMaxSize(status, a.value[0]);
    case 194:
      host.ReadMixerMessage(status, a.value[0], a.value[1]);
      return 0;
    case 195:
      host.SendMixerMessage(status, a.value[0], a.value[1]);
      return 0;
    case 196:
      host.PeekMixerMessage(status, a.value[0], a.value[1], a.value[2]);
      return 0;
    case 197:
      return host.HasVideoSync(status, a.value[0]);
    case 198:
      host.SetMainConfigWord(status, a.value[0], u(1));
      return 0;
    case 199:
      return host.GetDeviceFlag(status, a.value[0], u(1));
    case 200:
      return host.GetEngineState(status);
    case 201:
      return host.GetGenericItem(status, a.value[0], u(1));
    case 202:
      return host.GetGenericItemName(status, a.value[0], u(1), u(2), a.buffer.address, a.buffer.capacity,
                                     a.value[4]);
    case 203:
      return host.SetGenericItem(status, a.value[0], u(1), u(2));
    case 204:
      host.ReadMeterBlock(status, a.value[0], a.value[1]);
      return 0;
    default:
      if (selector >= 137 && selector <= 155) return host.TalkbackOperation(status, selector, a.value[0], u(1), u(2));
      return 0;
  }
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
