// The device, channel and option operations: find the device, forward to
// its audio device (which reaches its driver model) and copy the answer out.
#include <cstdio>

#include "drivers/interface/host/AudioDevice.h"
#include "drivers/interface/host/CallerMemory.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/DriverHosterLocks.h"

namespace {
constexpr const char* kFile = "DriverHoster";
}  // namespace

using caller_memory::Text;

AudioDevice* DriverHoster::DeviceOrError(StatusBlock* status, uint64_t id, uint32_t unknownError, long line) {
  AudioDevice* device = FindDevice(id);
  if (!device) SetDriverError(status, unknownError, kFile, line);
  return device;
}

AudioDevice* DriverHoster::DeviceOfCode(uint32_t code) {
  const uint32_t position = (code >> 8) & 0xFF;
  return position < fDevices.Size() ? fDevices.At(position) : nullptr;
}

void DriverHoster::GetDriverVersion(StatusBlock*, uint64_t buffer, uint32_t capacity) {
  Text text(buffer, capacity);
  CopyWideString(text.Buffer(), text.Count(), kDriverVersionText);
  text.Store();
}

void DriverHoster::GetDeviceInfoString(StatusBlock* status, uint64_t id, uint32_t kind, uint64_t buffer,
                                       uint32_t capacity) {
  ApiHold api(this);
  AudioDevice* device = DeviceOrError(status, id, kErrorUnknownDevice, __LINE__);
  if (!device) return;
  Text text(buffer, capacity);
  device->GetInfoString(status, kind, text.Buffer(), text.Count());
  text.Store();
}

uint32_t DriverHoster::ReadHardwarePresetName(StatusBlock* status, uint64_t id, uint32_t index, uint64_t buffer,
                                              uint32_t capacity) {
  ApiHold api(this);
  AudioDevice* device = DeviceOrError(status, id, kErrorUnknownDevice, __LINE__);
  if (!device || !device->HasDriverModel()) return 0;
  uint8_t block[16] = {};
  const uint32_t result = device->ReadInfoBlock(index, block);
  // The slot's name is 16 bytes; the buffer takes what fits.
  const uint64_t room = static_cast<uint64_t>(capacity) * sizeof(char16_t);
  if (buffer) std::memcpy(caller_memory::At(buffer), block, room < sizeof(block) ? room : sizeof(block));
  return result;
}

void DriverHoster::StoreHardwarePreset(StatusBlock* status, uint64_t id, uint32_t index, uint64_t buffer,
                                       uint32_t capacity) {
  ApiHold api(this);
  AudioDevice* device = DeviceOrError(status, id, kErrorNoMemory, __LINE__);
  if (!device) return;
  // The name is read into kernel memory first, cut to the buffer.
  char16_t name[Text::kMaxChars] = {};
  const uint32_t count = capacity < Text::kMaxChars ? capacity : Text::kMaxChars;
  if (buffer && count) std::memcpy(name, caller_memory::At(buffer), count * sizeof(char16_t));
  if (count) name[count - 1] = 0;
  device->StorePreset(index, name, count ? count : 1);
}

uint32_t DriverHoster::AnyDeviceHasPedal(StatusBlock*) {
  // The list may be rebuilt meanwhile: the mutex keeps the devices alive.
  ApiHold api(this);
  for (uint32_t i = 0; i < fDevices.Size(); ++i)
    if (fDevices.At(i)->IsConnected() && fDevices.At(i)->HasPedal()) return 1;
  return 0;
}

void DriverHoster::GetDeviceUniqueId(StatusBlock*, uint32_t code, uint64_t out) {
  ApiHold api(this);
  AudioDevice* device = DeviceOfCode(code);
  if (!device || !device->IsConnected() || !device->HasDriverModel()) return;
  caller_memory::Store<uint64_t>(out, device->TransportUniqueId());
}

uint32_t DriverHoster::GetEngineState(StatusBlock*) { return EngineState(); }

// ---- channel directory ----

uint32_t DriverHoster::GetChannelCount(StatusBlock*, bool input) {
  ApiHold api(this);
  return static_cast<uint32_t>(input ? fInputChannelTotal : fOutputChannelTotal);
}

uint32_t DriverHoster::GetChannelCode(StatusBlock*, bool input, uint32_t index) {
  ApiHold api(this);
  for (uint32_t i = 0; i < fDevices.Size(); ++i) {
    AudioDevice* device = fDevices.At(i);
    const uint32_t count = input ? device->GetInputChannelCount() : device->GetOutputChannelCount();
    if (index < count) return (i << 8) | (input ? device->InputChannelAt(index) : device->OutputChannelAt(index));
    index -= count;
  }
  return 0;
}

uint32_t DriverHoster::GetChannelIndex(StatusBlock*, bool input, uint32_t code, uint64_t flagOut) {
  ApiHold api(this);
  const uint32_t position = (code >> 8) & 0xFF;
  AudioDevice* device = DeviceOfCode(code);
  uint8_t flag = 0;
  uint32_t index = 0;
  if (device && device->IsConnected()) {
    index = input ? device->InputIndexOf(code & 0xFF, &flag) : device->OutputIndexOf(code & 0xFF, &flag);
    for (uint32_t i = 0; i < position; ++i)
      index += input ? fDevices.At(i)->GetInputChannelCount() : fDevices.At(i)->GetOutputChannelCount();
  }
  caller_memory::Store<uint32_t>(flagOut, flag);
  return index;
}

void DriverHoster::GetChannelName(StatusBlock*, bool input, uint32_t code, uint64_t buffer, uint32_t capacity) {
  ApiHold api(this);
  Text text(buffer, capacity);
  AudioDevice* device = DeviceOfCode(code);
  if (device && device->IsConnected()) {
    if (input) device->InputChannelName(code & 0xFF, text.Buffer(), text.Count());
    else device->OutputChannelName(code & 0xFF, text.Buffer(), text.Count());
    text.Buffer()[text.Count() - 1] = 0;
    AppendDeviceName(device, text.Buffer(), text.Count(), false);
  }
  text.Store();
}

uint32_t DriverHoster::GetChannelKind(StatusBlock*, bool input, uint32_t code) {
  ApiHold api(this);
  AudioDevice* device = DeviceOfCode(code);
  if (!device) return 0;
  return input ? device->InputChannelKind(code & 0xFF) : device->OutputChannelKind(code & 0xFF);
}

void DriverHoster::GetChannelDeviceId(StatusBlock*, uint64_t buffer, uint32_t capacity, uint32_t code) {
  ApiHold api(this);
  if (!buffer || capacity < sizeof(uint32_t)) return;
  AudioDevice* device = (code / 256) < fDevices.Size() ? fDevices.At(code / 256) : nullptr;
  caller_memory::Store<uint32_t>(buffer, device ? device->GetDeviceId() : 0);
}

uint32_t DriverHoster::GetChannelPairPartner(StatusBlock*, uint32_t direction, uint32_t code) {
  ApiHold api(this);
  AudioDevice* device = DeviceOfCode(code);
  if (!device) return code & 7;
  return device->PairPartner(direction, code & 0xFF);
}

uint32_t DriverHoster::GetChannelBank(StatusBlock*, uint32_t code, uint32_t input) {
  // Held so that a rebuild cannot destroy the device during the call.
  ApiHold api(this);
  AudioDevice* device = DeviceOfCode(code);
  if (!device || !device->IsConnected()) {
    DbgPrintEx(0, 0, "Unknown id\n");
    return 0;
  }
  uint32_t bank = 0, index = 0;
  device->GetChannelBank(code & 0xFF, input != 0, &bank, &index);
  return bank;
}

uint32_t DriverHoster::GetChannelBankIndex(StatusBlock*, uint32_t code, uint32_t input) {
  ApiHold api(this);
  AudioDevice* device = DeviceOfCode(code);
  if (!device || !device->IsConnected()) {
    DbgPrintEx(0, 0, "Unknown id\n");
    return 0;
  }
  uint32_t bank = 0, index = 0;
  device->GetChannelBank(code & 0xFF, input != 0, &bank, &index);
  return index;
}

// ---- optical and bank modes ----

uint32_t DriverHoster::GetOpticalModeName(StatusBlock* status, uint64_t id, uint32_t mode, uint64_t buffer,
                                          uint32_t capacity) {
  ApiHold api(this);
  AudioDevice* device = DeviceOrError(status, id, kErrorUnknownDevice, __LINE__);
  if (!device) return 0;
  Text text(buffer, capacity);
  const bool named = device->OpticalModeName(mode, text.Buffer(), text.Count());
  text.Store();
  return named ? 1 : 0;
}

uint32_t DriverHoster::GetOpticalMode(StatusBlock* status, uint64_t id, bool input) {
  ApiHold api(this);
  AudioDevice* device = DeviceOrError(status, id, kErrorUnknownDevice, __LINE__);
  if (!device) return 0;
  return input ? device->GetOpticalInputMode() : device->GetOpticalOutputMode();
}

void DriverHoster::SetOpticalMode(StatusBlock* status, uint64_t id, bool input, uint32_t mode) {
  ApiHold api(this);
  AudioDevice* device = DeviceOrError(status, id, kErrorUnknownDevice, __LINE__);
  if (!device) return;
  if (fMappedClients > 0) {
    SetDriverError(status, kErrorWrongOrder, kFile, __LINE__);
    return;
  }
  if (!device->IsValidOpticalMode(mode)) {
    SetDriverError(status, kErrorBadParameter, kFile, __LINE__);
    return;
  }
  if (mode == (input ? device->GetOpticalInputMode() : device->GetOpticalOutputMode())) return;
  if (fRunningClients > 0) StopAudio(status, input ? 6 : 7, false);
  if (input) device->SetOpticalInputMode(mode);
  else device->SetOpticalOutputMode(mode);
  ApplyConfigChange(status);
}

uint32_t DriverHoster::GetBankModeName(StatusBlock* status, uint64_t id, uint32_t bank, uint8_t direction,
                                       uint64_t buffer, uint32_t capacity, uint32_t index) {
  ApiHold api(this);
  AudioDevice* device = DeviceOrError(status, id, kErrorUnknownDevice, __LINE__);
  if (!device) return 0;
  Text text(buffer, capacity);
  const uint32_t result = device->GetBankModeName(status, bank, direction, text.Buffer(), text.Count(), index);
  text.Store();
  return result;
}

uint32_t DriverHoster::GetBankMode(StatusBlock* status, uint64_t id, uint32_t bank, uint8_t direction) {
  ApiHold api(this);
  AudioDevice* device = DeviceOrError(status, id, kErrorUnknownDevice, __LINE__);
  return device ? device->GetBankMode(status, bank, direction) : 0;
}

void DriverHoster::SetBankMode(StatusBlock* status, uint64_t id, uint32_t bank, uint8_t direction, uint32_t mode) {
  ApiHold api(this);
  AudioDevice* device = DeviceOrError(status, id, kErrorUnknownDevice, __LINE__);
  if (!device) return;
  if (fMappedClients > 0) {
    SetDriverError(status, kErrorWrongOrder, kFile, __LINE__);
    return;
  }
  const bool running = fRunningClients > 0;
  if (running) StopAudio(status, 6, false);
  device->SetBankMode(status, bank, direction, mode);
  RecountChannels();
  SelectClockSource(status);
  if (status->code != 0) return;
  if (running) {
    StartAudio(status);
    return;
  }
  PostEvent(kEventSettingsChanged, 0, 0);
}

void DriverHoster::SetNthOption(StatusBlock* status, uint64_t id, uint32_t option, uint32_t choice) {
  ApiHold api(this);
  AudioDevice* device = DeviceOrError(status, id, kErrorUnknownDevice, __LINE__);
  if (!device) return;
  device->SetOption(status, option, choice);
  if (status->code != 0) return;
  SelectClockSource(status);
  if (status->code != 0) return;
  PostEvent(kEventSettingsChanged, 0, 0);
}

uint32_t DriverHoster::GetGenericItemName(StatusBlock* status, uint64_t id, uint32_t item, uint32_t index,
                                          uint64_t buffer, uint32_t capacity, uint64_t resultOut) {
  ApiHold api(this);
  AudioDevice* device = DeviceOrError(status, id, kErrorUnknownDevice, __LINE__);
  if (!device) return 0;
  Text text(buffer, capacity);
  uint32_t word = 0;
  const uint32_t answer = device->GetGenericItemName(item, index, text.Buffer(), text.Count(), &word);
  text.Store();
  caller_memory::Store<uint32_t>(resultOut, word);
  return answer;
}


// ---- forwarded as they are ----

template <typename Call>
uint32_t DriverHoster::WithDevice(StatusBlock* status, uint64_t id, uint32_t unknownError, bool needsModel,
                                  Call call) {
  ApiHold api(this);
  AudioDevice* device = DeviceOrError(status, id, unknownError, __LINE__);
  if (!device || (needsModel && !device->HasDriverModel())) return 0;
  return call(*device);
}

template <typename Call>
uint32_t DriverHoster::WithDeviceText(StatusBlock* status, uint64_t id, uint64_t buffer, uint32_t capacity,
                                      Call call) {
  return WithDevice(status, id, kErrorUnknownDevice, false, [&](AudioDevice& device) {
    Text text(buffer, capacity);
    const uint32_t result = call(device, text.Buffer(), text.Count());
    text.Store();
    return result;
  });
}

uint32_t DriverHoster::GetDeviceFeatureWord(StatusBlock* status, uint64_t id) {
  return WithDevice(status, id, kErrorUnknownDevice, true,
                    [&](AudioDevice& d) -> uint32_t { return d.GetFeatureWord(); });
}

void DriverHoster::RecallHardwarePreset(StatusBlock* status, uint64_t id, uint32_t value) {
  WithDevice(status, id, kErrorNoMemory, true, [&](AudioDevice& d) -> uint32_t {
    d.RecallHardwarePreset(value);
    return 0;
  });
}

uint32_t DriverHoster::IsDeviceTransportReady(StatusBlock* status, uint64_t id) {
  return WithDevice(status, id, kErrorUnknownDevice, false,
                    [&](AudioDevice& d) -> uint32_t { return d.IsTransportReady() ? 1 : 0; });
}

uint32_t DriverHoster::GetDeviceTransportStatus(StatusBlock* status, uint64_t id) {
  return WithDevice(status, id, kErrorUnknownDevice, true,
                    [&](AudioDevice& d) -> uint32_t { return d.TransportStatus(); });
}

uint32_t DriverHoster::GetDeviceRateState(StatusBlock* status, uint64_t id) {
  return WithDevice(status, id, kErrorUnknownDevice, false,
                    [&](AudioDevice& d) -> uint32_t { return d.GetRateState(status); });
}

uint32_t DriverHoster::HasVideoSync(StatusBlock* status, uint64_t id) {
  return WithDevice(status, id, kErrorUnknownDevice, true,
                    [&](AudioDevice& d) -> uint32_t { return d.HasVideoSync() ? 1 : 0; });
}

uint32_t DriverHoster::GetDeviceFlag(StatusBlock* status, uint64_t id, uint32_t index) {
  return WithDevice(status, id, kErrorUnknownDevice, false,
                    [&](AudioDevice& d) -> uint32_t { return d.GetDeviceFlag(index); });
}

uint32_t DriverHoster::GetNthOption(StatusBlock* status, uint64_t id, uint32_t option) {
  return WithDevice(status, id, kErrorUnknownDevice, false,
                    [&](AudioDevice& d) -> uint32_t { return d.GetOption(status, option); });
}

uint32_t DriverHoster::GetReturnAssign(StatusBlock* status, uint64_t id) {
  return WithDevice(status, id, kErrorUnknownDevice, false,
                    [&](AudioDevice& d) -> uint32_t { return d.GetReturnAssign(); });
}

uint32_t DriverHoster::GetPhonesAssign(StatusBlock* status, uint64_t id) {
  return WithDevice(status, id, kErrorUnknownDevice, false,
                    [&](AudioDevice& d) -> uint32_t { return d.GetPhonesAssign(); });
}

void DriverHoster::SetPhonesAssign(StatusBlock* status, uint64_t id, uint32_t value) {
  WithDevice(status, id, kErrorUnknownDevice, false, [&](AudioDevice& d) -> uint32_t {
    d.SetPhonesAssign(value);
    return 0;
  });
}

uint32_t DriverHoster::GetMainsOutsVolumeAssign(StatusBlock* status, uint64_t id) {
  return WithDevice(status, id, kErrorUnknownDevice, false,
                    [&](AudioDevice& d) -> uint32_t { return d.GetMainsOutsVolumeAssign(); });
}

void DriverHoster::SetMainsOutsVolumeAssign(StatusBlock* status, uint64_t id, uint32_t value) {
  WithDevice(status, id, kErrorUnknownDevice, false, [&](AudioDevice& d) -> uint32_t {
    d.SetMainsOutsVolumeAssign(value);
    return 0;
  });
}

uint32_t DriverHoster::GetSRCMode(StatusBlock* status, uint64_t id, uint32_t index) {
  return WithDevice(status, id, kErrorUnknownDevice, false,
                    [&](AudioDevice& d) -> uint32_t { return d.GetSRCMode(status, index); });
}

void DriverHoster::SetSRCMode(StatusBlock* status, uint64_t id, uint32_t index, uint32_t mode) {
  WithDevice(status, id, kErrorUnknownDevice, false, [&](AudioDevice& d) -> uint32_t {
    d.SetSRCMode(status, index, mode);
    return 0;
  });
}

uint32_t DriverHoster::GetAddAudioDelay(StatusBlock* status, uint64_t id) {
  return WithDevice(status, id, kErrorUnknownDevice, false,
                    [&](AudioDevice& d) -> uint32_t { return d.GetAddAudioDelay(status); });
}

void DriverHoster::SetAddAudioDelay(StatusBlock* status, uint64_t id, uint32_t value) {
  WithDevice(status, id, kErrorUnknownDevice, false, [&](AudioDevice& d) -> uint32_t {
    d.SetAddAudioDelay(status, value);
    return 0;
  });
}

uint32_t DriverHoster::GetPMeters(StatusBlock* status, uint64_t id) {
  return WithDevice(status, id, kErrorUnknownDevice, false,
                    [&](AudioDevice& d) -> uint32_t { return d.GetPMeters(status); });
}

void DriverHoster::SetPMeters(StatusBlock* status, uint64_t id, uint32_t value) {
  WithDevice(status, id, kErrorUnknownDevice, false, [&](AudioDevice& d) -> uint32_t {
    d.SetPMeters(status, value);
    return 0;
  });
}

uint32_t DriverHoster::GetMainConfigWord(StatusBlock* status, uint64_t id) {
  return WithDevice(status, id, kErrorUnknownDevice, false,
                    [&](AudioDevice& d) -> uint32_t { return d.GetMainConfigWord(); });
}

void DriverHoster::SetMainConfigWord(StatusBlock* status, uint64_t id, uint32_t word) {
  WithDevice(status, id, kErrorUnknownDevice, false, [&](AudioDevice& d) -> uint32_t {
    d.SetMainConfigWord(word);
    return 0;
  });
}

uint32_t DriverHoster::GetDeviceParameter(StatusBlock* status, uint64_t id, uint32_t index) {
  return WithDevice(status, id, kErrorUnknownDevice, false,
                    [&](AudioDevice& d) -> uint32_t { return d.GetDeviceParameter(index); });
}

uint32_t DriverHoster::GetWordOut(StatusBlock* status, uint64_t id) {
  return WithDevice(status, id, kErrorUnknownDevice, false,
                    [&](AudioDevice& d) -> uint32_t { return d.GetWordOut(status); });
}

void DriverHoster::SetWordOut(StatusBlock* status, uint64_t id, uint32_t value) {
  WithDevice(status, id, kErrorUnknownDevice, false, [&](AudioDevice& d) -> uint32_t {
    d.SetWordOut(status, value);
    return 0;
  });
}

void DriverHoster::SetSyncAudioToVideo(StatusBlock* status, uint64_t id, uint32_t value) {
  WithDevice(status, id, kErrorUnknownDevice, false, [&](AudioDevice& d) -> uint32_t {
    d.SetSyncAudioToVideo(status, value);
    return 0;
  });
}

uint32_t DriverHoster::GetSyncAudioToVideo(StatusBlock* status, uint64_t id) {
  return WithDevice(status, id, kErrorUnknownDevice, false,
                    [&](AudioDevice& d) -> uint32_t { return d.GetSyncAudioToVideo(status); });
}

uint32_t DriverHoster::GetGenericItem(StatusBlock* status, uint64_t id, uint32_t item) {
  return WithDevice(status, id, kErrorUnknownDevice, false,
                    [&](AudioDevice& d) -> uint32_t { return d.GetGenericItem(item); });
}

uint32_t DriverHoster::SetGenericItem(StatusBlock* status, uint64_t id, uint32_t item, uint32_t value) {
  return WithDevice(status, id, kErrorUnknownDevice, false,
                    [&](AudioDevice& d) -> uint32_t { return d.SetGenericItem(item, value); });
}

uint32_t DriverHoster::GetNthOptionName(StatusBlock* status, uint64_t id, uint32_t option, uint64_t buffer,
                                        uint32_t capacity) {
  return WithDeviceText(status, id, buffer, capacity,
                        [&](AudioDevice& d, char16_t* t, uint32_t n) -> uint32_t {
                          return d.GetOptionName(option, t, n) ? 1 : 0;
                        });
}

uint32_t DriverHoster::GetNthOptionChoiceName(StatusBlock* status, uint64_t id, uint32_t option, uint32_t choice,
                                              uint64_t buffer, uint32_t capacity) {
  return WithDeviceText(status, id, buffer, capacity,
                        [&](AudioDevice& d, char16_t* t, uint32_t n) -> uint32_t {
                          return d.GetOptionChoiceName(status, option, choice, t, n) ? 1 : 0;
                        });
}

uint32_t DriverHoster::GetReturnAssignName(StatusBlock* status, uint64_t id, uint32_t index, uint64_t buffer,
                                           uint32_t capacity) {
  return WithDeviceText(status, id, buffer, capacity,
                        [&](AudioDevice& d, char16_t* t, uint32_t n) -> uint32_t {
                          return d.GetReturnAssignName(index, t, n);
                        });
}

uint32_t DriverHoster::GetPhonesAssignName(StatusBlock* status, uint64_t id, uint32_t index, uint64_t buffer,
                                           uint32_t capacity) {
  return WithDeviceText(status, id, buffer, capacity,
                        [&](AudioDevice& d, char16_t* t, uint32_t n) -> uint32_t {
                          return d.GetPhonesAssignName(index, t, n);
                        });
}

uint32_t DriverHoster::GetSRCModeName(StatusBlock* status, uint64_t id, uint64_t buffer, uint32_t capacity,
                                      uint32_t index) {
  return WithDeviceText(status, id, buffer, capacity,
                        [&](AudioDevice& d, char16_t* t, uint32_t n) -> uint32_t {
                          return d.GetSRCModeName(status, t, n, index);
                        });
}

uint32_t DriverHoster::GetAddAudioDelayName(StatusBlock* status, uint64_t id, uint64_t buffer, uint32_t capacity,
                                            uint32_t index) {
  return WithDeviceText(status, id, buffer, capacity,
                        [&](AudioDevice& d, char16_t* t, uint32_t n) -> uint32_t {
                          return d.GetAddAudioDelayName(status, t, n, index);
                        });
}

uint32_t DriverHoster::GetPMetersName(StatusBlock* status, uint64_t id, uint64_t buffer, uint32_t capacity,
                                      uint32_t index) {
  return WithDeviceText(status, id, buffer, capacity,
                        [&](AudioDevice& d, char16_t* t, uint32_t n) -> uint32_t {
                          return d.GetPMetersName(status, t, n, index);
                        });
}

uint32_t DriverHoster::GetWordOutName(StatusBlock* status, uint64_t id, uint64_t buffer, uint32_t capacity,
                                      uint32_t index) {
  return WithDeviceText(status, id, buffer, capacity,
                        [&](AudioDevice& d, char16_t* t, uint32_t n) -> uint32_t {
                          return d.GetWordOutName(status, t, n, index);
                        });
}
