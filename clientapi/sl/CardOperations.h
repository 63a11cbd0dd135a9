// One stub per numbered operation of the PCI card driver (3 to 168). Each
// takes the caller's StatusBlock, packs the operation's ParamBlock exactly
// as the driver reads it, and answers CallDriverApi's result unchanged. The
// card driver skips an operation while the StatusBlock's code is non-zero,
// so callers clear it before each call.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/ControlProtocol.h"
#include "platform/win32/types.h"

namespace zarn {

uint32_t GetDriverVersion(StatusBlock* status, WCHAR* versionText, uint32_t versionTextLength);
uint32_t GetCardModelName(StatusBlock* status, WCHAR* modelNameText, uint32_t modelNameTextLength);
uint32_t IsFeatureSupported(StatusBlock* status, uint32_t feature);
uint32_t RegisterClient(StatusBlock* status, uint32_t kind, ClientTarget target);
uint32_t UnregisterClient(StatusBlock* status, uint32_t client);
uint32_t ResetDriverState(StatusBlock* status);
uint32_t StartClientAudio(StatusBlock* status, uint32_t client);
uint32_t ServiceBuffers(StatusBlock* status);
uint32_t StopClientAudio(StatusBlock* status, uint32_t client);
uint32_t SetClientBufferTarget(StatusBlock* status, uint32_t client, ClientTarget target);
uint32_t SetClientTickTarget(StatusBlock* status, uint32_t client, ClientTarget target);
uint32_t PollInterfaceConnections(StatusBlock* status);
uint32_t ResyncInterfaces(StatusBlock* status);
uint32_t GetSettingsSize(StatusBlock* status);
uint32_t ReadSettings(StatusBlock* status, void* settings, uint32_t settingsLength, uint32_t* length);
uint32_t SaveDriverPrefs(StatusBlock* status);
uint32_t ApplySettings(StatusBlock* status, void* settings, uint32_t settingsLength, uint32_t flags);
uint32_t GetSampleRateAtIndex(StatusBlock* status, uint32_t index);
uint32_t GetSampleRate(StatusBlock* status);
uint32_t SampleRateChangeNeedsRestart(StatusBlock* status, uint32_t rate);
uint32_t SetSampleRate(StatusBlock* status, uint32_t rate, uint32_t allowMultipleChange);
uint32_t GetClockSource(StatusBlock* status);
uint32_t SetClockSource(StatusBlock* status, uint32_t source);
uint32_t GetClockLockState(StatusBlock* status);
uint32_t IsClockSourceAvailable(StatusBlock* status, uint32_t source);
uint32_t GetExternalClockRate(StatusBlock* status);
uint32_t SetSMPTEOwner(StatusBlock* status, uint32_t client, uint32_t on);
uint32_t GetSMPTEOwner(StatusBlock* status, WCHAR* ownerName, uint32_t ownerNameLength);
uint32_t SetSMPTEFormat(StatusBlock* status, uint32_t client, uint32_t frameRate, uint32_t frameFormat);
uint32_t GetSMPTEFrameRate(StatusBlock* status);
uint32_t GetSMPTEFrameFormat(StatusBlock* status);
uint32_t SetSMPTEFreewheel(StatusBlock* status, uint32_t addressMs, uint32_t clockMs);
uint32_t GetSMPTEFreewheelAddress(StatusBlock* status);
uint32_t GetSMPTEFreewheelClock(StatusBlock* status);
uint32_t GetSMPTESourceAtIndex(StatusBlock* status, uint32_t index);
uint32_t GetSMPTESourceName(StatusBlock* status, uint32_t sourceCode, WCHAR* text, uint32_t textLength);
uint32_t SetSMPTESource(StatusBlock* status, uint32_t sourceCode);
uint32_t GetSMPTESource(StatusBlock* status);
uint32_t Reserved41(StatusBlock* status, uint32_t value);
uint32_t Reserved42(StatusBlock* status);
uint32_t SetSMPTEGenerationMode(StatusBlock* status, uint32_t mode);
uint32_t GetSMPTEGenerationMode(StatusBlock* status);
uint32_t StartSMPTEGenerator(StatusBlock* status, uint32_t high, uint32_t low);
uint32_t StopSMPTEGenerator(StatusBlock* status);
uint32_t IsSMPTEReaderLocked(StatusBlock* status);
uint32_t GetSMPTEReaderTime(StatusBlock* status);
uint32_t GetSMPTEDestAtIndex(StatusBlock* status, uint32_t index);
uint32_t GetSMPTEDestName(StatusBlock* status, uint32_t destinationCode, uint32_t* flag, WCHAR* text, uint32_t textLength);
uint32_t SetSMPTEDestination(StatusBlock* status, uint32_t destinationCode);
uint32_t GetSMPTEDestination(StatusBlock* status);
uint32_t SetSMPTEOutputLevel(StatusBlock* status, uint32_t level);
uint32_t GetSMPTEOutputLevel(StatusBlock* status);
uint32_t AreClientBuffersUnmapped(StatusBlock* status);
uint32_t BeginConfigChange(StatusBlock* status);
uint32_t IsConfigChangeOpen(StatusBlock* status);
uint32_t EndConfigChange(StatusBlock* status, uint32_t reserved);
uint32_t GetInputChannelCount(StatusBlock* status);
uint32_t GetEnabledInputCount(StatusBlock* status);
uint32_t GetEnabledInputAt(StatusBlock* status, uint32_t index);
uint32_t GetInputChannelIndex(StatusBlock* status, uint32_t channel, uint32_t* flag);
uint32_t GetInputChannelName(StatusBlock* status, uint32_t channel, WCHAR* text, uint32_t textLength);
uint32_t GetInputInfo(StatusBlock* status, uint32_t channel, uint32_t* active, uint32_t* enabled, void* monitorBlock, uint32_t reserved);
uint32_t SetInputEnabled(StatusBlock* status, uint32_t channel, uint32_t on, uint32_t reserved);
uint32_t SetInputMonitor(StatusBlock* status, uint32_t channel, void* monitorBlock, uint32_t reserved);
uint32_t GetInputSwitch(StatusBlock* status, uint32_t channel);
uint32_t SetInputSwitch(StatusBlock* status, uint32_t channel, uint32_t value);
uint32_t GetInputTrim(StatusBlock* status, uint32_t channel);
uint32_t SetInputTrim(StatusBlock* status, uint32_t channel, uint32_t value);
uint32_t GetInputTrimRange(StatusBlock* status, uint32_t channel);
uint32_t SetInputTrimRange(StatusBlock* status, uint32_t channel, uint32_t range);
uint32_t GetOutputChannelCount(StatusBlock* status);
uint32_t GetEnabledOutputCount(StatusBlock* status);
uint32_t GetEnabledOutputAt(StatusBlock* status, uint32_t index);
uint32_t GetOutputChannelIndex(StatusBlock* status, uint32_t channel, uint32_t* flag);
uint32_t GetOutputChannelName(StatusBlock* status, uint32_t channel, WCHAR* text, uint32_t textLength);
uint32_t GetOutputInfo(StatusBlock* status, uint32_t channel, uint32_t* active, uint32_t* enabled);
uint32_t SetOutputEnabled(StatusBlock* status, uint32_t channel, uint32_t on, uint32_t reserved);
uint32_t GetChannelIndexInBank(StatusBlock* status, uint32_t channel);
uint32_t RebuildChannelMap(StatusBlock* status, uint32_t force);
uint32_t GetBufferMultipleAtIndex(StatusBlock* status, uint32_t index);
uint32_t SetBufferMultiple(StatusBlock* status, uint32_t value, uint32_t reserved);
uint32_t GetBufferMultiple(StatusBlock* status);
uint32_t SetBufferSize(StatusBlock* status, uint32_t size, uint32_t reserved);
uint32_t GetBufferSize(StatusBlock* status);
uint32_t GetInputLatency(StatusBlock* status);
uint32_t GetOutputLatency(StatusBlock* status);
uint32_t SetStoredCardValue(StatusBlock* status, uint32_t value);
uint32_t GetStoredCardValue(StatusBlock* status);
uint32_t SetMonitorTakeover(StatusBlock* status, uint32_t on);
uint32_t GetMonitorTakeover(StatusBlock* status);
uint32_t CommitMixer(StatusBlock* status);
uint32_t GetMixInputSolo(StatusBlock* status, uint32_t mix, uint32_t input);
uint32_t GetMixInputMute(StatusBlock* status, uint32_t mix, uint32_t input);
uint32_t GetMixInputLevel(StatusBlock* status, uint32_t mix, uint32_t input);
uint32_t GetMixInputPan(StatusBlock* status, uint32_t mix, uint32_t input);
uint32_t IsMixCellWithinCapacity(StatusBlock* status, uint32_t mix, uint32_t input);
uint32_t GetMixMute(StatusBlock* status, uint32_t mix);
uint32_t GetMixFader(StatusBlock* status, uint32_t mix);
uint32_t IsSoloActive(StatusBlock* status, uint32_t mix);
uint32_t GetBusLiveInputCount(StatusBlock* status, uint32_t mix);
uint32_t SetMixInputSolo(StatusBlock* status, uint32_t mix, uint32_t input, uint32_t on);
uint32_t SetMixInputMute(StatusBlock* status, uint32_t mix, uint32_t input, uint32_t on);
uint32_t SetMixInputLevel(StatusBlock* status, uint32_t mix, uint32_t input, uint32_t level);
uint32_t SetMixInputPan(StatusBlock* status, uint32_t mix, uint32_t input, uint32_t pan);
uint32_t SetMixMute(StatusBlock* status, uint32_t mix, uint32_t on);
uint32_t SetMixFader(StatusBlock* status, uint32_t mix, uint32_t level);
uint32_t GetMixerMeters(StatusBlock* status, void* request, uint32_t requestLength, void* reply, uint32_t replyLength);
uint32_t GetMixerCapacity(StatusBlock* status, void* firstCount, uint32_t firstCountLength, void* secondCount, uint32_t secondCountLength, void* capacity, uint32_t capacityLength);
uint32_t GetDSPResourcePercent(StatusBlock* status, void* firstLoad, uint32_t firstLoadLength, void* secondLoad, uint32_t secondLoadLength);
uint32_t GetStoredChannelPair(StatusBlock* status, uint32_t* first, uint32_t* second);
uint32_t SetStoredChannelPair(StatusBlock* status, uint32_t first, uint32_t second);
uint32_t GetInterfaceCount(StatusBlock* status);
uint32_t IsInterfacePresent(StatusBlock* status, uint32_t slot);
uint32_t GetInterfaceId(StatusBlock* status, uint64_t* id, uint32_t idLength, uint32_t slot);
uint32_t GetInterfaceSlotName(StatusBlock* status, uint32_t slot, WCHAR* text, uint32_t textLength);
uint32_t ReloadInterfaces(StatusBlock* status);
uint32_t RefreshInterfaceState(StatusBlock* status, uint32_t flag, uint32_t secondFlag);
uint32_t GetInterfaceModelNumber(StatusBlock* status, uint64_t interfaceId);
uint32_t GetInterfaceName(StatusBlock* status, uint64_t interfaceId, WCHAR* text, uint32_t textLength);
uint32_t GetInterfaceVersionText(StatusBlock* status, uint64_t interfaceId, WCHAR* text, uint32_t textLength);
// One option of an interface: its type at +16, then 1 to read it, 0 to
// write it, at +20.
uint32_t InterfaceOption(StatusBlock* status, uint64_t interfaceId, uint32_t type, uint32_t get, void* valueBlock, uint32_t valueBlockLength);
uint32_t GetInterfaceClockSourceName(StatusBlock* status, uint64_t interfaceId, uint32_t index, WCHAR* text, uint32_t textLength);
uint32_t GetInterfaceSyncBank(StatusBlock* status, uint64_t interfaceId);
uint32_t SetInterfaceSyncBank(StatusBlock* status, uint64_t interfaceId, uint32_t bank);
uint32_t ClearInterfaceSyncBank(StatusBlock* status, uint64_t interfaceId);
uint32_t GetBankCount(StatusBlock* status, uint64_t interfaceId);
uint32_t GetBankChannelCount(StatusBlock* status, uint64_t interfaceId, uint32_t bank);
uint32_t GetBankName(StatusBlock* status, uint64_t interfaceId, uint32_t bank, uint32_t direction, WCHAR* text, uint32_t textLength);
uint32_t SetBankFormat(StatusBlock* status, uint64_t interfaceId, uint32_t bank, uint32_t format);
uint32_t GetBankFormat(StatusBlock* status, uint64_t interfaceId, uint32_t bank);
uint32_t IsBankInputFormatSupported(StatusBlock* status, uint64_t interfaceId, uint32_t format);
uint32_t IsBankOutputFormatSupported(StatusBlock* status, uint64_t interfaceId, uint32_t format);
uint32_t SetWaveDevicesEnabled(StatusBlock* status, uint32_t on, uint32_t client);
uint32_t HasCardMixer(StatusBlock* status);
uint32_t SetTalkbackInput(StatusBlock* status, uint32_t channel);
uint32_t SetListenbackInput(StatusBlock* status, uint32_t channel);
uint32_t SetTalkbackDimLevel(StatusBlock* status, uint32_t level);
uint32_t SetListenbackDimLevel(StatusBlock* status, uint32_t level);
uint32_t SetTalkbackOutput(StatusBlock* status, uint32_t outputPair, uint32_t on);
uint32_t SetListenbackOutput(StatusBlock* status, uint32_t outputPair, uint32_t on);
uint32_t GetTalkbackInput(StatusBlock* status);
uint32_t GetListenbackInput(StatusBlock* status);
uint32_t GetTalkbackDimLevel(StatusBlock* status);
uint32_t GetListenbackDimLevel(StatusBlock* status);
uint32_t GetTalkbackOutput(StatusBlock* status, uint32_t outputPair);
uint32_t GetListenbackOutput(StatusBlock* status, uint32_t outputPair);
uint32_t GetTalkback(StatusBlock* status);
uint32_t GetListenback(StatusBlock* status);
uint32_t GetTalkbackLink(StatusBlock* status);
uint32_t SetTalkback(StatusBlock* status, uint32_t on);
uint32_t SetListenback(StatusBlock* status, uint32_t on);
uint32_t SetTalkbackLink(StatusBlock* status, uint32_t on);
uint32_t SetMixInputBalance(StatusBlock* status, uint32_t mix, uint32_t input, uint32_t value);
uint32_t SetMixInputWidth(StatusBlock* status, uint32_t mix, uint32_t input, uint32_t value);
uint32_t SetMixInputBalanceWidthPref(StatusBlock* status, uint32_t mix, uint32_t input, uint32_t value);
uint32_t SetInputPairing(StatusBlock* status, uint32_t input, uint32_t on);
uint32_t GetMixInputBalance(StatusBlock* status, uint32_t mix, uint32_t input);
uint32_t GetMixInputWidth(StatusBlock* status, uint32_t mix, uint32_t input);
uint32_t GetMixInputBalanceWidthPref(StatusBlock* status, uint32_t mix, uint32_t input);
uint32_t GetInputPairing(StatusBlock* status, uint32_t input);
uint32_t GetCardType(StatusBlock* status, uint32_t* type);
uint32_t GetWordOut(StatusBlock* status);
uint32_t SetWordOut(StatusBlock* status, uint32_t mode);
uint32_t HasWordOut(StatusBlock* status);
uint32_t GetWaveFlags(StatusBlock* status);
uint32_t SetWaveFlags(StatusBlock* status, uint32_t bits, uint32_t mask);

}  // namespace zarn
