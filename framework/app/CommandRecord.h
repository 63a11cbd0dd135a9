// A command: a 16-bit menu ID and a 16-bit item number. Stored on a native
// menu item as one 32-bit word, menu ID in the high half.
#pragma once

#include <cstdint>

namespace Orvanta {

struct CommandRecord {
  uint16_t menuID = 0;
  uint16_t item = 0;

  static CommandRecord FromWord(uint32_t word) {
    return CommandRecord{static_cast<uint16_t>(word >> 16), static_cast<uint16_t>(word & 0xFFFF)};
  }
  uint32_t ToWord() const { return static_cast<uint32_t>(menuID) * 65536u + item; }
  bool operator==(const CommandRecord& other) const { return menuID == other.menuID && item == other.item; }
};

// The Edit menu and its items.
inline constexpr uint16_t kEditMenuID = 1;
inline constexpr uint16_t kEditUndo = 1;
inline constexpr uint16_t kEditCut = 3;
inline constexpr uint16_t kEditCopy = 4;
inline constexpr uint16_t kEditPaste = 5;
inline constexpr uint16_t kEditClear = 6;
inline constexpr uint16_t kEditSelectAll = 7;

// Modifier bits of shortcuts and key events.
inline constexpr uint16_t kShiftModifier = 0x200;
inline constexpr uint16_t kAltModifier = 0x800;
inline constexpr uint16_t kCtrlModifier = 0x1000;

}  // namespace Orvanta
