#include "framework/app/AccelTable.h"

namespace Orvanta {

AccelTable::~AccelTable() {
  if (fHandle) DestroyAcceleratorTable(fHandle);
}

void AccelTable::Add(uint16_t keyCharacter, uint16_t modifiers, const CommandRecord& command) {
  if (fCount == fCapacity) {
    if (fCapacity > 0xFFFF - 8) return;  // the 16-bit ID space is full
    uint16_t old = fCapacity;
    fCapacity = static_cast<uint16_t>(old + 8);
    for (uint16_t id = static_cast<uint16_t>(old + 1); id <= old + 8; ++id) fFreeIDs.push_back(id);
    fEntries.resize(fCapacity);
  }
  if (fHandle) {
    DestroyAcceleratorTable(fHandle);
    fHandle = nullptr;
  }
  ACCEL& entry = fEntries[fCount];
  entry.fVirt = FVIRTKEY | FCONTROL;
  if (modifiers & kAltModifier) entry.fVirt |= FALT;
  if (modifiers & kShiftModifier) entry.fVirt |= FSHIFT;
  SHORT scan = VkKeyScanW(static_cast<WCHAR>(keyCharacter));
  entry.key = scan == -1 ? keyCharacter : static_cast<WORD>(scan & 0xFF);
  entry.cmd = fFreeIDs.front();
  fFreeIDs.erase(fFreeIDs.begin());
  ++fCount;
  fCommands[entry.cmd] = command.ToWord();
  fHandle = CreateAcceleratorTableW(fEntries.data(), fCount);
}

}  // namespace Orvanta
