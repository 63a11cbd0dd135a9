// The host's timecode settings, the timecode owner role, the transport state
// derived from machine-control messages and the reader, and the foot pedal.
#include <cstdio>

#include "drivers/interface/host/AudioDevice.h"
#include "drivers/interface/host/CallerMemory.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/DriverHosterLocks.h"

namespace {

constexpr const char* kFile = "DriverHoster";
constexpr uint32_t kNoOwner = 0xFFFFFFFF;
constexpr uint32_t kNoTransportState = 0xFFFFFFFF;
constexpr uint32_t kRateForFormat0 = 0;
constexpr uint32_t kRateForFormat2 = 2;

bool IsTimecodeDevice(AudioDevice* device) {
  return device->IsConnected() && device->HasDriverModel() && device->HasTimecode();
}

bool IsValidFormatPair(uint32_t rate, uint32_t format) {
  if (rate > 4) return false;
  switch (rate) {
    case 0:
    case 4:
      return format == 0;
    case 1:
      return format == 1;
    default:
      return format == 2 || format == 3;
  }
}

}  // namespace

using caller_memory::Text;

// ---- foot pedal ----

uint32_t DriverHoster::GetPedalEnabled(StatusBlock*) { return fPedal.enabled ? 1 : 0; }

void DriverHoster::SetPedalEnabled(StatusBlock*, uint32_t on) {
  {
    ApiHold api(this);
    fPedal.enabled = on != 0;
  }
  PostEvent(kEventSettingsChanged, 0, 0);
}

void DriverHoster::SetPedalKey(StatusBlock*, uint32_t up, uint32_t scanCode, uint32_t modifier) {
  {
    ApiHold api(this);
    if (up) {
      fPedal.upScanCode = scanCode;
      fPedal.upModifier = modifier;
    } else {
      fPedal.downScanCode = scanCode;
      fPedal.downModifier = modifier;
    }
  }
  PostEvent(kEventSettingsChanged, 0, 0);
}

void DriverHoster::GetPedalKey(StatusBlock*, uint32_t up, uint64_t scanCodeOut, uint64_t modifierOut) {
  ApiHold api(this);
  caller_memory::Store<uint32_t>(scanCodeOut, up ? fPedal.upScanCode : fPedal.downScanCode);
  caller_memory::Store<uint32_t>(modifierOut, up ? fPedal.upModifier : fPedal.downModifier);
}

void DriverHoster::OnPedal(bool down) {
  if (!fPedal.enabled) return;
  if (down) PostEvent(kEventPedal, fPedal.downScanCode, fPedal.downModifier);
  else PostEvent(kEventPedal, fPedal.upScanCode, fPedal.upModifier);
}

// ---- owner and format ----

uint32_t DriverHoster::GetTimecodeTransportState(StatusBlock* status) {
  return IsClockSourceTimecode(status, fEffectiveClockSource) ? fTransportState.load() : kNoTransportState;
}

void DriverHoster::SetSMPTEOwner(StatusBlock* status, uint32_t client, uint32_t claim) {
  ApiHold api(this);
  if (claim) {
    if (fSmpteOwnerClient != kNoOwner) {
      SetDriverError(status, kErrorTimecodeOwned, kFile, __LINE__);
      return;
    }
    fSmpteOwnerClient = client;
    return;
  }
  if (fSmpteOwnerClient != client || client == kNoOwner) {
    SetDriverError(status, kErrorBadParameter, kFile, __LINE__);
    return;
  }
  fSmpteOwnerClient = kNoOwner;
}

uint32_t DriverHoster::GetSMPTEOwner(StatusBlock*, uint64_t buffer, uint32_t capacity) {
  Text text(buffer, capacity);
  text.Store();
  return fSmpteOwnerClient != kNoOwner ? 1 : 0;
}

void DriverHoster::SetSMPTEFormat(StatusBlock* status, uint32_t client, uint32_t frameRate, uint32_t frameFormat) {
  ApiHold api(this);
  if (fSmpteOwnerClient == kNoOwner || client != fSmpteOwnerClient) {
    SetDriverError(status, kErrorWrongOrder, kFile, __LINE__);
    return;
  }
  if (frameRate == __atomic_load_n(&fTimecode.frameRate, __ATOMIC_SEQ_CST) &&
      frameFormat == __atomic_load_n(&fTimecode.frameFormat, __ATOMIC_SEQ_CST))
    return;
  if (!IsValidFormatPair(frameRate, frameFormat)) {
    SetDriverError(status, kErrorBadParameter, kFile, __LINE__);
    return;
  }
  // The period may hand the reader's format to the devices meanwhile: the
  // pair is stored and handed on as one step beside it.
  DeviceListHold list(this);
  __atomic_store_n(&fTimecode.frameRate, frameRate, __ATOMIC_SEQ_CST);
  __atomic_store_n(&fTimecode.frameFormat, frameFormat, __ATOMIC_SEQ_CST);
  for (uint32_t i = 0; i < fDevices.Size(); ++i)
    if (IsTimecodeDevice(fDevices.At(i))) fDevices.At(i)->SetSMPTEFormat(frameRate, frameFormat);
}

void DriverHoster::SetSMPTEFreewheel(StatusBlock*, uint32_t addressMsec, uint32_t clockMsec) {
  ApiHold api(this);
  fTimecode.freewheelAddressMsec = addressMsec;
  fTimecode.freewheelClockMsec = clockMsec;
  for (uint32_t i = 0; i < fDevices.Size(); ++i)
    if (IsTimecodeDevice(fDevices.At(i))) fDevices.At(i)->SetFreewheel(addressMsec, clockMsec);
}

void DriverHoster::SetSMPTEGenerationMode(StatusBlock*, uint32_t mode) {
  ApiHold api(this);
  fTimecode.generationMode = mode;
  for (uint32_t i = 0; i < fDevices.Size(); ++i)
    if (IsTimecodeDevice(fDevices.At(i))) fDevices.At(i)->SetGenerationMode(mode);
}

void DriverHoster::StartSMPTEGenerator(StatusBlock*, uint32_t high, uint32_t low) {
  ApiHold api(this);
  const uint64_t start = (static_cast<uint64_t>(high) << 32) | low;
  for (uint32_t i = 0; i < fDevices.Size(); ++i)
    if (IsTimecodeDevice(fDevices.At(i))) fDevices.At(i)->StartGenerator(start);
}

void DriverHoster::StopSMPTEGenerator(StatusBlock*) {
  ApiHold api(this);
  for (uint32_t i = 0; i < fDevices.Size(); ++i)
    if (IsTimecodeDevice(fDevices.At(i))) fDevices.At(i)->StopGenerator();
}

uint32_t DriverHoster::IsSMPTEReaderLocked(StatusBlock*) {
  ApiHold api(this);
  for (uint32_t i = 0; i < fDevices.Size(); ++i)
    if (IsTimecodeDevice(fDevices.At(i))) return fDevices.At(i)->IsReaderLocked() ? 1 : 0;
  return 0;
}

uint32_t DriverHoster::GetSMPTEReaderTime(StatusBlock*) {
  ApiHold api(this);
  for (uint32_t i = 0; i < fDevices.Size(); ++i)
    if (IsTimecodeDevice(fDevices.At(i))) return fDevices.At(i)->ReaderTime();
  return 0;
}

void DriverHoster::SetSMPTEOutputLevel(StatusBlock*, uint32_t level) {
  ApiHold api(this);
  for (uint32_t i = 0; i < fDevices.Size(); ++i) fDevices.At(i)->SetTimecodeOutputLevel(level);
  fTimecode.outputLevel = level;
}

void DriverHoster::PushTimecodeSettings(AudioDevice* device) {
  ApiHold api(this);
  if (!device || !IsTimecodeDevice(device)) return;
  device->SetGenerationMode(fTimecode.generationMode);
  device->SetFreewheel(fTimecode.freewheelAddressMsec, fTimecode.freewheelClockMsec);
  DeviceListHold list(this);
  device->SetSMPTEFormat(__atomic_load_n(&fTimecode.frameRate, __ATOMIC_SEQ_CST),
                         __atomic_load_n(&fTimecode.frameFormat, __ATOMIC_SEQ_CST));
}

// ---- sources and destinations ----

uint32_t DriverHoster::GetSMPTESourceAtIndex(StatusBlock*, uint32_t index) {
  ApiHold api(this);
  for (uint32_t i = 0; i < fDevices.Size(); ++i) {
    const uint32_t count = fDevices.At(i)->TimecodeSourceCount();
    if (index < count) return ((i + 1) << 8) | (fDevices.At(i)->TimecodeSourceAt(index) & 0xFF);
    index -= count;
  }
  return 0;
}

uint32_t DriverHoster::GetSMPTEDestAtIndex(StatusBlock*, uint32_t index) {
  ApiHold api(this);
  for (uint32_t i = 0; i < fDevices.Size(); ++i) {
    const uint32_t count = fDevices.At(i)->TimecodeDestinationCount();
    if (index < count) return ((i + 1) << 8) | (fDevices.At(i)->TimecodeDestinationAt(index) & 0xFF);
    index -= count;
  }
  return 0;
}

void DriverHoster::GetSMPTESourceName(StatusBlock*, uint32_t code, uint64_t buffer, uint32_t capacity) {
  // Held so that a rebuild cannot destroy the device during the call.
  ApiHold api(this);
  const uint32_t position = ((code >> 8) & 0xFF) - 1;
  AudioDevice* device = position < fDevices.Size() ? fDevices.At(position) : nullptr;
  if (!device) return;
  Text text(buffer, capacity);
  device->TimecodeSourceName(code & 0xFF, text.Buffer(), text.Count());
  text.Buffer()[text.Count() - 1] = 0;
  AppendDeviceName(device, text.Buffer(), text.Count(), !device->IsConnected() || !device->HasDriverModel());
  text.Store();
}

void DriverHoster::GetSMPTEDestName(StatusBlock*, uint32_t code, uint64_t resultOut, uint64_t buffer,
                                    uint32_t capacity) {
  ApiHold api(this);
  const uint32_t position = ((code >> 8) & 0xFF) - 1;
  AudioDevice* device = position < fDevices.Size() ? fDevices.At(position) : nullptr;
  if (!device) return;
  Text text(buffer, capacity);
  uint32_t result = 0;
  device->TimecodeDestinationName(code & 0xFF, &result, text.Buffer(), text.Count());
  text.Buffer()[text.Count() - 1] = 0;
  AppendDeviceName(device, text.Buffer(), text.Count(), !device->IsConnected() || !device->HasDriverModel());
  text.Store();
  caller_memory::Store<uint32_t>(resultOut, result);
}

void DriverHoster::ApplySMPTESource(uint32_t code) {
  ApiHold api(this);
  for (uint32_t i = 0; i < fDevices.Size(); ++i) fDevices.At(i)->SelectTimecodeSource(AudioDevice::kNoTimecodeSelection);
  const uint32_t position = ((code >> 8) & 0xFF) - 1;
  AudioDevice* device = position < fDevices.Size() ? fDevices.At(position) : nullptr;
  if (device && (code & 0xFF) < device->TimecodeSourceCount()) {
    fTimecode.source = code;
    device->SelectTimecodeSource(code & 0xFF);
  } else {
    fTimecode.source = 0;
  }
}

void DriverHoster::ApplySMPTEDestination(uint32_t code) {
  ApiHold api(this);
  for (uint32_t i = 0; i < fDevices.Size(); ++i)
    fDevices.At(i)->SelectTimecodeDestination(AudioDevice::kNoTimecodeSelection);
  const uint32_t position = ((code >> 8) & 0xFF) - 1;
  AudioDevice* device = position < fDevices.Size() ? fDevices.At(position) : nullptr;
  if (device && (code & 0xFF) < device->TimecodeDestinationCount()) {
    fTimecode.destination = code;
    device->SelectTimecodeDestination(code & 0xFF);
  } else {
    fTimecode.destination = 0;
  }
}

// ---- transport state ----

void DriverHoster::SetTransportState(uint32_t state) {
  DeviceListHold list(this);
  ApplyTransportState(state, fEffectiveClockSource);
}

void DriverHoster::ApplyTransportState(uint32_t state, uint32_t clockCode) {
  const uint32_t source = clockCode & 0xFF;
  if (source != 5 && source != 6) fTransportState = kNoTransportState;
  if (state == fTransportState) return;
  fTransportState = state;
  fDeferredPlay = false;
  PostEvent(kEventTransportState, state, 0);
  for (uint32_t i = 0; i < fDevices.Size(); ++i) {
    AudioDevice* device = fDevices.At(i);
    if (IsTimecodeDevice(device)) device->SetTransportState(state);
  }
}

void DriverHoster::SetFormatFromReader(uint32_t format) {
  DeviceListHold list(this);
  ApplyFormatFromReader(format);
}

void DriverHoster::ApplyFormatFromReader(uint32_t format) {
  uint32_t rate;
  switch (format) {
    case 0: rate = kRateForFormat0; break;
    case 1: rate = 1; break;
    case 2: rate = kRateForFormat2; break;
    case 3: rate = __atomic_load_n(&fTimecode.lastRateFor30FrameFormat, __ATOMIC_SEQ_CST); break;
    default:
      DbgPrintEx(0, 0, "Unknown SMPTE format\n");
      return;
  }
  __atomic_store_n(&fTimecode.frameRate, rate, __ATOMIC_SEQ_CST);
  __atomic_store_n(&fTimecode.frameFormat, format, __ATOMIC_SEQ_CST);
  for (uint32_t i = 0; i < fDevices.Size(); ++i) {
    AudioDevice* device = fDevices.At(i);
    if (IsTimecodeDevice(device)) device->SetSMPTEFormat(rate, format);
  }
  PostEvent(kEventTimecodeFormat, format, 0);
}

void DriverHoster::RunTimecodePeriod(uint64_t position) {
  const uint32_t clock = fEffectiveClockSource;
  if ((clock & 0xFF) == 6) {
    AudioDevice* device = fDevices.At(((clock >> 8) & 0xFF) - 1);
    if (device && device->IsConnected() && device->HasDriverModel()) {
      ApplyTransportState(device->TransportStateFromReader(), clock);
      device->PollReader();
      uint32_t format = 0;
      if (device->ReaderFormat(&format)) ApplyFormatFromReader(format);
    }
  }
  // Without a position the devices have nothing to follow.
  if (position == 0) return;
  const uint64_t stamp = position + 16ULL * fBufferMult;
  const uint64_t timecode = stamp + 16ULL * fBufferMult;
  for (uint32_t i = 0; i < fDevices.Size(); ++i) {
    AudioDevice* device = fDevices.At(i);
    if (!IsTimecodeDevice(device)) continue;
    device->SetTimecodePosition(timecode);
    device->SetStampPosition(stamp);
  }
}

void DriverHoster::OnMachineControlMessage(const uint8_t* bytes, uint32_t length) {
  if (!bytes) return;
  if (length >= 5 && bytes[0] == 0xF0 && bytes[1] == 0x7F && bytes[3] == 0x06) {
    switch (bytes[4]) {
      case 0x01:
      case 0x09:
        SetTransportState(0);
        return;
      case 0x02:
      case 0x06:
        SetTransportState(1);
        return;
      case 0x03:
        fDeferredPlay = true;
        return;
      case 0x04:
      case 0x05:
      case 0x44:
      case 0x45:
      case 0x46:
      case 0x47:
      case 0x48:
        SetTransportState(2);
        return;
      default:
        return;
    }
  }
  if (length >= 7 && bytes[0] == 0xF0 && bytes[1] == 0x00 && bytes[2] == 0x00 && bytes[3] == 0x0E &&
      bytes[4] == 0x08) {
    if (bytes[6] == 0x08 && fDeferredPlay) SetTransportState(1);
    else if (bytes[6] == 0x16) SetTransportState(2);
  }
}
