// The PCI devices' stored playback option: a 9-byte block that the editor
// keeps among the module's settings, "ZARNPCI", a zero byte, then 1 when
// 1080-line progressive material plays as 1080PsF. Read as the format
// flags' scanning bits the player puts on 1080-line formats.
#pragma once

#include <cstdint>

namespace premiere_host {
struct SuitesRecord;
}

namespace zarn {

inline constexpr uint32_t kScan1080p = 0x200;
inline constexpr uint32_t kScan1080PsF = 0x300;
inline constexpr uint32_t kPlaybackSettingBytes = 9;

// 0x300 for a missing or foreign block (sized through the host's memory
// functions), else the block's choice.
uint32_t ReadScanSetting(const premiere_host::SuitesRecord* suites, const char* block);
// Stores the value into the host's block pointer, replacing a block of
// another size by a fresh 9-byte one.
void WriteScanSetting(const premiere_host::SuitesRecord* suites, char** block, uint32_t value);

}  // namespace zarn
