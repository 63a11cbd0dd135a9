// The playback entry's work, as the module's exported CommonPlayEntry
// hands it on: the dispatch of the editor's playback selectors to the
// playback instances, and the selectors that need none (the module
// description, the supported formats, the options and the device name).
#pragma once

#include <cstddef>
#include <cstdint>

namespace premiere_host {
struct StandardParms;
}

namespace zarn {

#pragma pack(push, 1)
// Selector 1's module description.
struct PlayModuleRecord {
  char fIdentifier[37];
  char16_t fName[256];
};
// Selector 14's supported format.
struct PlayFormatRecord {
  uint32_t fFileType;
  uint32_t fSubtype;
  uint32_t fCodec;
  int32_t fConstants[4];
};
// Selector 74's device name.
struct PlayDeviceNameRecord {
  uint8_t fReserved0[12];
  int64_t fCleared12;
  int32_t fCleared20;
  char16_t fName[256];
};
#pragma pack(pop)
static_assert(offsetof(PlayModuleRecord, fName) == 37);
static_assert(sizeof(PlayFormatRecord) == 28);
static_assert(offsetof(PlayDeviceNameRecord, fName) == 24);

inline constexpr int32_t kPlayUnsupported = 9;
inline constexpr int32_t kPlayOtherError = 2;
inline constexpr int32_t kPlayNoMoreFormats = 4;
inline constexpr int32_t kPlayOptionsStored = 17;

// Any exception the selector lets out is answered with 2.
int32_t PlayEntry(int32_t selector, premiere_host::StandardParms* stdParms, void* instance, intptr_t param,
                  uint64_t softwareIDMask);

}  // namespace zarn
