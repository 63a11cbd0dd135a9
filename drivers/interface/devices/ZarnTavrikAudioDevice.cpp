#include "drivers/interface/devices/ZarnTavrikAudioDevice.h"

#include <cstdio>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/transports/TimecodeEngine.h"

namespace {

// Writes "<word> <number>" into a wide buffer.
void WriteNumbered(const char* word, uint32_t number, char16_t* buffer, uint32_t count) {
  if (!buffer || count == 0) return;
  char text[32];
  std::snprintf(text, sizeof(text), "%s %u", word, number);
  uint32_t n = 0;
  for (; text[n] && n + 1 < count; ++n) buffer[n] = static_cast<char16_t>(text[n]);
  buffer[n] = 0;
}

void WriteText(const char16_t* text, char16_t* buffer, uint32_t count) {
  if (!buffer || count == 0) return;
  uint32_t n = 0;
  for (; text[n] && n + 1 < count; ++n) buffer[n] = text[n];
  buffer[n] = 0;
}

constexpr uint32_t kNoSelection = 4095;

}  // namespace

// ---- what the first generation shares ----

bool ZarnFirstGenerationAudioDevice::OpticalModeName(uint32_t mode, char16_t* buffer, uint32_t count) {
  if (mode >= OpticalModeCount()) return false;
  return LookupName(14 + mode, buffer, count);
}

uint32_t ZarnFirstGenerationAudioDevice::Kind(uint32_t channel, uint32_t mode) {
  if (channel >= kLayoutCodes) return 0;
  return BaseChannelKind(channel, mode);
}

uint32_t ZarnFirstGenerationAudioDevice::InputChannelKind(uint32_t channel) {
  return Kind(channel, GetOpticalInputMode());
}

uint32_t ZarnFirstGenerationAudioDevice::OutputChannelKind(uint32_t channel) {
  return Kind(channel, GetOpticalOutputMode());
}

void ZarnFirstGenerationAudioDevice::GetChannelBank(uint32_t channel, bool input, uint32_t* bank, uint32_t* index) {
  const uint32_t mode = ModeOf(input);
  uint32_t kind, position;
  if (channel < 8) {
    kind = 0;
    position = channel;
  } else if (channel < 16) {
    if (mode != 1) return;
    kind = 1;
    position = channel - 8;
  } else if (channel < kLayoutCodes) {
    kind = DigitalBank(mode);
    position = 0;
  } else {
    return;
  }
  if (bank) *bank = kind;
  if (index) *index = position;
}

uint32_t ZarnFirstGenerationAudioDevice::GetChannelPairing(uint32_t, uint32_t channel) {
  // The client's code is bounded by the layout: nothing beyond it pairs.
  return channel < kLayoutCodes ? channel & 7 : 0;
}

void ZarnFirstGenerationAudioDevice::SelectTimecodeSource(uint32_t number) {
  TimecodeEngine* engine = Timecode();
  if (!engine) return;
  if (number == kNoSelection) engine->SetReaderSource(0, 2);
  else engine->SetReaderSource(number, 1);
}

void ZarnFirstGenerationAudioDevice::SelectTimecodeDestination(uint32_t number) {
  TimecodeEngine* engine = Timecode();
  if (!engine) return;
  if (number == kNoSelection) engine->SetWriterDestination(0, 2);
  else engine->SetWriterDestination(number, 1);
}

void ZarnFirstGenerationAudioDevice::TimecodeDestinationName(uint32_t destination, uint32_t* result,
                                                             char16_t* buffer, uint32_t count) {
  if (destination >= TimecodeDestinationCount()) return;
  if (result) *result = 1;
  WriteNumbered("Analog", destination + 1, buffer, count);
}

void ZarnFirstGenerationAudioDevice::ClockSourceName(uint32_t source, char16_t* buffer, uint32_t count) {
  switch (source) {
    case 0:
    case 3:
    case 7: LookupName(0, buffer, count); break;
    case 1: LookupName(4, buffer, count); break;
    case 2: LookupName(DigitalClockNameCode(), buffer, count); break;
    case 4: LookupName(6, buffer, count); break;
    case 5: LookupName(3, buffer, count); break;
    case 6: LookupName(102, buffer, count); break;
    default: break;
  }
}

void ZarnFirstGenerationAudioDevice::RunStartupStream(const AudioLayout& layout) {
  if (!fDriver) return;
  fStartupBlock = {};
  fStartupLayout = layout;
  StatusBlock scratch = {};
  fDriver->StartAudio(&scratch, 8, &fStartupLayout, &fStartupBlock, false, false);
  scratch = {};
  fDriver->PrepareAudio(&scratch);
  scratch = {};
  fDriver->StopAudio(&scratch, true);
}

void ZarnFirstGenerationAudioDevice::Refuse(StatusBlock* status, long line) {
  DriverHoster::SetDriverError(status, kErrorBadParameter, SourceName(), line);
}

// ---- the Tavrik ----

uint32_t ZarnTavrikAudioDevice::ClockSourceCount() { return GetOpticalInputMode() == 1 ? 5 : 4; }

uint8_t ZarnTavrikAudioDevice::ClockSourceAt(uint32_t index) {
  static constexpr uint8_t kList[5] = {0, 6, 2, 5, 1};
  return index < ClockSourceCount() ? kList[index] : 0;
}

uint32_t ZarnTavrikAudioDevice::GetClockFlags() {
  uint32_t flags = 0;
  if (GetOpticalOutputMode() == 2) flags |= 0x4000;
  if (GetOpticalInputMode() == 2) flags |= 0x8000;
  return flags;
}

uint32_t ZarnTavrikAudioDevice::EncodeMonitorInput(uint32_t left, uint32_t right, bool on) {
  return (on ? 0u : kMonitorOff) | ((right & 7) << 11) | ((left & 7) << 8);
}

void ZarnTavrikAudioDevice::DecodeMonitorInput(uint32_t word, uint32_t* left, uint32_t* right, uint32_t* on) {
  if (left) *left = (word >> 8) & 7;
  if (right) *right = (word >> 11) & 7;
  if (on) *on = (word & kMonitorOff) ? 0 : 1;
}

void ZarnTavrikAudioDevice::TimecodeSourceName(uint32_t source, char16_t* buffer, uint32_t count) {
  // The placeholder stays for an index past the list.
  WriteText(u"myTest", buffer, count);
  if (source < 2) WriteNumbered("MIC ", source + 1, buffer, count);
  else if (source < 8) WriteNumbered("Analog", source + 1, buffer, count);
}

bool ZarnTavrikAudioDevice::GetOptionChoiceName(StatusBlock* status, uint32_t, uint32_t, char16_t*, uint32_t) {
  Refuse(status, __LINE__);
  return false;
}

uint32_t ZarnTavrikAudioDevice::GetOption(StatusBlock* status, uint32_t) {
  Refuse(status, __LINE__);
  return 0;
}

void ZarnTavrikAudioDevice::SetOption(StatusBlock* status, uint32_t, uint32_t) { Refuse(status, __LINE__); }

void ZarnTavrikAudioDevice::OnDriverAttached() {
  if (!fDriver || fDriver->GetFirmwareVersion() >= kStartupClockBelow) return;
  StatusBlock scratch = {};
  SetClockRoute(&scratch, 0, ClockRoute{0, 1}, 0);
  RunStartupStream(AudioLayout{8, 12, 10, 0, 18, 18, 18, 0, 0});
  LARGE_INTEGER wait;
  wait.QuadPart = -kStartupWait100ns;
  KeDelayExecutionThread(KernelMode, FALSE, &wait);
}

void ZarnTavrikAudioDevice::UpdateInputChannelCount() {
  FWAudioDevice::UpdateInputChannelCount();
  // Two slots beyond the channels carry the unit's own words.
  if (fInputChannels) fInputSlots = fInputChannels + 2;
}
