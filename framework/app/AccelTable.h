// The menu bar's keyboard accelerators: the native ACCEL array and table,
// and the command each accelerator ID stands for. IDs are handed out 1, 2,
// 3... in the order the accelerators are added.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "framework/app/CommandRecord.h"
#include "platform/ui/keyboard.h"

namespace Orvanta {

class AccelTable {
 public:
  AccelTable() = default;
  ~AccelTable();
  AccelTable(const AccelTable&) = delete;
  AccelTable& operator=(const AccelTable&) = delete;

  // Every accelerator needs Ctrl; modifiers add Alt (0x800) and Shift (0x200).
  void Add(uint16_t keyCharacter, uint16_t modifiers, const CommandRecord& command);
  // Null when no native table exists (none added, or its creation failed).
  HACCEL GetHandle() const { return fHandle; }
  // The command word of an ID; an unknown ID answers 0 (and is entered so).
  uint32_t Lookup(uint16_t id) { return fCommands[id]; }
  uint16_t GetCount() const { return fCount; }
  const ACCEL* GetEntries() const { return fEntries.data(); }

 private:
  HACCEL fHandle = nullptr;
  std::vector<ACCEL> fEntries;  // the native array, sized to the capacity
  uint16_t fCapacity = 0;
  uint16_t fCount = 0;
  std::vector<uint16_t> fFreeIDs;
  std::map<uint16_t, uint32_t> fCommands;
};

}  // namespace Orvanta
