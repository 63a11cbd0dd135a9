// The driver's preferences in the registry: the global settings under
// "DriverPrefs", one key per interface below "Devices", and the wave
// driver's flag word kept for it.
#include <cstring>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/DriverHosterLocks.h"
#include "drivers/interface/shell/CountedString.h"
#include "drivers/interface/shell/RegistryKey.h"
#include "platform/wdm/wdm.h"

namespace {

constexpr const char* kFile = "DriverHoster";
constexpr ULONG kDefaultWaveFlags = 2;
constexpr ULONG kWaveKeyMissing = 6;

// The key name of one interface: {0, model code, unique id low, high} as
// a braced GUID text.
void DeviceKeyName(AudioDevice* device, CountedString& name) {
  const uint64_t unique = device->GetUniqueId();
  const uint32_t model = device->GetModelCode();
  GUID guid{};
  guid.Data1 = 0;
  guid.Data2 = static_cast<uint16_t>(model);
  guid.Data3 = static_cast<uint16_t>(model >> 16);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<uint8_t>(unique >> (8 * i));
  name.SetFromGuid(guid);
}

bool ReadFourBytes(HANDLE key, const WCHAR* name, ULONG* out) {
  UNICODE_STRING valueName;
  RtlInitUnicodeString(&valueName, name);
  alignas(8) uint8_t buffer[sizeof(KEY_VALUE_PARTIAL_INFORMATION) + sizeof(ULONG)] = {};
  auto* info = reinterpret_cast<KEY_VALUE_PARTIAL_INFORMATION*>(buffer);
  ULONG needed = 0;
  if (!NT_SUCCESS(ZwQueryValueKey(key, &valueName, KeyValuePartialInformation, info, sizeof(buffer), &needed)))
    return false;
  if (info->DataLength != sizeof(ULONG)) return false;
  std::memcpy(out, info->Data, sizeof(ULONG));
  return true;
}

NTSTATUS WriteDword(HANDLE key, const WCHAR* name, ULONG value) {
  UNICODE_STRING valueName;
  RtlInitUnicodeString(&valueName, name);
  NTSTATUS status = ZwSetValueKey(key, &valueName, 0, REG_DWORD, &value, sizeof(value));
  // A failed write is tried once more.
  if (!NT_SUCCESS(status)) status = ZwSetValueKey(key, &valueName, 0, REG_DWORD, &value, sizeof(value));
  return status;
}

HANDLE OpenWaveKey() {
  UNICODE_STRING path;
  RtlInitUnicodeString(&path, DriverHoster::kWaveServiceKey);
  return OpenKeyPath(&path, true);
}

}  // namespace

bool DriverHoster::IsRegistryReady() {
  {
    ApiHold api(this);
    for (uint32_t i = 0; i < fDevices.Size(); ++i) {
      AudioDevice* device = fDevices.At(i);
      if (device->IsConnected() && device->HasDriverModel() && !device->IsPrefsReady()) return false;
    }
  }
  UNICODE_STRING root;
  RtlInitUnicodeString(&root, kSettingsRoot);
  HANDLE key = OpenKeyPath(&root, true);
  if (!key) return false;
  ZwClose(key);
  return true;
}

void DriverHoster::SaveDriverPrefs(StatusBlock* status) {
  ApiHold api(this);
  KeyResult global = RegistryKey::OpenDriverKey(u"DriverPrefs");
  if (!global.valid || !global.key->Handle()) return;
  RegistryKey& key = *global.key;
  key.SetDword(u"SelectedWordSource", fSelectedClockSource);
  key.SetDword(u"NominalRateIs48k", fNominalRateIs48k ? 1 : 0);
  key.SetDword(u"SampleRateMult", fSampleRateMult);
  key.SetDword(u"BufferMult", fBufferMult);
  key.SetDword(u"PedalEnabled", fPedal.enabled ? 1 : 0);
  key.SetDword(u"PedalDownScanCode", fPedal.downScanCode);
  key.SetDword(u"PedalDownModifier", fPedal.downModifier);
  key.SetDword(u"PedalUpScanCode", fPedal.upScanCode);
  key.SetDword(u"PedalUpModifier", fPedal.upModifier);
  // The period may store the reader's format meanwhile.
  key.SetDword(u"FrameRate", __atomic_load_n(&fTimecode.frameRate, __ATOMIC_SEQ_CST));
  key.SetDword(u"FrameFormat", __atomic_load_n(&fTimecode.frameFormat, __ATOMIC_SEQ_CST));
  key.SetDword(u"LastRateFor30FrameFormat", __atomic_load_n(&fTimecode.lastRateFor30FrameFormat, __ATOMIC_SEQ_CST));
  key.SetDword(u"FreewheelAddressMsec", fTimecode.freewheelAddressMsec);
  key.SetDword(u"FreewheelClockMsec", fTimecode.freewheelClockMsec);
  key.SetDword(u"SMPTEGenerationMode", fTimecode.generationMode);
  key.SetDword(u"SMPTESource", fTimecode.source);
  key.SetDword(u"SMPTEOutputLevel", fTimecode.outputLevel);
  key.SetDword(u"SMPTEDestination", fTimecode.destination);

  KeyResult devices = key.OpenSubKey(u"Devices");
  if (!devices.valid || !devices.key->Handle()) return;
  for (uint32_t i = 0; i < fDevices.Size(); ++i) {
    AudioDevice* device = fDevices.At(i);
    if (device->GetModelCode() == 5 || !device->HasDriverModel()) continue;
    CountedString name;
    DeviceKeyName(device, name);
    KeyResult own = devices.key->OpenSubKey(name.Text());
    if (!own.valid || !own.key->Handle()) continue;
    own.key->SetDword(u"OpticalSource", device->GetOpticalInputMode());
    own.key->SetDword(u"OpticalDest", device->GetOpticalOutputMode());
    device->SavePrefs(status, *own.key);
    if (status->code != 0) {
      SetDriverError(status, status->code, kFile, __LINE__);
      return;
    }
  }
}

void DriverHoster::LoadDevicePrefs(StatusBlock* status, RegistryKey& devicesKey, AudioDevice* device, bool apply) {
  ApiHold api(this);
  CountedString name;
  DeviceKeyName(device, name);
  KeyResult own = devicesKey.OpenSubKey(name.Text());
  if (!own.valid || !own.key->Handle()) return;
  RegistryKey& key = *own.key;
  if (!(device->GetModelCode() == 1 && fLoadingPrefs)) {
    const uint32_t count = device->OpticalModeCount();
    const auto mode = [&](const WCHAR* value, uint32_t current) {
      ULONG stored = 0;
      if (!key.GetDword(value, &stored) || static_cast<LONG>(stored) < 0 || stored >= count) return current;
      return static_cast<uint32_t>(stored);
    };
    const uint32_t input = mode(u"OpticalSource", device->GetOpticalInputMode());
    const uint32_t output = mode(u"OpticalDest", device->GetOpticalOutputMode());
    const bool differs = input != device->GetOpticalInputMode() || output != device->GetOpticalOutputMode();
    if (differs && (apply || !device->IsConnected())) {
      if (device->IsConnected() && fAudioRunning) StopAudio(status, 13, false);
      device->SetOpticalInputMode(input);
      device->SetOpticalOutputMode(output);
    }
  }
  if (apply && device->HasDriverModel() && fAudioRunning) StopAudio(status, 14, false);
  device->LoadPrefs(status, key);
}

void DriverHoster::LoadPrefs(StatusBlock* status, bool apply) {
  ApiHold api(this);
  KeyResult global = RegistryKey::OpenDriverKey(u"DriverPrefs");
  if (!global.valid || !global.key->Handle()) return;
  RegistryKey& key = *global.key;
  KeyResult devices = key.OpenSubKey(u"Devices");
  if (devices.valid && devices.key->Handle()) {
    for (uint32_t i = 0; i < fDevices.Size(); ++i) {
      AudioDevice* device = fDevices.At(i);
      if (device->GetModelCode() == 5) continue;
      LoadDevicePrefs(status, *devices.key, device, apply);
      if (status->code != 0) {
        SetDriverError(status, status->code, kFile, __LINE__);
        return;
      }
    }
  }

  ULONG v = 0;
  if (key.GetDword(u"SelectedWordSource", &v)) fSelectedClockSource = v;
  if (key.GetDword(u"NominalRateIs48k", &v)) fNominalRateIs48k = v != 0;
  ULONG storedMult = fSampleRateMult, storedBuffer = fBufferMult;
  key.GetDword(u"SampleRateMult", &storedMult);
  key.GetDword(u"BufferMult", &storedBuffer);
  if (key.GetDword(u"PedalEnabled", &v)) fPedal.enabled = v != 0;
  if (key.GetDword(u"PedalDownScanCode", &v)) fPedal.downScanCode = v;
  if (key.GetDword(u"PedalDownModifier", &v)) fPedal.downModifier = v;
  if (key.GetDword(u"PedalUpScanCode", &v)) fPedal.upScanCode = v;
  if (key.GetDword(u"PedalUpModifier", &v)) fPedal.upModifier = v;
  ULONG rate = 0, format = 0;
  const bool hasRate = key.GetDword(u"FrameRate", &rate);
  const bool hasFormat = key.GetDword(u"FrameFormat", &format);
  if (hasRate || hasFormat) {
    if (!hasRate) rate = __atomic_load_n(&fTimecode.frameRate, __ATOMIC_SEQ_CST);
    if (!hasFormat) format = __atomic_load_n(&fTimecode.frameFormat, __ATOMIC_SEQ_CST);
    // A rate goes with its own format, and rate 2 also with format 3.
    const bool matched = rate <= 3 && format <= 3 && (rate == format || (rate == 2 && (format == 2 || format == 3)));
    if (matched) {
      // Beside a period handing on the reader's format.
      __atomic_store_n(&fTimecode.frameRate, static_cast<uint32_t>(rate), __ATOMIC_SEQ_CST);
      __atomic_store_n(&fTimecode.frameFormat, static_cast<uint32_t>(format), __ATOMIC_SEQ_CST);
    }
  }
  if (key.GetDword(u"LastRateFor30FrameFormat", &v) && (v == 2 || v == 3))
    __atomic_store_n(&fTimecode.lastRateFor30FrameFormat, static_cast<uint32_t>(v), __ATOMIC_SEQ_CST);
  if (key.GetDword(u"FreewheelAddressMsec", &v)) fTimecode.freewheelAddressMsec = v;
  if (key.GetDword(u"FreewheelClockMsec", &v)) fTimecode.freewheelClockMsec = v;
  if (key.GetDword(u"SMPTEGenerationMode", &v)) fTimecode.generationMode = v == 1 ? 1 : 0;
  if (key.GetDword(u"SMPTESource", &v)) fTimecode.source = v;
  if (key.GetDword(u"SMPTEOutputLevel", &v)) fTimecode.outputLevel = v;
  if (key.GetDword(u"SMPTEDestination", &v)) fTimecode.destination = v;

  if (apply) {
    bool supported = false;
    for (uint32_t i = 0; i < fDevices.Size() && !supported; ++i) supported = fDevices.At(i)->SupportsRateMult(storedMult);
    const uint32_t mult = (storedMult == 1 || storedMult == 2 || storedMult == 4) && supported ? storedMult : 1;
    if (fAudioRunning && (mult != fSampleRateMult || storedBuffer != fBufferMult)) StopAudio(status, 11, false);
    SetRateMultiplier(status, mult);
    if (status->code != 0) {
      SetDriverError(status, status->code, kFile, __LINE__);
      return;
    }
    fBufferMult = IsAllowedBufferSize(storedBuffer, fSampleRateMult) ? storedBuffer : kDefaultBufferMult;
    if (DevicesChanged(fDevices.Data(), fDevices.Size())) {
      if (fAudioRunning) StopAudio(status, 12, false);
      for (uint32_t i = 0; i < fDevices.Size(); ++i) UpdateDeviceOnline(fDevices.At(i));
    }
    RecountChannels();
  }
  SelectClockSource(status);
  if (status->code != 0) {
    SetDriverError(status, status->code, kFile, __LINE__);
    return;
  }
  // The devices with timecode take the settings just read.
  for (uint32_t i = 0; i < fDevices.Size(); ++i) PushTimecodeSettings(fDevices.At(i));
  if (fRunningClients > 0 && !fAudioRunning) {
    StartAudio(status);
    if (status->code != 0) return;
  }
  PostEvent(kEventSettingsChanged, 0, 0);
}

uint32_t DriverHoster::GetWaveFlags(StatusBlock* status) {
  HANDLE key = OpenWaveKey();
  if (!key) {
    // 6 stays the answer callers know, but 6 is also a flag word (pairs and
    // WaveRT): the failure is reported apart from it, so the wave driver can
    // tell the two and keep its default.
    if (status) SetDriverError(status, kErrorOperatingSystem, kFile, __LINE__);
    return kWaveKeyMissing;
  }
  ULONG flags = 0;
  if (!ReadFourBytes(key, u"WAVE_FLAGS", &flags)) {
    flags = kDefaultWaveFlags;
    WriteDword(key, u"WAVE_FLAGS", flags);
  }
  ZwClose(key);
  return flags;
}

void DriverHoster::SetWaveFlags(StatusBlock* status, uint32_t bits, uint32_t mask) {
  const uint32_t old = GetWaveFlags(status);
  HANDLE key = OpenWaveKey();
  if (!key) return;
  WriteDword(key, u"WAVE_FLAGS", bits | (old & ~mask));
  ZwClose(key);
}
