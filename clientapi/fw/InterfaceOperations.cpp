#include "clientapi/fw/InterfaceOperations.h"

#include "clientapi/common/ParamBlockWriter.h"
#include "clientapi/fw/InterfaceApi.h"

namespace zarnfw {

using clientapi::ParamBlockWriter;

uint32_t GetDriverVersion(StatusBlock* status, WCHAR* versionText, uint32_t versionTextLength) {
  ParamBlockWriter block(status);
  block.Buffer(versionText, versionTextLength);
  return CallDriverApi(3, block.Data(), 20);
}

uint32_t GetDeviceModel(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(4, block.Data(), 16);
}

uint32_t DeviceHasCapability(StatusBlock* status, uint64_t deviceId, uint32_t value) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(value);
  return CallDriverApi(5, block.Data(), 20);
}

uint32_t RegisterClient(StatusBlock* status, uint32_t kind, ClientTarget target) {
  // Makes sure of the session first, holding the API lock through the call.
  WithMutexLocked lock;
  if (!EnsureApiSession(status)) return 0;
  ParamBlockWriter block(status);
  block.U32(kind);
  block.Target(target);
  return CallDriverApi(6, block.Data(), 36);
}

uint32_t UnregisterClient(StatusBlock* status, uint32_t client) {
  ParamBlockWriter block(status);
  block.U32(client);
  return CallDriverApi(7, block.Data(), 12);
}

uint32_t StartClientAudio(StatusBlock* status, uint32_t client) {
  ParamBlockWriter block(status);
  block.U32(client);
  return CallDriverApi(8, block.Data(), 12);
}

uint32_t StopClientAudio(StatusBlock* status, uint32_t client) {
  ParamBlockWriter block(status);
  block.U32(client);
  return CallDriverApi(9, block.Data(), 12);
}

uint32_t MapClientBuffers(StatusBlock* status, uint32_t client) {
  ParamBlockWriter block(status);
  block.U32(client);
  return CallDriverApi(10, block.Data(), 12);
}

uint32_t UnmapClientBuffers(StatusBlock* status, uint32_t client) {
  ParamBlockWriter block(status);
  block.U32(client);
  return CallDriverApi(11, block.Data(), 12);
}

uint32_t SetClientBufferTarget(StatusBlock* status, uint32_t client, ClientTarget target) {
  ParamBlockWriter block(status);
  block.U32(client);
  block.Target(target);
  return CallDriverApi(12, block.Data(), 36);
}

uint32_t SetClientTickTarget(StatusBlock* status, uint32_t client, ClientTarget target) {
  ParamBlockWriter block(status);
  block.U32(client);
  block.Target(target);
  return CallDriverApi(13, block.Data(), 36);
}

uint32_t Reserved14(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(14, block.Data(), 8);
}

uint32_t GetDeviceIdAtIndex(StatusBlock* status, uint64_t* id, uint32_t idLength, uint32_t index) {
  ParamBlockWriter block(status);
  block.Buffer(id, idLength);
  block.U32(index);
  return CallDriverApi(15, block.Data(), 24);
}

uint32_t IsDeviceReady(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(16, block.Data(), 16);
}

uint32_t DeviceExistsAndReady(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(17, block.Data(), 16);
}

uint32_t IsDeviceConnected(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(18, block.Data(), 16);
}

uint32_t GetDeviceInfoString(StatusBlock* status, uint64_t deviceId, uint32_t kind, WCHAR* text, uint32_t textLength) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(kind);
  block.Buffer(text, textLength);
  return CallDriverApi(19, block.Data(), 32);
}

uint32_t GetNthOptionName(StatusBlock* status, uint64_t deviceId, uint32_t option, WCHAR* text, uint32_t textLength) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(option);
  block.Buffer(text, textLength);
  return CallDriverApi(20, block.Data(), 32);
}

uint32_t GetNthOptionChoiceName(StatusBlock* status, uint64_t deviceId, uint32_t option, uint32_t choice, WCHAR* text, uint32_t textLength) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(option);
  block.U32(choice);
  block.Buffer(text, textLength);
  return CallDriverApi(21, block.Data(), 36);
}

uint32_t GetNthOption(StatusBlock* status, uint64_t deviceId, uint32_t option) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(option);
  return CallDriverApi(22, block.Data(), 20);
}

uint32_t SetNthOption(StatusBlock* status, uint64_t deviceId, uint32_t option, uint32_t choice) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(option);
  block.U32(choice);
  return CallDriverApi(23, block.Data(), 24);
}

uint32_t SaveDriverPrefs(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(24, block.Data(), 8);
}

uint32_t GetSampleRateAtIndex(StatusBlock* status, uint32_t index) {
  ParamBlockWriter block(status);
  block.U32(index);
  return CallDriverApi(25, block.Data(), 12);
}

uint32_t SampleRateChangeNeedsRestart(StatusBlock* status, uint32_t rate) {
  ParamBlockWriter block(status);
  block.U32(rate);
  return CallDriverApi(26, block.Data(), 12);
}

uint32_t DeviceSupportsSampleRate(StatusBlock* status, uint64_t deviceId, uint32_t rate) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(rate);
  return CallDriverApi(27, block.Data(), 20);
}

uint32_t SetSampleRate(StatusBlock* status, uint32_t rate, uint32_t flag) {
  ParamBlockWriter block(status);
  block.U32(rate);
  block.U32(flag);
  return CallDriverApi(28, block.Data(), 16);
}

uint32_t GetSampleRate(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(29, block.Data(), 8);
}

uint32_t GetClockMasterValue(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(30, block.Data(), 8);
}

uint32_t GetClockSourceAtIndex(StatusBlock* status, uint32_t index) {
  ParamBlockWriter block(status);
  block.U32(index);
  return CallDriverApi(31, block.Data(), 12);
}

uint32_t GetClockSourceName(StatusBlock* status, uint32_t clockCode, WCHAR* text, uint32_t textLength) {
  ParamBlockWriter block(status);
  block.U32(clockCode);
  block.Buffer(text, textLength);
  return CallDriverApi(32, block.Data(), 24);
}

uint32_t IsClockSourceAlwaysAvailable(StatusBlock* status, uint32_t clockCode) {
  ParamBlockWriter block(status);
  block.U32(clockCode);
  return CallDriverApi(33, block.Data(), 12);
}

uint32_t IsClockSourceTimecode(StatusBlock* status, uint32_t clockCode) {
  ParamBlockWriter block(status);
  block.U32(clockCode);
  return CallDriverApi(34, block.Data(), 12);
}

uint32_t GetClockSource(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(35, block.Data(), 8);
}

uint32_t SetClockSource(StatusBlock* status, uint32_t clockCode) {
  ParamBlockWriter block(status);
  block.U32(clockCode);
  return CallDriverApi(36, block.Data(), 12);
}

uint32_t AreClientBuffersUnmapped(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(37, block.Data(), 8);
}

uint32_t BeginConfigChange(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(38, block.Data(), 8);
}

uint32_t IsConfigChangeOpen(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(39, block.Data(), 8);
}

uint32_t EndConfigChange(StatusBlock* status, uint32_t reserved) {
  ParamBlockWriter block(status);
  block.U32(reserved);
  return CallDriverApi(40, block.Data(), 12);
}

uint32_t GetOpticalSourceName(StatusBlock* status, uint64_t deviceId, uint32_t mode, WCHAR* text, uint32_t textLength) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(mode);
  block.Buffer(text, textLength);
  return CallDriverApi(41, block.Data(), 32);
}

uint32_t GetOpticalDestName(StatusBlock* status, uint64_t deviceId, uint32_t mode, WCHAR* text, uint32_t textLength) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(mode);
  block.Buffer(text, textLength);
  return CallDriverApi(42, block.Data(), 32);
}

uint32_t GetOpticalSource(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(43, block.Data(), 16);
}

uint32_t GetOpticalDest(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(44, block.Data(), 16);
}

uint32_t SetOpticalSource(StatusBlock* status, uint64_t deviceId, uint32_t mode, uint32_t reserved) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(mode);
  block.U32(reserved);
  return CallDriverApi(45, block.Data(), 24);
}

uint32_t SetOpticalDest(StatusBlock* status, uint64_t deviceId, uint32_t mode, uint32_t reserved) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(mode);
  block.U32(reserved);
  return CallDriverApi(46, block.Data(), 24);
}

uint32_t GetInputChannelCount(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(47, block.Data(), 8);
}

uint32_t GetInputChannelCode(StatusBlock* status, uint32_t index) {
  ParamBlockWriter block(status);
  block.U32(index);
  return CallDriverApi(48, block.Data(), 12);
}

uint32_t GetInputChannelIndex(StatusBlock* status, uint32_t channelCode, uint32_t* flag) {
  ParamBlockWriter block(status);
  block.U32(channelCode);
  block.Address(flag);
  return CallDriverApi(49, block.Data(), 20);
}

uint32_t GetInputChannelName(StatusBlock* status, uint32_t channelCode, WCHAR* text, uint32_t textLength) {
  ParamBlockWriter block(status);
  block.U32(channelCode);
  block.Buffer(text, textLength);
  return CallDriverApi(50, block.Data(), 24);
}

uint32_t GetInputChannelKind(StatusBlock* status, uint32_t channelCode) {
  ParamBlockWriter block(status);
  block.U32(channelCode);
  return CallDriverApi(51, block.Data(), 12);
}

uint32_t GetInputChannelDeviceId(StatusBlock* status, uint32_t* id, uint32_t idLength, uint32_t channelCode) {
  ParamBlockWriter block(status);
  block.Buffer(id, idLength);
  block.U32(channelCode);
  return CallDriverApi(52, block.Data(), 24);
}

uint32_t GetOutputChannelCount(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(53, block.Data(), 8);
}

uint32_t GetOutputChannelCode(StatusBlock* status, uint32_t index) {
  ParamBlockWriter block(status);
  block.U32(index);
  return CallDriverApi(54, block.Data(), 12);
}

uint32_t GetOutputChannelIndex(StatusBlock* status, uint32_t channelCode, uint32_t* flag) {
  ParamBlockWriter block(status);
  block.U32(channelCode);
  block.Address(flag);
  return CallDriverApi(55, block.Data(), 20);
}

uint32_t GetOutputChannelName(StatusBlock* status, uint32_t channelCode, WCHAR* text, uint32_t textLength) {
  ParamBlockWriter block(status);
  block.U32(channelCode);
  block.Buffer(text, textLength);
  return CallDriverApi(56, block.Data(), 24);
}

uint32_t GetOutputChannelKind(StatusBlock* status, uint32_t channelCode) {
  ParamBlockWriter block(status);
  block.U32(channelCode);
  return CallDriverApi(57, block.Data(), 12);
}

uint32_t GetOutputChannelDeviceId(StatusBlock* status, uint32_t* id, uint32_t idLength, uint32_t channelCode) {
  ParamBlockWriter block(status);
  block.Buffer(id, idLength);
  block.U32(channelCode);
  return CallDriverApi(58, block.Data(), 24);
}

uint32_t GetChannelPairPartner(StatusBlock* status, uint32_t direction, uint32_t channelCode) {
  ParamBlockWriter block(status);
  block.U32(direction);
  block.U32(channelCode);
  return CallDriverApi(59, block.Data(), 16);
}

uint32_t GetBufferSizeAtIndex(StatusBlock* status, uint32_t index) {
  ParamBlockWriter block(status);
  block.U32(index);
  return CallDriverApi(60, block.Data(), 12);
}

uint32_t SetBufferSize(StatusBlock* status, uint32_t size, uint32_t reserved) {
  ParamBlockWriter block(status);
  block.U32(size);
  block.U32(reserved);
  return CallDriverApi(61, block.Data(), 16);
}

uint32_t GetBufferSize(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(62, block.Data(), 8);
}

uint32_t GetInputLatency(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(63, block.Data(), 8);
}

uint32_t GetOutputLatency(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(64, block.Data(), 8);
}

uint32_t SetMonitorTakeover(StatusBlock* status, uint32_t client, uint32_t on) {
  ParamBlockWriter block(status);
  block.U32(client);
  block.U32(on);
  return CallDriverApi(65, block.Data(), 16);
}

uint32_t GetMonitorTakeover(StatusBlock* status, void* unused, uint32_t unusedLength) {
  ParamBlockWriter block(status);
  block.Buffer(unused, unusedLength);
  return CallDriverApi(66, block.Data(), 20);
}

uint32_t CanMonitorInput(StatusBlock* status, uint32_t channelCode) {
  ParamBlockWriter block(status);
  block.U32(channelCode);
  return CallDriverApi(67, block.Data(), 12);
}

uint32_t SetMonitorInput(StatusBlock* status, uint64_t deviceId, uint32_t leftCode, uint32_t rightCode, uint32_t on) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(leftCode);
  block.U32(rightCode);
  block.U32(on);
  return CallDriverApi(68, block.Data(), 28);
}

uint32_t GetMonitorInput(StatusBlock* status, uint64_t deviceId, uint32_t* leftCode, uint32_t* rightCode, uint32_t* state) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.Address(leftCode);
  block.Address(rightCode);
  block.Address(state);
  return CallDriverApi(69, block.Data(), 40);
}

uint32_t GetDefaultMonitorInput(StatusBlock* status, uint64_t deviceId, uint32_t* leftCode, uint32_t* rightCode) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.Address(leftCode);
  block.Address(rightCode);
  return CallDriverApi(70, block.Data(), 32);
}

uint32_t GetPedalEnabled(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(71, block.Data(), 8);
}

uint32_t SetPedalEnabled(StatusBlock* status, uint32_t on) {
  ParamBlockWriter block(status);
  block.U32(on);
  return CallDriverApi(72, block.Data(), 12);
}

uint32_t SetPedalKey(StatusBlock* status, uint32_t up, uint32_t scanCode, uint32_t modifiers) {
  ParamBlockWriter block(status);
  block.U32(up);
  block.U32(scanCode);
  block.U32(modifiers);
  return CallDriverApi(73, block.Data(), 20);
}

uint32_t GetPedalKey(StatusBlock* status, uint32_t up, uint32_t* scanCode, uint32_t* modifiers) {
  ParamBlockWriter block(status);
  block.U32(up);
  block.Address(scanCode);
  block.Address(modifiers);
  return CallDriverApi(74, block.Data(), 28);
}

uint32_t GetDeviceFeatureWord(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(75, block.Data(), 16);
}

uint32_t GetReturnAssignName(StatusBlock* status, uint64_t deviceId, uint32_t index, WCHAR* text, uint32_t textLength) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(index);
  block.Buffer(text, textLength);
  return CallDriverApi(76, block.Data(), 32);
}

uint32_t GetReturnAssign(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(77, block.Data(), 16);
}

uint32_t GetPhonesAssignName(StatusBlock* status, uint64_t deviceId, uint32_t index, WCHAR* text, uint32_t textLength) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(index);
  block.Buffer(text, textLength);
  return CallDriverApi(78, block.Data(), 32);
}

uint32_t GetPhonesAssign(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(79, block.Data(), 16);
}

uint32_t SetPhonesAssign(StatusBlock* status, uint64_t deviceId, uint32_t value) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(value);
  return CallDriverApi(80, block.Data(), 20);
}

uint32_t RecallHardwarePreset(StatusBlock* status, uint64_t deviceId, uint32_t preset) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(preset);
  return CallDriverApi(81, block.Data(), 20);
}

uint32_t ReadDeviceInfoBlock(StatusBlock* status, uint64_t deviceId, uint32_t index, void* record, uint32_t recordLength) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(index);
  block.Buffer(record, recordLength);
  return CallDriverApi(82, block.Data(), 32);
}

uint32_t GetDeviceOptionText(StatusBlock* status, uint64_t deviceId, uint32_t index, WCHAR* text, uint32_t textLength) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(index);
  block.Buffer(text, textLength);
  return CallDriverApi(83, block.Data(), 32);
}

uint32_t SetMixerNotify(StatusBlock* status, uint32_t client, uint32_t on) {
  ParamBlockWriter block(status);
  block.U32(client);
  block.U32(on);
  return CallDriverApi(84, block.Data(), 16);
}

uint32_t CommitMixer(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(85, block.Data(), 16);
}

uint32_t SetMixInputSolo(StatusBlock* status, uint64_t deviceId, uint32_t mix, uint32_t input, uint32_t on) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(mix);
  block.U32(input);
  block.U32(on);
  return CallDriverApi(86, block.Data(), 28);
}

uint32_t SetMixInputMute(StatusBlock* status, uint64_t deviceId, uint32_t mix, uint32_t input, uint32_t on) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(mix);
  block.U32(input);
  block.U32(on);
  return CallDriverApi(87, block.Data(), 28);
}

uint32_t SetInputSwitchA(StatusBlock* status, uint64_t deviceId, uint32_t input, uint32_t on) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(input);
  block.U32(on);
  return CallDriverApi(88, block.Data(), 24);
}

uint32_t SetInputSwitchB(StatusBlock* status, uint64_t deviceId, uint32_t input, uint32_t on) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(input);
  block.U32(on);
  return CallDriverApi(89, block.Data(), 24);
}

uint32_t SetMixInputLevel(StatusBlock* status, uint64_t deviceId, uint32_t mix, uint32_t input, uint32_t level) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(mix);
  block.U32(input);
  block.U32(level);
  return CallDriverApi(90, block.Data(), 28);
}

uint32_t SetMixInputPan(StatusBlock* status, uint64_t deviceId, uint32_t mix, uint32_t input, uint32_t pan) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(mix);
  block.U32(input);
  block.U32(pan);
  return CallDriverApi(91, block.Data(), 28);
}

uint32_t SetInputFlagC(StatusBlock* status, uint64_t deviceId, uint32_t input, uint32_t on) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(input);
  block.U32(on);
  return CallDriverApi(92, block.Data(), 24);
}

uint32_t SetInputTrim(StatusBlock* status, uint64_t deviceId, uint32_t input, uint32_t trim) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(input);
  block.U32(trim);
  return CallDriverApi(93, block.Data(), 24);
}

uint32_t SetInputFlagD(StatusBlock* status, uint64_t deviceId, uint32_t input, uint32_t on) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(input);
  block.U32(on);
  return CallDriverApi(94, block.Data(), 24);
}

uint32_t SetMixMute(StatusBlock* status, uint64_t deviceId, uint32_t mix, uint32_t on) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(mix);
  block.U32(on);
  return CallDriverApi(95, block.Data(), 24);
}

uint32_t SetMixFader(StatusBlock* status, uint64_t deviceId, uint32_t mix, uint32_t level) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(mix);
  block.U32(level);
  return CallDriverApi(96, block.Data(), 24);
}

uint32_t SetMixOutput(StatusBlock* status, uint64_t deviceId, uint32_t mix, uint32_t output) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(mix);
  block.U32(output);
  return CallDriverApi(97, block.Data(), 24);
}

uint32_t SetMixerEnabled(StatusBlock* status, uint64_t deviceId, uint32_t on) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(on);
  return CallDriverApi(98, block.Data(), 20);
}

uint32_t GetMixerState(StatusBlock* status, uint64_t deviceId, void* mixerStateRecord) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.Address(mixerStateRecord);
  return CallDriverApi(99, block.Data(), 24);
}

uint32_t GetMixerMeters(StatusBlock* status, uint64_t deviceId, void* meterRecord, uint32_t* result) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.Address(meterRecord);
  block.Address(result);
  return CallDriverApi(100, block.Data(), 32);
}

uint32_t EnableMidiPort(StatusBlock* status, uint64_t deviceId, uint32_t on) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(on);
  return CallDriverApi(101, block.Data(), 20);
}

uint32_t SetMidiReceiver(StatusBlock* status, uint32_t client, ClientTarget target) {
  ParamBlockWriter block(status);
  block.U32(client);
  block.Target(target);
  return CallDriverApi(102, block.Data(), 36);
}

uint32_t SendMidiBytes(StatusBlock* status, uint64_t deviceId, const void* bytes, uint32_t count) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.Address(bytes);
  block.U32(count);
  return CallDriverApi(103, block.Data(), 28);
}

uint32_t SetPanelOwner(StatusBlock* status, uint32_t client, uint32_t on) {
  ParamBlockWriter block(status);
  block.U32(client);
  block.U32(on);
  return CallDriverApi(104, block.Data(), 16);
}

uint32_t RefreshPanels(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(105, block.Data(), 8);
}

uint32_t SendPanelEvent(StatusBlock* status, uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4) {
  ParamBlockWriter block(status);
  block.U32(value1);
  block.U32(value2);
  block.U32(value3);
  block.U32(value4);
  return CallDriverApi(106, block.Data(), 24);
}

uint32_t GetTimecodeTransportState(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(107, block.Data(), 8);
}

uint32_t SetSMPTEOwner(StatusBlock* status, uint32_t client, uint32_t on) {
  ParamBlockWriter block(status);
  block.U32(client);
  block.U32(on);
  return CallDriverApi(108, block.Data(), 16);
}

uint32_t GetSMPTEOwner(StatusBlock* status, WCHAR* ownerName, uint32_t ownerNameLength) {
  ParamBlockWriter block(status);
  block.Buffer(ownerName, ownerNameLength);
  return CallDriverApi(109, block.Data(), 20);
}

uint32_t SetSMPTEFormat(StatusBlock* status, uint32_t client, uint32_t frameRate, uint32_t frameFormat) {
  ParamBlockWriter block(status);
  block.U32(client);
  block.U32(frameRate);
  block.U32(frameFormat);
  return CallDriverApi(110, block.Data(), 20);
}

uint32_t GetSMPTEFrameRate(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(111, block.Data(), 8);
}

uint32_t GetSMPTEFrameFormat(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(112, block.Data(), 8);
}

uint32_t SetSMPTEFreewheel(StatusBlock* status, uint32_t addressMs, uint32_t clockMs) {
  ParamBlockWriter block(status);
  block.U32(addressMs);
  block.U32(clockMs);
  return CallDriverApi(113, block.Data(), 16);
}

uint32_t GetSMPTEFreewheelAddress(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(114, block.Data(), 8);
}

uint32_t GetSMPTEFreewheelClock(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(115, block.Data(), 8);
}

uint32_t GetSMPTESourceAtIndex(StatusBlock* status, uint32_t index) {
  ParamBlockWriter block(status);
  block.U32(index);
  return CallDriverApi(116, block.Data(), 12);
}

uint32_t GetSMPTESourceName(StatusBlock* status, uint32_t sourceCode, WCHAR* text, uint32_t textLength) {
  ParamBlockWriter block(status);
  block.U32(sourceCode);
  block.Buffer(text, textLength);
  return CallDriverApi(117, block.Data(), 24);
}

uint32_t SetSMPTESource(StatusBlock* status, uint32_t sourceCode) {
  ParamBlockWriter block(status);
  block.U32(sourceCode);
  return CallDriverApi(118, block.Data(), 12);
}

uint32_t GetSMPTESource(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(119, block.Data(), 8);
}

uint32_t Reserved120(StatusBlock* status, uint32_t reserved) {
  ParamBlockWriter block(status);
  block.U32(reserved);
  return CallDriverApi(120, block.Data(), 12);
}

uint32_t Reserved121(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(121, block.Data(), 8);
}

uint32_t SetSMPTEGenerationMode(StatusBlock* status, uint32_t mode) {
  ParamBlockWriter block(status);
  block.U32(mode);
  return CallDriverApi(122, block.Data(), 12);
}

uint32_t GetSMPTEGenerationMode(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(123, block.Data(), 8);
}

uint32_t StartSMPTEGenerator(StatusBlock* status, uint32_t high, uint32_t low) {
  ParamBlockWriter block(status);
  block.U32(high);
  block.U32(low);
  return CallDriverApi(124, block.Data(), 16);
}

uint32_t StopSMPTEGenerator(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(125, block.Data(), 8);
}

uint32_t IsSMPTEReaderLocked(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(126, block.Data(), 8);
}

uint32_t GetSMPTEReaderTime(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(127, block.Data(), 8);
}

uint32_t GetSMPTEDestAtIndex(StatusBlock* status, uint32_t index) {
  ParamBlockWriter block(status);
  block.U32(index);
  return CallDriverApi(128, block.Data(), 12);
}

uint32_t GetSMPTEDestName(StatusBlock* status, uint32_t destinationCode, uint32_t* value, WCHAR* text, uint32_t textLength) {
  ParamBlockWriter block(status);
  block.U32(destinationCode);
  block.Address(value);
  block.Buffer(text, textLength);
  return CallDriverApi(129, block.Data(), 32);
}

uint32_t SetSMPTEDestination(StatusBlock* status, uint32_t destinationCode) {
  ParamBlockWriter block(status);
  block.U32(destinationCode);
  return CallDriverApi(130, block.Data(), 12);
}

uint32_t GetSMPTEDestination(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(131, block.Data(), 8);
}

uint32_t SetSMPTEOutputLevel(StatusBlock* status, uint32_t level) {
  ParamBlockWriter block(status);
  block.U32(level);
  return CallDriverApi(132, block.Data(), 12);
}

uint32_t GetSMPTEOutputLevel(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(133, block.Data(), 8);
}

uint32_t ReadDeviceRegister(StatusBlock* status, uint64_t deviceId, uint32_t offset) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(offset);
  return CallDriverApi(134, block.Data(), 20);
}

uint32_t WriteDeviceRegister(StatusBlock* status, uint64_t deviceId, uint32_t offset, uint32_t value) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(offset);
  block.U32(value);
  return CallDriverApi(135, block.Data(), 24);
}

uint32_t IsAudioRunning(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(136, block.Data(), 8);
}

uint32_t SetTalkbackInput(StatusBlock* status, uint64_t deviceId, uint32_t input) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(input);
  return CallDriverApi(137, block.Data(), 20);
}

uint32_t SetListenbackInput(StatusBlock* status, uint64_t deviceId, uint32_t input) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(input);
  return CallDriverApi(138, block.Data(), 20);
}

uint32_t SetTalkbackDimLevel(StatusBlock* status, uint64_t deviceId, uint32_t level) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(level);
  return CallDriverApi(139, block.Data(), 20);
}

uint32_t SetListenbackDimLevel(StatusBlock* status, uint64_t deviceId, uint32_t level) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(level);
  return CallDriverApi(140, block.Data(), 20);
}

uint32_t SetTalkbackOutput(StatusBlock* status, uint64_t deviceId, uint32_t output, uint32_t on) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(output);
  block.U32(on);
  return CallDriverApi(141, block.Data(), 24);
}

uint32_t SetListenbackOutput(StatusBlock* status, uint64_t deviceId, uint32_t output, uint32_t on) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(output);
  block.U32(on);
  return CallDriverApi(142, block.Data(), 24);
}

uint32_t SetTalkback(StatusBlock* status, uint64_t deviceId, uint32_t on) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(on);
  return CallDriverApi(143, block.Data(), 20);
}

uint32_t SetListenback(StatusBlock* status, uint64_t deviceId, uint32_t on) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(on);
  return CallDriverApi(144, block.Data(), 20);
}

uint32_t SetTalkbackLink(StatusBlock* status, uint64_t deviceId, uint32_t on) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(on);
  return CallDriverApi(145, block.Data(), 20);
}

uint32_t IsTalkbackSupported(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(146, block.Data(), 16);
}

uint32_t GetTalkbackInput(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(147, block.Data(), 16);
}

uint32_t GetListenbackInput(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(148, block.Data(), 16);
}

uint32_t GetTalkbackDimLevel(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(149, block.Data(), 16);
}

uint32_t GetListenbackDimLevel(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(150, block.Data(), 16);
}

uint32_t GetTalkbackOutput(StatusBlock* status, uint64_t deviceId, uint32_t output) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(output);
  return CallDriverApi(151, block.Data(), 20);
}

uint32_t GetListenbackOutput(StatusBlock* status, uint64_t deviceId, uint32_t output) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(output);
  return CallDriverApi(152, block.Data(), 20);
}

uint32_t GetTalkback(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(153, block.Data(), 16);
}

uint32_t GetListenback(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(154, block.Data(), 16);
}

uint32_t GetTalkbackLink(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(155, block.Data(), 16);
}

uint32_t GetMonitorConfig(StatusBlock* status, uint64_t deviceId, void* configurationRecord) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.Address(configurationRecord);
  return CallDriverApi(156, block.Data(), 24);
}

uint32_t ApplyTalkbackConfig(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(157, block.Data(), 16);
}

uint32_t ResetMixer(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(158, block.Data(), 16);
}

uint32_t IsDeviceTransportReady(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(159, block.Data(), 16);
}

uint32_t GetDeviceTransportStatus(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(160, block.Data(), 16);
}

uint32_t GetMainsOutsVolumeAssign(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(161, block.Data(), 16);
}

uint32_t SetMainsOutsVolumeAssign(StatusBlock* status, uint64_t deviceId, uint32_t value) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(value);
  return CallDriverApi(162, block.Data(), 20);
}

uint32_t GetDeviceRateState(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(163, block.Data(), 16);
}

uint32_t GetWaveFlags(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(164, block.Data(), 8);
}

uint32_t SetWaveFlags(StatusBlock* status, uint32_t bits, uint32_t mask) {
  ParamBlockWriter block(status);
  block.U32(bits);
  block.U32(mask);
  return CallDriverApi(165, block.Data(), 16);
}

uint32_t AnyDeviceHasPedal(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(166, block.Data(), 8);
}

uint32_t GetDeviceUniqueId(StatusBlock* status, uint32_t deviceCode, uint64_t* uniqueID) {
  ParamBlockWriter block(status);
  block.U32(deviceCode);
  block.Address(uniqueID);
  return CallDriverApi(167, block.Data(), 20);
}

uint32_t GetChannelBank(StatusBlock* status, uint32_t channelCode, uint32_t input) {
  ParamBlockWriter block(status);
  block.U32(channelCode);
  block.U32(input);
  return CallDriverApi(168, block.Data(), 16);
}

uint32_t GetChannelBankIndex(StatusBlock* status, uint32_t channelCode, uint32_t input) {
  ParamBlockWriter block(status);
  block.U32(channelCode);
  block.U32(input);
  return CallDriverApi(169, block.Data(), 16);
}

uint32_t SetMixInputBalance(StatusBlock* status, uint64_t deviceId, uint32_t mix, uint32_t input, uint32_t value) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(mix);
  block.U32(input);
  block.U32(value);
  return CallDriverApi(170, block.Data(), 28);
}

uint32_t SetMixInputWidth(StatusBlock* status, uint64_t deviceId, uint32_t mix, uint32_t input, uint32_t value) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(mix);
  block.U32(input);
  block.U32(value);
  return CallDriverApi(171, block.Data(), 28);
}

uint32_t SetMixInputStereo(StatusBlock* status, uint64_t deviceId, uint32_t mix, uint32_t input, uint8_t on) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(mix);
  block.U32(input);
  block.Byte(on);
  return CallDriverApi(172, block.Data(), 25);
}

uint32_t SetInputPairing(StatusBlock* status, uint64_t deviceId, uint32_t input, uint8_t on) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(input);
  block.Byte(on);
  return CallDriverApi(173, block.Data(), 21);
}

uint32_t GetBankModeName(StatusBlock* status, uint64_t deviceId, uint32_t bank, uint8_t direction, WCHAR* text, uint32_t textLength, uint32_t index) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(bank);
  block.Byte(direction);
  block.Buffer(text, textLength);
  block.U32(index);
  return CallDriverApi(174, block.Data(), 37);
}

uint32_t GetSRCMode(StatusBlock* status, uint64_t deviceId, uint32_t index) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(index);
  return CallDriverApi(175, block.Data(), 20);
}

uint32_t GetSRCModeName(StatusBlock* status, uint64_t deviceId, WCHAR* text, uint32_t textLength, uint32_t index) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.Buffer(text, textLength);
  block.U32(index);
  return CallDriverApi(176, block.Data(), 32);
}

uint32_t SetSRCMode(StatusBlock* status, uint64_t deviceId, uint32_t index, uint32_t mode) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(index);
  block.U32(mode);
  return CallDriverApi(177, block.Data(), 24);
}

uint32_t GetAddAudioDelay(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(178, block.Data(), 16);
}

uint32_t GetAddAudioDelayName(StatusBlock* status, uint64_t deviceId, WCHAR* text, uint32_t textLength, uint32_t index) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.Buffer(text, textLength);
  block.U32(index);
  return CallDriverApi(179, block.Data(), 32);
}

uint32_t SetAddAudioDelay(StatusBlock* status, uint64_t deviceId, uint32_t value) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(value);
  return CallDriverApi(180, block.Data(), 20);
}

uint32_t GetPMeters(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(181, block.Data(), 16);
}

uint32_t GetPMetersName(StatusBlock* status, uint64_t deviceId, WCHAR* text, uint32_t textLength, uint32_t index) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.Buffer(text, textLength);
  block.U32(index);
  return CallDriverApi(182, block.Data(), 32);
}

uint32_t SetPMeters(StatusBlock* status, uint64_t deviceId, uint32_t value) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(value);
  return CallDriverApi(183, block.Data(), 20);
}

uint32_t GetBankMode(StatusBlock* status, uint64_t deviceId, uint32_t bank, uint8_t direction) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(bank);
  block.Byte(direction);
  return CallDriverApi(184, block.Data(), 21);
}

uint32_t SetBankMode(StatusBlock* status, uint64_t deviceId, uint32_t bank, uint8_t direction, uint32_t mode) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(bank);
  block.Byte(direction);
  block.U32(mode);
  return CallDriverApi(185, block.Data(), 25);
}

uint32_t GetMainConfigWord(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(186, block.Data(), 16);
}

uint32_t GetDeviceParameter(StatusBlock* status, uint64_t deviceId, uint32_t index) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(index);
  return CallDriverApi(187, block.Data(), 20);
}

uint32_t GetWordOut(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(188, block.Data(), 16);
}

uint32_t GetWordOutName(StatusBlock* status, uint64_t deviceId, WCHAR* text, uint32_t textLength, uint32_t index) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.Buffer(text, textLength);
  block.U32(index);
  return CallDriverApi(189, block.Data(), 32);
}

uint32_t SetWordOut(StatusBlock* status, uint64_t deviceId, uint32_t value) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(value);
  return CallDriverApi(190, block.Data(), 20);
}

uint32_t SetSyncAudioToVideo(StatusBlock* status, uint64_t deviceId, uint32_t on) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(on);
  return CallDriverApi(191, block.Data(), 20);
}

uint32_t GetSyncAudioToVideo(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(192, block.Data(), 16);
}

uint32_t GetMixerMessageMaxSize(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(193, block.Data(), 16);
}

uint32_t ReadMixerMessage(StatusBlock* status, uint64_t deviceId, void* messageRecord) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.Address(messageRecord);
  return CallDriverApi(194, block.Data(), 24);
}

uint32_t SendMixerMessage(StatusBlock* status, uint64_t deviceId, void* messageRecord) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.Address(messageRecord);
  return CallDriverApi(195, block.Data(), 24);
}

uint32_t PeekMixerMessage(StatusBlock* status, uint64_t deviceId, void* messageRecord, uint32_t* result) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.Address(messageRecord);
  block.Address(result);
  return CallDriverApi(196, block.Data(), 32);
}

uint32_t HasVideoSync(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(197, block.Data(), 16);
}

uint32_t SetMainConfigWord(StatusBlock* status, uint64_t deviceId, uint32_t word) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(word);
  return CallDriverApi(198, block.Data(), 20);
}

uint32_t GetDeviceFlag(StatusBlock* status, uint64_t deviceId, uint32_t index) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(index);
  return CallDriverApi(199, block.Data(), 20);
}

uint32_t GetEngineState(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(200, block.Data(), 8);
}

uint32_t GetGenericItem(StatusBlock* status, uint64_t deviceId, uint32_t item) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(item);
  return CallDriverApi(201, block.Data(), 20);
}

uint32_t GetGenericItemName(StatusBlock* status, uint64_t deviceId, uint32_t item, uint32_t index, WCHAR* text, uint32_t textLength, uint32_t* result) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(item);
  block.U32(index);
  block.Buffer(text, textLength);
  block.Address(result);
  return CallDriverApi(202, block.Data(), 44);
}

uint32_t SetGenericItem(StatusBlock* status, uint64_t deviceId, uint32_t item, uint32_t value) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(item);
  block.U32(value);
  return CallDriverApi(203, block.Data(), 24);
}

uint32_t ReadMeterBlock(StatusBlock* status, uint64_t deviceId, void* meterRecord) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.Address(meterRecord);
  return CallDriverApi(204, block.Data(), 24);
}

uint32_t GetClockSourceDeviceId(StatusBlock* status, uint32_t clockCode, uint64_t* id, uint32_t idLength) {
  ParamBlockWriter block(status);
  block.U32(clockCode);
  block.Buffer(id, idLength);
  return CallDriverApi(205, block.Data(), 24);
}

uint32_t GetDeviceClockSource(StatusBlock* status, uint64_t deviceId) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  return CallDriverApi(206, block.Data(), 16);
}

uint32_t SetDeviceClockSource(StatusBlock* status, uint64_t deviceId, uint32_t clockCode) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(clockCode);
  return CallDriverApi(207, block.Data(), 20);
}

uint32_t SetInputFlagB(StatusBlock* status, uint64_t deviceId, uint32_t input, uint32_t on) {
  ParamBlockWriter block(status);
  block.U64(deviceId);
  block.U32(input);
  block.U32(on);
  return CallDriverApi(208, block.Data(), 24);
}
}  // namespace zarnfw
