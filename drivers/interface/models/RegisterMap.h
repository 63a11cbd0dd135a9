// The registers of the interface units as the driver models address them.
// Every register is a 32-bit quadlet at 0xFFFF_F000_0000 + offset; some model
// code uses the 32-bit form 0xF000_0000 + offset, which the driver sends
// unchanged: the USB register messages carry only the low 32 bits (the same
// in both forms) and on FireWire the request goes to bus offset
// 0x0000_F000_xxxx.
#pragma once

#include <cstdint>

namespace RegisterMap {

constexpr uint64_t kRegisterBase = 0xFFFFF0000000ull;
constexpr uint32_t kRegisterBase32 = 0xF0000000u;

// The full address of a register offset, and its 32-bit form.
constexpr uint64_t Address(uint32_t offset) { return kRegisterBase + offset; }
constexpr uint64_t Address32(uint32_t offset) { return kRegisterBase32 + offset; }

// What a USB register message carries of an address.
constexpr uint32_t UsbRegisterOf(uint64_t address) { return static_cast<uint32_t>(address); }
// The two halves of an IEEE 1394 destination offset.
constexpr uint16_t BusOffsetHigh(uint64_t address) { return static_cast<uint16_t>(address >> 32); }
constexpr uint32_t BusOffsetLow(uint64_t address) { return static_cast<uint32_t>(address); }

// A write whose low 32 bits are this value resets the unit; it is no register.
constexpr uint32_t kResetUnitLow = 0xEDECAADAu;
constexpr bool IsResetAddress(uint64_t address) { return static_cast<uint32_t>(address) == kResetUnitLow; }

// Offsets.
constexpr uint32_t kControlQuadlet = 0x0B00;
constexpr uint32_t kNotifyAddressHigh = 0x0B04;
constexpr uint32_t kNotifyAddressLow = 0x0B08;
constexpr uint32_t kStreamFormat = 0x0B10;
constexpr uint32_t kConfigWord = 0x0B14;
constexpr uint32_t kKeldorStatus = 0x0B18;
constexpr uint32_t kStreamMode = 0x0B1C;
constexpr uint32_t kMeterConfig = 0x0B24;
constexpr uint32_t kBootVersion = 0x0B28;
constexpr uint32_t kCommand = 0x0B2C;
constexpr uint32_t kPanelCommand = 0x0B30;
constexpr uint32_t kBlockNotifyHigh = 0x0B38;
constexpr uint32_t kBlockNotifyLow = 0x0B3C;
constexpr uint32_t kAssignment = 0x0C04;
constexpr uint32_t kMixerFlagsHigh = 0x0C08;
constexpr uint32_t kMixerFlagsLow = 0x0C14;
constexpr uint32_t kMixerEnable = 0x0C18;
constexpr uint32_t kInputSettings = 0x0C1C;
constexpr uint32_t kMixOutputBase = 0x0C20;
constexpr uint32_t kPresetName = 0x0C40;
constexpr uint32_t kPresetCommand = 0x0C50;
constexpr uint32_t kPanelText = 0x0C60;
constexpr uint32_t kInputValues = 0x0C70;
constexpr uint32_t kInputValuesSecond = 0x0C74;
constexpr uint32_t kInputValuesVindle = 0x0C78;
constexpr uint32_t kLorvakInputSettings = 0x0C80;
constexpr uint32_t kLorvakPairSettings = 0x0C84;
constexpr uint32_t kItem14 = 0x0C90;
constexpr uint32_t kMainConfig = 0x0C94;
constexpr uint32_t kVideoStatus = 0x0C98;
constexpr uint32_t kTimecodeWord = 0x0C9C;
constexpr uint32_t kVideoMode = 0x0CA0;
constexpr uint32_t kMonitorBytes = 0x0CA4;
constexpr uint32_t kOutputPairSwitchBase = 0x0CC0;
constexpr uint32_t kMixEntryBase = 0x4000;
constexpr uint32_t kDeviceInfoBase = 0x5000;
constexpr uint32_t kInputPairingBase = 0x7000;

// Offsets with an index.
constexpr uint32_t MixOutput(uint32_t mix) { return kMixOutputBase + 4 * mix; }
constexpr uint32_t PresetNameQuadlet(uint32_t quadlet) { return kPresetName + 4 * quadlet; }
constexpr uint32_t PanelTextQuadlet(uint32_t quadlet) { return kPanelText + 4 * quadlet; }
constexpr uint32_t OutputPairSwitch(uint32_t pair) { return kOutputPairSwitchBase + 4 * pair; }
constexpr uint32_t MixEntry(uint32_t mix, uint32_t input) { return kMixEntryBase + 256 * mix + 4 * input; }
constexpr uint32_t DeviceInfoBlock(uint32_t block) { return kDeviceInfoBase + 16 * block; }
constexpr uint32_t InputPairing(uint32_t input) { return kInputPairingBase + 4 * input; }

// Registers outside the offset window.
constexpr uint64_t kMixerMessageWindow = 0xFFFF00010000ull;
constexpr uint64_t kHostStatusWord = 0xFFFF00000030ull;
constexpr uint64_t kFirmwareVersion = 0xF0000000u;
constexpr uint64_t kUnitIdentifier = 0xF0000004u;
constexpr uint64_t kUsbVersionRecord = 0xF0000B20u;
constexpr uint64_t kUsbUniqueId = 0xF0000B30u;

// Control quadlet flags; the provider's stream assignments fill bits 24-31
// and 16-23.
constexpr uint32_t kControlStart = 0xC0C00000u;
constexpr uint32_t kControlStop = 0x80800000u;

// Largest block the mixer-message window takes in one write.
constexpr uint32_t kMaxBlockBytes = 248;

}  // namespace RegisterMap
