#include "clientapi/sl/CardOperations.h"

#include "clientapi/common/ParamBlockWriter.h"
#include "clientapi/sl/CardApi.h"

namespace zarn {

using clientapi::ParamBlockWriter;

uint32_t GetDriverVersion(StatusBlock* status, WCHAR* versionText, uint32_t versionTextLength) {
  ParamBlockWriter block(status);
  block.Buffer(versionText, versionTextLength);
  return CallDriverApi(3, block.Data(), 20);
}

uint32_t GetCardModelName(StatusBlock* status, WCHAR* modelNameText, uint32_t modelNameTextLength) {
  ParamBlockWriter block(status);
  block.Buffer(modelNameText, modelNameTextLength);
  return CallDriverApi(4, block.Data(), 20);
}

uint32_t IsFeatureSupported(StatusBlock* status, uint32_t feature) {
  ParamBlockWriter block(status);
  block.U32(feature);
  return CallDriverApi(5, block.Data(), 12);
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

uint32_t ResetDriverState(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(8, block.Data(), 8);
}

uint32_t StartClientAudio(StatusBlock* status, uint32_t client) {
  ParamBlockWriter block(status);
  block.U32(client);
  return CallDriverApi(9, block.Data(), 12);
}

uint32_t ServiceBuffers(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(10, block.Data(), 8);
}

uint32_t StopClientAudio(StatusBlock* status, uint32_t client) {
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

uint32_t PollInterfaceConnections(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(14, block.Data(), 8);
}

uint32_t ResyncInterfaces(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(15, block.Data(), 8);
}

uint32_t GetSettingsSize(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(16, block.Data(), 8);
}

uint32_t ReadSettings(StatusBlock* status, void* settings, uint32_t settingsLength, uint32_t* length) {
  ParamBlockWriter block(status);
  block.Buffer(settings, settingsLength);
  block.Address(length);
  return CallDriverApi(17, block.Data(), 28);
}

uint32_t SaveDriverPrefs(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(18, block.Data(), 8);
}

uint32_t ApplySettings(StatusBlock* status, void* settings, uint32_t settingsLength, uint32_t flags) {
  ParamBlockWriter block(status);
  block.Buffer(settings, settingsLength);
  block.U32(flags);
  return CallDriverApi(19, block.Data(), 24);
}

uint32_t GetSampleRateAtIndex(StatusBlock* status, uint32_t index) {
  ParamBlockWriter block(status);
  block.U32(index);
  return CallDriverApi(20, block.Data(), 12);
}

uint32_t GetSampleRate(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(21, block.Data(), 8);
}

uint32_t SampleRateChangeNeedsRestart(StatusBlock* status, uint32_t rate) {
  ParamBlockWriter block(status);
  block.U32(rate);
  return CallDriverApi(22, block.Data(), 12);
}

uint32_t SetSampleRate(StatusBlock* status, uint32_t rate, uint32_t allowMultipleChange) {
  ParamBlockWriter block(status);
  block.U32(rate);
  block.U32(allowMultipleChange);
  return CallDriverApi(23, block.Data(), 16);
}

uint32_t GetClockSource(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(24, block.Data(), 8);
}

uint32_t SetClockSource(StatusBlock* status, uint32_t source) {
  ParamBlockWriter block(status);
  block.U32(source);
  return CallDriverApi(25, block.Data(), 12);
}

uint32_t GetClockLockState(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(26, block.Data(), 8);
}

uint32_t IsClockSourceAvailable(StatusBlock* status, uint32_t source) {
  ParamBlockWriter block(status);
  block.U32(source);
  return CallDriverApi(27, block.Data(), 12);
}

uint32_t GetExternalClockRate(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(28, block.Data(), 8);
}

uint32_t SetSMPTEOwner(StatusBlock* status, uint32_t client, uint32_t on) {
  ParamBlockWriter block(status);
  block.U32(client);
  block.U32(on);
  return CallDriverApi(29, block.Data(), 16);
}

uint32_t GetSMPTEOwner(StatusBlock* status, WCHAR* ownerName, uint32_t ownerNameLength) {
  ParamBlockWriter block(status);
  block.Buffer(ownerName, ownerNameLength);
  return CallDriverApi(30, block.Data(), 20);
}

uint32_t SetSMPTEFormat(StatusBlock* status, uint32_t client, uint32_t frameRate, uint32_t frameFormat) {
  ParamBlockWriter block(status);
  block.U32(client);
  block.U32(frameRate);
  block.U32(frameFormat);
  return CallDriverApi(31, block.Data(), 20);
}

uint32_t GetSMPTEFrameRate(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(32, block.Data(), 8);
}

uint32_t GetSMPTEFrameFormat(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(33, block.Data(), 8);
}

uint32_t SetSMPTEFreewheel(StatusBlock* status, uint32_t addressMs, uint32_t clockMs) {
  ParamBlockWriter block(status);
  block.U32(addressMs);
  block.U32(clockMs);
  return CallDriverApi(34, block.Data(), 16);
}

uint32_t GetSMPTEFreewheelAddress(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(35, block.Data(), 8);
}

uint32_t GetSMPTEFreewheelClock(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(36, block.Data(), 8);
}

uint32_t GetSMPTESourceAtIndex(StatusBlock* status, uint32_t index) {
  ParamBlockWriter block(status);
  block.U32(index);
  return CallDriverApi(37, block.Data(), 12);
}

uint32_t GetSMPTESourceName(StatusBlock* status, uint32_t sourceCode, WCHAR* text, uint32_t textLength) {
  ParamBlockWriter block(status);
  block.U32(sourceCode);
  block.Buffer(text, textLength);
  return CallDriverApi(38, block.Data(), 24);
}

uint32_t SetSMPTESource(StatusBlock* status, uint32_t sourceCode) {
  ParamBlockWriter block(status);
  block.U32(sourceCode);
  return CallDriverApi(39, block.Data(), 12);
}

uint32_t GetSMPTESource(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(40, block.Data(), 8);
}

uint32_t Reserved41(StatusBlock* status, uint32_t value) {
  ParamBlockWriter block(status);
  block.U32(value);
  return CallDriverApi(41, block.Data(), 12);
}

uint32_t Reserved42(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(42, block.Data(), 8);
}

uint32_t SetSMPTEGenerationMode(StatusBlock* status, uint32_t mode) {
  ParamBlockWriter block(status);
  block.U32(mode);
  return CallDriverApi(43, block.Data(), 12);
}

uint32_t GetSMPTEGenerationMode(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(44, block.Data(), 8);
}

uint32_t StartSMPTEGenerator(StatusBlock* status, uint32_t high, uint32_t low) {
  ParamBlockWriter block(status);
  block.U32(high);
  block.U32(low);
  return CallDriverApi(45, block.Data(), 16);
}

uint32_t StopSMPTEGenerator(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(46, block.Data(), 8);
}

uint32_t IsSMPTEReaderLocked(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(47, block.Data(), 8);
}

uint32_t GetSMPTEReaderTime(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(48, block.Data(), 8);
}

uint32_t GetSMPTEDestAtIndex(StatusBlock* status, uint32_t index) {
  ParamBlockWriter block(status);
  block.U32(index);
  return CallDriverApi(49, block.Data(), 12);
}

uint32_t GetSMPTEDestName(StatusBlock* status, uint32_t destinationCode, uint32_t* flag, WCHAR* text, uint32_t textLength) {
  ParamBlockWriter block(status);
  block.U32(destinationCode);
  block.Address(flag);
  block.Buffer(text, textLength);
  return CallDriverApi(50, block.Data(), 32);
}

uint32_t SetSMPTEDestination(StatusBlock* status, uint32_t destinationCode) {
  ParamBlockWriter block(status);
  block.U32(destinationCode);
  return CallDriverApi(51, block.Data(), 12);
}

uint32_t GetSMPTEDestination(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(52, block.Data(), 8);
}

uint32_t SetSMPTEOutputLevel(StatusBlock* status, uint32_t level) {
  ParamBlockWriter block(status);
  block.U32(level);
  return CallDriverApi(53, block.Data(), 12);
}

uint32_t GetSMPTEOutputLevel(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(54, block.Data(), 8);
}

uint32_t AreClientBuffersUnmapped(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(55, block.Data(), 8);
}

uint32_t BeginConfigChange(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(56, block.Data(), 8);
}

uint32_t IsConfigChangeOpen(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(57, block.Data(), 8);
}

uint32_t EndConfigChange(StatusBlock* status, uint32_t reserved) {
  ParamBlockWriter block(status);
  block.U32(reserved);
  return CallDriverApi(58, block.Data(), 12);
}

uint32_t GetInputChannelCount(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(59, block.Data(), 8);
}

uint32_t GetEnabledInputCount(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(60, block.Data(), 8);
}

uint32_t GetEnabledInputAt(StatusBlock* status, uint32_t index) {
  ParamBlockWriter block(status);
  block.U32(index);
  return CallDriverApi(61, block.Data(), 12);
}

uint32_t GetInputChannelIndex(StatusBlock* status, uint32_t channel, uint32_t* flag) {
  ParamBlockWriter block(status);
  block.U32(channel);
  block.Address(flag);
  return CallDriverApi(62, block.Data(), 20);
}

uint32_t GetInputChannelName(StatusBlock* status, uint32_t channel, WCHAR* text, uint32_t textLength) {
  ParamBlockWriter block(status);
  block.U32(channel);
  block.Buffer(text, textLength);
  return CallDriverApi(63, block.Data(), 24);
}

uint32_t GetInputInfo(StatusBlock* status, uint32_t channel, uint32_t* active, uint32_t* enabled, void* monitorBlock, uint32_t reserved) {
  ParamBlockWriter block(status);
  block.U32(channel);
  block.Address(active);
  block.Address(enabled);
  block.Address(monitorBlock);
  block.U32(reserved);
  return CallDriverApi(64, block.Data(), 40);
}

uint32_t SetInputEnabled(StatusBlock* status, uint32_t channel, uint32_t on, uint32_t reserved) {
  ParamBlockWriter block(status);
  block.U32(channel);
  block.U32(on);
  block.U32(reserved);
  return CallDriverApi(65, block.Data(), 20);
}

uint32_t SetInputMonitor(StatusBlock* status, uint32_t channel, void* monitorBlock, uint32_t reserved) {
  ParamBlockWriter block(status);
  block.U32(channel);
  block.Address(monitorBlock);
  block.U32(reserved);
  return CallDriverApi(66, block.Data(), 24);
}

uint32_t GetInputSwitch(StatusBlock* status, uint32_t channel) {
  ParamBlockWriter block(status);
  block.U32(channel);
  return CallDriverApi(67, block.Data(), 12);
}

uint32_t SetInputSwitch(StatusBlock* status, uint32_t channel, uint32_t value) {
  ParamBlockWriter block(status);
  block.U32(channel);
  block.U32(value);
  return CallDriverApi(68, block.Data(), 16);
}

uint32_t GetInputTrim(StatusBlock* status, uint32_t channel) {
  ParamBlockWriter block(status);
  block.U32(channel);
  return CallDriverApi(69, block.Data(), 12);
}

uint32_t SetInputTrim(StatusBlock* status, uint32_t channel, uint32_t value) {
  ParamBlockWriter block(status);
  block.U32(channel);
  block.U32(value);
  return CallDriverApi(70, block.Data(), 16);
}

uint32_t GetInputTrimRange(StatusBlock* status, uint32_t channel) {
  ParamBlockWriter block(status);
  block.U32(channel);
  return CallDriverApi(71, block.Data(), 12);
}

uint32_t SetInputTrimRange(StatusBlock* status, uint32_t channel, uint32_t range) {
  ParamBlockWriter block(status);
  block.U32(channel);
  block.U32(range);
  return CallDriverApi(72, block.Data(), 16);
}

uint32_t GetOutputChannelCount(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(73, block.Data(), 8);
}

uint32_t GetEnabledOutputCount(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(74, block.Data(), 8);
}

uint32_t GetEnabledOutputAt(StatusBlock* status, uint32_t index) {
  ParamBlockWriter block(status);
  block.U32(index);
  return CallDriverApi(75, block.Data(), 12);
}

uint32_t GetOutputChannelIndex(StatusBlock* status, uint32_t channel, uint32_t* flag) {
  ParamBlockWriter block(status);
  block.U32(channel);
  block.Address(flag);
  return CallDriverApi(76, block.Data(), 20);
}

uint32_t GetOutputChannelName(StatusBlock* status, uint32_t channel, WCHAR* text, uint32_t textLength) {
  ParamBlockWriter block(status);
  block.U32(channel);
  block.Buffer(text, textLength);
  return CallDriverApi(77, block.Data(), 24);
}

uint32_t GetOutputInfo(StatusBlock* status, uint32_t channel, uint32_t* active, uint32_t* enabled) {
  ParamBlockWriter block(status);
  block.U32(channel);
  block.Address(active);
  block.Address(enabled);
  return CallDriverApi(78, block.Data(), 28);
}

uint32_t SetOutputEnabled(StatusBlock* status, uint32_t channel, uint32_t on, uint32_t reserved) {
  ParamBlockWriter block(status);
  block.U32(channel);
  block.U32(on);
  block.U32(reserved);
  return CallDriverApi(79, block.Data(), 20);
}

uint32_t GetChannelIndexInBank(StatusBlock* status, uint32_t channel) {
  ParamBlockWriter block(status);
  block.U32(channel);
  return CallDriverApi(80, block.Data(), 12);
}

uint32_t RebuildChannelMap(StatusBlock* status, uint32_t force) {
  ParamBlockWriter block(status);
  block.U32(force);
  return CallDriverApi(81, block.Data(), 12);
}

uint32_t GetBufferMultipleAtIndex(StatusBlock* status, uint32_t index) {
  ParamBlockWriter block(status);
  block.U32(index);
  return CallDriverApi(82, block.Data(), 12);
}

uint32_t SetBufferMultiple(StatusBlock* status, uint32_t value, uint32_t reserved) {
  ParamBlockWriter block(status);
  block.U32(value);
  block.U32(reserved);
  return CallDriverApi(83, block.Data(), 16);
}

uint32_t GetBufferMultiple(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(84, block.Data(), 8);
}

uint32_t SetBufferSize(StatusBlock* status, uint32_t size, uint32_t reserved) {
  ParamBlockWriter block(status);
  block.U32(size);
  block.U32(reserved);
  return CallDriverApi(85, block.Data(), 16);
}

uint32_t GetBufferSize(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(86, block.Data(), 8);
}

uint32_t GetInputLatency(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(87, block.Data(), 8);
}

uint32_t GetOutputLatency(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(88, block.Data(), 8);
}

uint32_t SetStoredCardValue(StatusBlock* status, uint32_t value) {
  ParamBlockWriter block(status);
  block.U32(value);
  return CallDriverApi(89, block.Data(), 12);
}

uint32_t GetStoredCardValue(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(90, block.Data(), 8);
}

uint32_t SetMonitorTakeover(StatusBlock* status, uint32_t on) {
  ParamBlockWriter block(status);
  block.U32(on);
  return CallDriverApi(91, block.Data(), 12);
}

uint32_t GetMonitorTakeover(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(92, block.Data(), 8);
}

uint32_t CommitMixer(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(93, block.Data(), 8);
}

uint32_t GetMixInputSolo(StatusBlock* status, uint32_t mix, uint32_t input) {
  ParamBlockWriter block(status);
  block.U32(mix);
  block.U32(input);
  return CallDriverApi(94, block.Data(), 16);
}

uint32_t GetMixInputMute(StatusBlock* status, uint32_t mix, uint32_t input) {
  ParamBlockWriter block(status);
  block.U32(mix);
  block.U32(input);
  return CallDriverApi(95, block.Data(), 16);
}

uint32_t GetMixInputLevel(StatusBlock* status, uint32_t mix, uint32_t input) {
  ParamBlockWriter block(status);
  block.U32(mix);
  block.U32(input);
  return CallDriverApi(96, block.Data(), 16);
}

uint32_t GetMixInputPan(StatusBlock* status, uint32_t mix, uint32_t input) {
  ParamBlockWriter block(status);
  block.U32(mix);
  block.U32(input);
  return CallDriverApi(97, block.Data(), 16);
}

uint32_t IsMixCellWithinCapacity(StatusBlock* status, uint32_t mix, uint32_t input) {
  ParamBlockWriter block(status);
  block.U32(mix);
  block.U32(input);
  return CallDriverApi(98, block.Data(), 16);
}

uint32_t GetMixMute(StatusBlock* status, uint32_t mix) {
  ParamBlockWriter block(status);
  block.U32(mix);
  return CallDriverApi(99, block.Data(), 12);
}

uint32_t GetMixFader(StatusBlock* status, uint32_t mix) {
  ParamBlockWriter block(status);
  block.U32(mix);
  return CallDriverApi(100, block.Data(), 12);
}

uint32_t IsSoloActive(StatusBlock* status, uint32_t mix) {
  ParamBlockWriter block(status);
  block.U32(mix);
  return CallDriverApi(101, block.Data(), 12);
}

uint32_t GetBusLiveInputCount(StatusBlock* status, uint32_t mix) {
  ParamBlockWriter block(status);
  block.U32(mix);
  return CallDriverApi(102, block.Data(), 12);
}

uint32_t SetMixInputSolo(StatusBlock* status, uint32_t mix, uint32_t input, uint32_t on) {
  ParamBlockWriter block(status);
  block.U32(mix);
  block.U32(input);
  block.U32(on);
  return CallDriverApi(103, block.Data(), 20);
}

uint32_t SetMixInputMute(StatusBlock* status, uint32_t mix, uint32_t input, uint32_t on) {
  ParamBlockWriter block(status);
  block.U32(mix);
  block.U32(input);
  block.U32(on);
  return CallDriverApi(104, block.Data(), 20);
}

uint32_t SetMixInputLevel(StatusBlock* status, uint32_t mix, uint32_t input, uint32_t level) {
  ParamBlockWriter block(status);
  block.U32(mix);
  block.U32(input);
  block.U32(level);
  return CallDriverApi(105, block.Data(), 20);
}

uint32_t SetMixInputPan(StatusBlock* status, uint32_t mix, uint32_t input, uint32_t pan) {
  ParamBlockWriter block(status);
  block.U32(mix);
  block.U32(input);
  block.U32(pan);
  return CallDriverApi(106, block.Data(), 20);
}

uint32_t SetMixMute(StatusBlock* status, uint32_t mix, uint32_t on) {
  ParamBlockWriter block(status);
  block.U32(mix);
  block.U32(on);
  return CallDriverApi(107, block.Data(), 16);
}

uint32_t SetMixFader(StatusBlock* status, uint32_t mix, uint32_t level) {
  ParamBlockWriter block(status);
  block.U32(mix);
  block.U32(level);
  return CallDriverApi(108, block.Data(), 16);
}

uint32_t GetMixerMeters(StatusBlock* status, void* request, uint32_t requestLength, void* reply, uint32_t replyLength) {
  ParamBlockWriter block(status);
  block.Buffer(request, requestLength);
  block.Buffer(reply, replyLength);
  return CallDriverApi(109, block.Data(), 32);
}

uint32_t GetMixerCapacity(StatusBlock* status, void* firstCount, uint32_t firstCountLength, void* secondCount, uint32_t secondCountLength, void* capacity, uint32_t capacityLength) {
  ParamBlockWriter block(status);
  block.Buffer(firstCount, firstCountLength);
  block.Buffer(secondCount, secondCountLength);
  block.Buffer(capacity, capacityLength);
  return CallDriverApi(110, block.Data(), 44);
}

uint32_t GetDSPResourcePercent(StatusBlock* status, void* firstLoad, uint32_t firstLoadLength, void* secondLoad, uint32_t secondLoadLength) {
  ParamBlockWriter block(status);
  block.Buffer(firstLoad, firstLoadLength);
  block.Buffer(secondLoad, secondLoadLength);
  return CallDriverApi(111, block.Data(), 32);
}

uint32_t GetStoredChannelPair(StatusBlock* status, uint32_t* first, uint32_t* second) {
  ParamBlockWriter block(status);
  block.Address(first);
  block.Address(second);
  return CallDriverApi(112, block.Data(), 24);
}

uint32_t SetStoredChannelPair(StatusBlock* status, uint32_t first, uint32_t second) {
  ParamBlockWriter block(status);
  block.U32(first);
  block.U32(second);
  return CallDriverApi(113, block.Data(), 16);
}

uint32_t GetInterfaceCount(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(114, block.Data(), 8);
}

uint32_t IsInterfacePresent(StatusBlock* status, uint32_t slot) {
  ParamBlockWriter block(status);
  block.U32(slot);
  return CallDriverApi(115, block.Data(), 12);
}

uint32_t GetInterfaceId(StatusBlock* status, uint64_t* id, uint32_t idLength, uint32_t slot) {
  ParamBlockWriter block(status);
  block.Buffer(id, idLength);
  block.U32(slot);
  return CallDriverApi(116, block.Data(), 24);
}

uint32_t GetInterfaceSlotName(StatusBlock* status, uint32_t slot, WCHAR* text, uint32_t textLength) {
  ParamBlockWriter block(status);
  block.U32(slot);
  block.Buffer(text, textLength);
  return CallDriverApi(117, block.Data(), 24);
}

uint32_t ReloadInterfaces(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(118, block.Data(), 8);
}

uint32_t RefreshInterfaceState(StatusBlock* status, uint32_t flag, uint32_t secondFlag) {
  ParamBlockWriter block(status);
  block.U32(flag);
  block.U32(secondFlag);
  return CallDriverApi(119, block.Data(), 16);
}

uint32_t GetInterfaceModelNumber(StatusBlock* status, uint64_t interfaceId) {
  ParamBlockWriter block(status);
  block.U64(interfaceId);
  return CallDriverApi(120, block.Data(), 16);
}

uint32_t GetInterfaceName(StatusBlock* status, uint64_t interfaceId, WCHAR* text, uint32_t textLength) {
  ParamBlockWriter block(status);
  block.U64(interfaceId);
  block.Buffer(text, textLength);
  return CallDriverApi(121, block.Data(), 28);
}

uint32_t GetInterfaceVersionText(StatusBlock* status, uint64_t interfaceId, WCHAR* text, uint32_t textLength) {
  ParamBlockWriter block(status);
  block.U64(interfaceId);
  block.Buffer(text, textLength);
  return CallDriverApi(122, block.Data(), 28);
}

uint32_t InterfaceOption(StatusBlock* status, uint64_t interfaceId, uint32_t type, uint32_t get, void* valueBlock, uint32_t valueBlockLength) {
  ParamBlockWriter block(status);
  block.U64(interfaceId);
  block.U32(type);
  block.U32(get);
  block.Buffer(valueBlock, valueBlockLength);
  return CallDriverApi(123, block.Data(), 36);
}

uint32_t GetInterfaceClockSourceName(StatusBlock* status, uint64_t interfaceId, uint32_t index, WCHAR* text, uint32_t textLength) {
  ParamBlockWriter block(status);
  block.U64(interfaceId);
  block.U32(index);
  block.Buffer(text, textLength);
  return CallDriverApi(124, block.Data(), 32);
}

uint32_t GetInterfaceSyncBank(StatusBlock* status, uint64_t interfaceId) {
  ParamBlockWriter block(status);
  block.U64(interfaceId);
  return CallDriverApi(125, block.Data(), 16);
}

uint32_t SetInterfaceSyncBank(StatusBlock* status, uint64_t interfaceId, uint32_t bank) {
  ParamBlockWriter block(status);
  block.U64(interfaceId);
  block.U32(bank);
  return CallDriverApi(126, block.Data(), 20);
}

uint32_t ClearInterfaceSyncBank(StatusBlock* status, uint64_t interfaceId) {
  ParamBlockWriter block(status);
  block.U64(interfaceId);
  return CallDriverApi(127, block.Data(), 16);
}

uint32_t GetBankCount(StatusBlock* status, uint64_t interfaceId) {
  ParamBlockWriter block(status);
  block.U64(interfaceId);
  return CallDriverApi(128, block.Data(), 16);
}

uint32_t GetBankChannelCount(StatusBlock* status, uint64_t interfaceId, uint32_t bank) {
  ParamBlockWriter block(status);
  block.U64(interfaceId);
  block.U32(bank);
  return CallDriverApi(129, block.Data(), 20);
}

uint32_t GetBankName(StatusBlock* status, uint64_t interfaceId, uint32_t bank, uint32_t direction, WCHAR* text, uint32_t textLength) {
  ParamBlockWriter block(status);
  block.U64(interfaceId);
  block.U32(bank);
  block.U32(direction);
  block.Buffer(text, textLength);
  return CallDriverApi(130, block.Data(), 36);
}

uint32_t SetBankFormat(StatusBlock* status, uint64_t interfaceId, uint32_t bank, uint32_t format) {
  ParamBlockWriter block(status);
  block.U64(interfaceId);
  block.U32(bank);
  block.U32(format);
  return CallDriverApi(131, block.Data(), 24);
}

uint32_t GetBankFormat(StatusBlock* status, uint64_t interfaceId, uint32_t bank) {
  ParamBlockWriter block(status);
  block.U64(interfaceId);
  block.U32(bank);
  return CallDriverApi(132, block.Data(), 20);
}

uint32_t IsBankInputFormatSupported(StatusBlock* status, uint64_t interfaceId, uint32_t format) {
  ParamBlockWriter block(status);
  block.U64(interfaceId);
  block.U32(format);
  return CallDriverApi(133, block.Data(), 20);
}

uint32_t IsBankOutputFormatSupported(StatusBlock* status, uint64_t interfaceId, uint32_t format) {
  ParamBlockWriter block(status);
  block.U64(interfaceId);
  block.U32(format);
  return CallDriverApi(134, block.Data(), 20);
}

uint32_t SetWaveDevicesEnabled(StatusBlock* status, uint32_t on, uint32_t client) {
  ParamBlockWriter block(status);
  block.U32(on);
  block.U32(client);
  return CallDriverApi(135, block.Data(), 16);
}

uint32_t HasCardMixer(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(136, block.Data(), 8);
}

uint32_t SetTalkbackInput(StatusBlock* status, uint32_t channel) {
  ParamBlockWriter block(status);
  block.U32(channel);
  return CallDriverApi(137, block.Data(), 12);
}

uint32_t SetListenbackInput(StatusBlock* status, uint32_t channel) {
  ParamBlockWriter block(status);
  block.U32(channel);
  return CallDriverApi(138, block.Data(), 12);
}

uint32_t SetTalkbackDimLevel(StatusBlock* status, uint32_t level) {
  ParamBlockWriter block(status);
  block.U32(level);
  return CallDriverApi(139, block.Data(), 12);
}

uint32_t SetListenbackDimLevel(StatusBlock* status, uint32_t level) {
  ParamBlockWriter block(status);
  block.U32(level);
  return CallDriverApi(140, block.Data(), 12);
}

uint32_t SetTalkbackOutput(StatusBlock* status, uint32_t outputPair, uint32_t on) {
  ParamBlockWriter block(status);
  block.U32(outputPair);
  block.U32(on);
  return CallDriverApi(141, block.Data(), 16);
}

uint32_t SetListenbackOutput(StatusBlock* status, uint32_t outputPair, uint32_t on) {
  ParamBlockWriter block(status);
  block.U32(outputPair);
  block.U32(on);
  return CallDriverApi(142, block.Data(), 16);
}

uint32_t GetTalkbackInput(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(143, block.Data(), 8);
}

uint32_t GetListenbackInput(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(144, block.Data(), 8);
}

uint32_t GetTalkbackDimLevel(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(145, block.Data(), 8);
}

uint32_t GetListenbackDimLevel(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(146, block.Data(), 8);
}

uint32_t GetTalkbackOutput(StatusBlock* status, uint32_t outputPair) {
  ParamBlockWriter block(status);
  block.U32(outputPair);
  return CallDriverApi(147, block.Data(), 12);
}

uint32_t GetListenbackOutput(StatusBlock* status, uint32_t outputPair) {
  ParamBlockWriter block(status);
  block.U32(outputPair);
  return CallDriverApi(148, block.Data(), 12);
}

uint32_t GetTalkback(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(149, block.Data(), 8);
}

uint32_t GetListenback(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(150, block.Data(), 8);
}

uint32_t GetTalkbackLink(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(151, block.Data(), 8);
}

uint32_t SetTalkback(StatusBlock* status, uint32_t on) {
  ParamBlockWriter block(status);
  block.U32(on);
  return CallDriverApi(152, block.Data(), 12);
}

uint32_t SetListenback(StatusBlock* status, uint32_t on) {
  ParamBlockWriter block(status);
  block.U32(on);
  return CallDriverApi(153, block.Data(), 12);
}

uint32_t SetTalkbackLink(StatusBlock* status, uint32_t on) {
  ParamBlockWriter block(status);
  block.U32(on);
  return CallDriverApi(154, block.Data(), 12);
}

uint32_t SetMixInputBalance(StatusBlock* status, uint32_t mix, uint32_t input, uint32_t value) {
  ParamBlockWriter block(status);
  block.U32(mix);
  block.U32(input);
  block.U32(value);
  return CallDriverApi(155, block.Data(), 20);
}

uint32_t SetMixInputWidth(StatusBlock* status, uint32_t mix, uint32_t input, uint32_t value) {
  ParamBlockWriter block(status);
  block.U32(mix);
  block.U32(input);
  block.U32(value);
  return CallDriverApi(156, block.Data(), 20);
}

uint32_t SetMixInputBalanceWidthPref(StatusBlock* status, uint32_t mix, uint32_t input, uint32_t value) {
  ParamBlockWriter block(status);
  block.U32(mix);
  block.U32(input);
  block.U32(value);
  return CallDriverApi(157, block.Data(), 20);
}

uint32_t SetInputPairing(StatusBlock* status, uint32_t input, uint32_t on) {
  ParamBlockWriter block(status);
  block.U32(input);
  block.U32(on);
  return CallDriverApi(158, block.Data(), 16);
}

uint32_t GetMixInputBalance(StatusBlock* status, uint32_t mix, uint32_t input) {
  ParamBlockWriter block(status);
  block.U32(mix);
  block.U32(input);
  return CallDriverApi(159, block.Data(), 16);
}

uint32_t GetMixInputWidth(StatusBlock* status, uint32_t mix, uint32_t input) {
  ParamBlockWriter block(status);
  block.U32(mix);
  block.U32(input);
  return CallDriverApi(160, block.Data(), 16);
}

uint32_t GetMixInputBalanceWidthPref(StatusBlock* status, uint32_t mix, uint32_t input) {
  ParamBlockWriter block(status);
  block.U32(mix);
  block.U32(input);
  return CallDriverApi(161, block.Data(), 16);
}

uint32_t GetInputPairing(StatusBlock* status, uint32_t input) {
  ParamBlockWriter block(status);
  block.U32(input);
  return CallDriverApi(162, block.Data(), 12);
}

uint32_t GetCardType(StatusBlock* status, uint32_t* type) {
  ParamBlockWriter block(status);
  block.Address(type);
  return CallDriverApi(163, block.Data(), 16);
}

uint32_t GetWordOut(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(164, block.Data(), 8);
}

uint32_t SetWordOut(StatusBlock* status, uint32_t mode) {
  ParamBlockWriter block(status);
  block.U32(mode);
  return CallDriverApi(165, block.Data(), 12);
}

uint32_t HasWordOut(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(166, block.Data(), 8);
}

uint32_t GetWaveFlags(StatusBlock* status) {
  ParamBlockWriter block(status);
  return CallDriverApi(167, block.Data(), 8);
}

uint32_t SetWaveFlags(StatusBlock* status, uint32_t bits, uint32_t mask) {
  ParamBlockWriter block(status);
  block.U32(bits);
  block.U32(mask);
  return CallDriverApi(168, block.Data(), 16);
}
}  // namespace zarn
