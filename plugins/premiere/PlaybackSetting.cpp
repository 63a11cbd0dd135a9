#include "plugins/premiere/PlaybackSetting.h"

#include <cstring>

#include "platform/hosts/premiere/PremiereHostRecords.h"

namespace zarn {

namespace ph = premiere_host;

namespace {

constexpr char kHeader[8] = {'Z', 'A', 'R', 'N', 'P', 'C', 'I', 0};

}  // namespace

uint32_t ReadScanSetting(const ph::SuitesRecord* suites, const char* block) {
  if (!block || !suites || !suites->fMemory) return kScan1080PsF;
  const auto size = ph::FunctionAt<ph::BlockSizeFunction>(*suites->fMemory, ph::kMemoryBlockSize)(
      const_cast<char*>(block));
  if (size != static_cast<int32_t>(kPlaybackSettingBytes) || std::memcmp(block, kHeader, sizeof(kHeader)) != 0)
    return kScan1080PsF;
  return block[8] == 1 ? kScan1080PsF : kScan1080p;
}

void WriteScanSetting(const ph::SuitesRecord* suites, char** block, uint32_t value) {
  if (!block || !suites || !suites->fMemory) return;
  const ph::MemoryFunctions& memory = *suites->fMemory;
  if (*block &&
      ph::FunctionAt<ph::BlockSizeFunction>(memory, ph::kMemoryBlockSize)(*block) !=
          static_cast<int32_t>(kPlaybackSettingBytes)) {
    ph::FunctionAt<ph::FreeBlockFunction>(memory, ph::kMemoryFreeBlock)(*block);
    *block = nullptr;
  }
  if (!*block) *block = ph::FunctionAt<ph::NewClearBlockFunction>(memory, ph::kMemoryNewClearBlock)(kPlaybackSettingBytes);
  if (!*block) return;
  std::memcpy(*block, kHeader, sizeof(kHeader));
  (*block)[8] = value == kScan1080PsF ? 1 : 0;
}

}  // namespace zarn
