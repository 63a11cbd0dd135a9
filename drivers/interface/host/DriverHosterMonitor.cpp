// Monitoring, talkback, the front panels, the raw MIDI port and register
// access: three roles kept in the host (monitor takeover, panel owner, MIDI
// receiver); everything else goes to the device, its driver model or its
// talkback configuration.
#include <cstring>

#include "drivers/interface/host/AudioDevice.h"
#include "drivers/interface/host/CallerMemory.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/DriverHosterLocks.h"
#include "drivers/interface/host/TalkbackConfig.h"
#include "drivers/interface/models/RegisterMap.h"
#include "drivers/interface/shell/NotifySink.h"

namespace {

constexpr const char* kFile = "DriverHoster";
constexpr uint64_t kClientRegisterSpace = 0xFFFF00000000ull;
constexpr uint32_t kMidiCapability = 3;
constexpr uint32_t kMidiChunk = 256;

bool InRange(uint32_t offset, uint32_t first, uint32_t bytes) { return offset >= first && offset - first < bytes; }

}  // namespace

// ---- monitoring ----

void DriverHoster::SetMonitorTakeover(StatusBlock* status, uint32_t client, uint32_t on) {
  ApiHold api(this);
  if (fMonitorTakeover == (on != 0)) return;
  if (on) {
    fMonitorTakeoverClient = client;
    fMonitorTakeover = true;
    for (uint32_t i = 0; i < fDevices.Size(); ++i) {
      AudioDevice* device = fDevices.At(i);
      uint32_t left = 0, right = 0, flag = 0;
      device->GetMonitorInput(false, &left, &right, &flag);
      device->SetMonitorInput(status, true, static_cast<uint8_t>(left), static_cast<uint8_t>(right), flag != 0);
      if (status->code != 0) return;
    }
  } else if (client == fMonitorTakeoverClient) {
    fMonitorTakeover = false;
    fMonitorTakeoverClient = 0;
    ApplyClock(status);
    if (status->code != 0) return;
  }
  PostEvent(kEventSettingsChanged, 0, 0);
}

uint32_t DriverHoster::CanMonitorInput(StatusBlock*, uint32_t code) {
  ApiHold api(this);
  AudioDevice* device = DeviceOfCode(code);
  return device && device->CanMonitorInput(code & 0xFF) ? 1 : 0;
}

void DriverHoster::SetMonitorInput(StatusBlock* status, uint64_t id, uint32_t left, uint32_t right, uint32_t on) {
  bool changed;
  {
    ApiHold api(this);
    AudioDevice* device = DeviceOrError(status, id, kErrorUnknownDevice, __LINE__);
    if (!device) return;
    changed = device->SetMonitorInput(status, fMonitorTakeover, static_cast<uint8_t>(left),
                                      static_cast<uint8_t>(right), on != 0);
  }
  if (changed) PostEvent(kEventSettingsChanged, 0, 0);
}

void DriverHoster::GetMonitorInput(StatusBlock* status, uint64_t id, uint64_t leftOut, uint64_t rightOut,
                                   uint64_t flagOut) {
  ApiHold api(this);
  AudioDevice* device = DeviceOrError(status, id, kErrorUnknownDevice, __LINE__);
  if (!device) return;
  uint32_t position = 0;
  while (position < fDevices.Size() && fDevices.At(position) != device) ++position;
  uint32_t left = 0, right = 0, flag = 0;
  device->GetMonitorInput(fMonitorTakeover, &left, &right, &flag);
  caller_memory::Store<uint32_t>(leftOut, (position << 8) | (left & 0xFF));
  caller_memory::Store<uint32_t>(rightOut, (position << 8) | (right & 0xFF));
  caller_memory::Store<uint32_t>(flagOut, flag);
}

void DriverHoster::GetDefaultMonitorInput(StatusBlock* status, uint64_t id, uint64_t leftOut, uint64_t rightOut) {
  ApiHold api(this);
  AudioDevice* device = DeviceOrError(status, id, kErrorUnknownDevice, __LINE__);
  if (!device) return;
  uint32_t position = 0;
  while (position < fDevices.Size() && fDevices.At(position) != device) ++position;
  uint32_t left = 0, right = 0;
  device->GetDefaultMonitorInput(&left, &right);
  caller_memory::Store<uint32_t>(leftOut, (position << 8) | (left & 0xFF));
  caller_memory::Store<uint32_t>(rightOut, (position << 8) | (right & 0xFF));
}

// ---- talkback ----

TalkbackConfig* DriverHoster::TalkbackOrError(StatusBlock* status, uint64_t id, uint32_t error, long line) {
  AudioDevice* device = FindDevice(id);
  TalkbackConfig* config = device ? device->GetTalkbackConfig() : nullptr;
  if (!config) SetDriverError(status, error, kFile, line);
  return config;
}

uint32_t DriverHoster::TalkbackOperation(StatusBlock* status, uint32_t op, uint64_t id, uint32_t a, uint32_t b) {
  ApiHold api(this);
  const bool setter = op >= 137 && op <= 145;
  TalkbackConfig* config = TalkbackOrError(status, id, setter ? kErrorNoMemory : kErrorUnknownDevice, __LINE__);
  if (!config) return 0;
  uint32_t result = 0;
  switch (op) {
    case 137: config->SetTalkbackInput(a); break;
    case 138: config->SetListenbackInput(a); break;
    case 139: config->SetTalkbackDimLevel(a); break;
    case 140: config->SetListenbackDimLevel(a); break;
    case 141: config->SetTalkbackOutput(a, b != 0); break;
    case 142: config->SetListenbackOutput(a, b != 0); break;
    case 143: config->SetTalkback(a != 0); break;
    case 144: config->SetListenback(a != 0); break;
    case 145: config->SetTalkbackLink(a != 0); break;
    case 146: result = config->IsTalkbackSupported(); break;
    case 147: result = config->GetTalkbackInput(); break;
    case 148: result = config->GetListenbackInput(); break;
    case 149: result = config->GetTalkbackDimLevel(); break;
    case 150: result = config->GetListenbackDimLevel(); break;
    case 151: result = config->GetTalkbackOutput(a); break;
    case 152: result = config->GetListenbackOutput(a); break;
    case 153: result = config->GetTalkback(); break;
    case 154: result = config->GetListenback(); break;
    case 155: result = config->GetTalkbackLink(); break;
    default: break;
  }
  if (setter) SaveDriverPrefs(status);
  return result;
}

void DriverHoster::GetMonitorConfig(StatusBlock* status, uint64_t id, uint64_t out) {
  ApiHold api(this);
  AudioDevice* device = DeviceOrError(status, id, kErrorNoMemory, __LINE__);
  if (!device) return;
  TalkbackRecord record{};
  device->GetMonitorConfig(&record);
  caller_memory::Store(out, record);
}

void DriverHoster::ApplyTalkbackConfig(StatusBlock* status, uint64_t id) {
  ApiHold api(this);
  TalkbackConfig* config = TalkbackOrError(status, id, kErrorNoMemory, __LINE__);
  if (config) config->Apply();
}

// ---- MIDI port ----

void DriverHoster::EnableMidiPort(StatusBlock* status, uint64_t id, uint32_t on) {
  ApiHold api(this);
  ClientHold receiver = LookupClient(fMidiReceiverClient);
  AudioDevice* device = FindDevice(id);
  if (!receiver || !device) {
    SetDriverError(status, kErrorNoMemory, kFile, __LINE__);
    return;
  }
  if (!device->HasCapability(kMidiCapability)) {
    SetDriverError(status, kErrorBadParameter, kFile, __LINE__);
    return;
  }
  if (!device->HasDriverModel()) {
    SetDriverError(status, kErrorNoMemory, kFile, __LINE__);
    return;
  }
  device->EnableMidiPort(on != 0);
}

void DriverHoster::SetMidiReceiver(StatusBlock* status, uint32_t client, const ClientTarget& target) {
  ApiHold api(this);
  ClientHold record = LookupClient(client);
  if (!record) {
    SetDriverError(status, kErrorNoMemory, kFile, __LINE__);
    return;
  }
  // The period reads the target under the tick lock.
  SpinHold tick(&fTickLock);
  fMidiReceiverClient = client;
  fMidiReceiverTarget = target;
}

uint32_t DriverHoster::SendMidiBytes(StatusBlock* status, uint64_t id, uint64_t bytes, uint32_t count) {
  if (!bytes) {
    SetDriverError(status, kErrorBadParameter, kFile, __LINE__);
    return 0;
  }
  // Held for the call: a rebuild must not destroy the device meanwhile.
  ApiHold api(this);
  if (fMidiReceiverClient == 0) {
    SetDriverError(status, kErrorUnknownDevice, kFile, __LINE__);
    return 0;
  }
  AudioDevice* device = FindDevice(id);
  if (!device || !device->HasDriverModel()) {
    SetDriverError(status, kErrorBadParameter, kFile, __LINE__);
    return 0;
  }
  // The caller's bytes pass through kernel memory, one chunk at a time.
  uint8_t chunk[kMidiChunk];
  uint32_t result = 0;
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = count - done < kMidiChunk ? count - done : kMidiChunk;
    std::memcpy(chunk, caller_memory::At(bytes + done), n);
    const uint32_t taken = device->SendMidiBytes(chunk, n);
    // A short take ends the send: the next chunk would go out after bytes
    // the port did not take, and the caller offers those again.
    result += taken < n ? taken : n;
    if (taken < n) break;
    done += n;
  }
  return result;
}

void DriverHoster::PostMidiBytes(uint32_t source, const uint8_t* bytes, uint32_t length) {
  SpinHold tick(&fTickLock);
  if (fMidiReceiverClient == 0 || !bytes) return;
  for (uint32_t at = 0; at < length; at += 4) {
    const uint32_t n = length - at < 4 ? length - at : 4;
    uint32_t data = 0;
    std::memcpy(&data, bytes + at, n);
    NotifySink::PostMidiBytes(fMidiReceiverTarget, source, data, n);
  }
}

// ---- front panel ----

void DriverHoster::SetPanelOwner(StatusBlock* status, uint32_t client, uint32_t on) {
  ApiHold api(this);
  if (!LookupClient(client)) {
    SetDriverError(status, kErrorNoMemory, kFile, __LINE__);
    return;
  }
  if (on ? fPanelOwnerClient != 0 : fPanelOwnerClient != client) return;
  fPanelOwnerClient = on ? client : 0;
  for (uint32_t i = 0; i < fDevices.Size(); ++i) fDevices.At(i)->SetPanelMode(on != 0);
}

void DriverHoster::RefreshPanels(StatusBlock*) {
  ApiHold api(this);
  for (uint32_t i = 0; i < fDevices.Size(); ++i) fDevices.At(i)->RefreshPanel();
}

void DriverHoster::SendPanelEvent(StatusBlock* status, uint32_t code, uint32_t value, uint32_t third,
                                  uint32_t fourth) {
  ApiHold api(this);
  if (fPanelOwnerClient == 0) {
    SetDriverError(status, kErrorNoMemory, kFile, __LINE__);
    return;
  }
  if (((code >> 8) & 0xFF) != ((value >> 8) & 0xFF)) return;
  AudioDevice* device = DeviceOfCode(code);
  if (device) device->SendPanelEvent(code & 0xFF, ((value >> 1) & 0x7F) + 1, third, fourth);
}

// ---- registers ----

bool DriverHoster::IsClientRegister(uint32_t offset) {
  using namespace RegisterMap;
  // The unit registers sit at 0xF000_0000 + their offset in this space.
  if (offset == kHostStatusWord - kClientRegisterSpace) return true;
  if (InRange(offset, static_cast<uint32_t>(kMixerMessageWindow - kClientRegisterSpace), kMaxBlockBytes))
    return offset % 4 == 0;
  if (offset < kRegisterBase32) return false;
  const uint32_t r = offset - kRegisterBase32;
  if (r % 4 != 0) return false;
  switch (r) {
    case 0x0000:  // firmware version
    case 0x0004:  // unit identifier
    case kControlQuadlet:
    case kNotifyAddressHigh:
    case kNotifyAddressLow:
    case kStreamFormat:
    case kConfigWord:
    case kKeldorStatus:
    case kStreamMode:
    case kMeterConfig:
    case kBootVersion:
    case kCommand:
    case kPanelCommand:
    case kBlockNotifyHigh:
    case kBlockNotifyLow:
    case kAssignment:
    case kMixerFlagsHigh:
    case kMixerFlagsLow:
    case kMixerEnable:
    case kInputSettings:
    case kPresetCommand:
    case kInputValues:
    case kInputValuesSecond:
    case kInputValuesVindle:
    case kLorvakInputSettings:
    case kLorvakPairSettings:
    case kItem14:
    case kMainConfig:
    case kVideoStatus:
    case kTimecodeWord:
    case kVideoMode:
    case kMonitorBytes:
      return true;
    default:
      break;
  }
  return InRange(r, 0x0B20, 32) ||                   // USB version record and unique id
         InRange(r, kMixOutputBase, 4 * 16) ||      // mix outputs
         InRange(r, kPresetName, 16) ||             // preset name quadlets
         InRange(r, kPanelText, 16) ||              // panel text quadlets
         InRange(r, kOutputPairSwitchBase, 4 * 8) ||  // output pair switches
         InRange(r, kMixEntryBase, 256 * 16) ||     // mix entries
         InRange(r, kDeviceInfoBase, 16 * 16) ||    // device info blocks
         InRange(r, kInputPairingBase, 4 * 32);     // input pairing
}

uint32_t DriverHoster::ReadDeviceRegister(StatusBlock* status, uint64_t id, uint32_t offset) {
  ApiHold api(this);
  AudioDevice* device = FindDevice(id);
  if (!device || !device->HasDriverModel()) {
    SetDriverError(status, kErrorUnknownDevice, kFile, __LINE__);
    return 0;
  }
  if (!IsClientRegister(offset)) {
    SetDriverError(status, kErrorBadParameter, kFile, __LINE__);
    return 0;
  }
  return device->ReadQuadlet(status, kClientRegisterSpace | offset);
}

void DriverHoster::WriteDeviceRegister(StatusBlock* status, uint64_t id, uint32_t offset, uint32_t value) {
  ApiHold api(this);
  AudioDevice* device = FindDevice(id);
  if (!device || !device->HasDriverModel()) {
    SetDriverError(status, kErrorNoMemory, kFile, __LINE__);
    return;
  }
  if (!IsClientRegister(offset)) {
    SetDriverError(status, kErrorBadParameter, kFile, __LINE__);
    return;
  }
  device->WriteQuadlet(status, kClientRegisterSpace | offset, value);
}
