#include "hardware/Hardware.h"

#include "hardware/MachineDescription.h"

namespace hardware {

uint32_t Hardware::Plug(std::shared_ptr<Unit> unit) {
  if (!unit) return 0;
  const BusFamily family = unit->Family();
  uint32_t id;
  {
    std::lock_guard<std::mutex> lock(fLock);
    id = fNextId++;
    fSlots.push_back({id, std::move(unit)});
  }
  Tell(family);
  return id;
}

bool Hardware::Pull(uint32_t slotId) {
  std::shared_ptr<Unit> gone;
  {
    std::lock_guard<std::mutex> lock(fLock);
    for (auto it = fSlots.begin(); it != fSlots.end(); ++it)
      if (it->id == slotId) {
        gone = it->unit;
        fSlots.erase(it);
        break;
      }
  }
  if (!gone) return false;
  Tell(gone->Family());
  return true;
}

std::vector<uint32_t> Hardware::Apply(const MachineDescription& description) {
  std::vector<uint32_t> ids;
  for (const UnitDescription& d : description.units)
    for (auto& unit : MakeUnits(d)) ids.push_back(Plug(std::move(unit)));
  return ids;
}

std::vector<Hardware::Slot> Hardware::Units(BusFamily family) const {
  std::lock_guard<std::mutex> lock(fLock);
  std::vector<Slot> out;
  for (const Slot& s : fSlots)
    if (s.unit->Family() == family) out.push_back(s);
  return out;
}

std::shared_ptr<Unit> Hardware::Find(uint32_t slotId) const {
  std::lock_guard<std::mutex> lock(fLock);
  for (const Slot& s : fSlots)
    if (s.id == slotId) return s.unit;
  return nullptr;
}

uint32_t Hardware::AddListener(Listener listener) {
  std::lock_guard<std::mutex> lock(fLock);
  const uint32_t token = fNextToken++;
  fListeners.emplace_back(token, std::move(listener));
  return token;
}

void Hardware::RemoveListener(uint32_t token) {
  std::lock_guard<std::mutex> lock(fLock);
  for (auto it = fListeners.begin(); it != fListeners.end(); ++it)
    if (it->first == token) {
      fListeners.erase(it);
      return;
    }
}

void Hardware::Tell(BusFamily family) {
  std::vector<Listener> listeners;
  {
    std::lock_guard<std::mutex> lock(fLock);
    for (auto& [token, l] : fListeners) listeners.push_back(l);
  }
  for (auto& l : listeners) l(family);
}

}  // namespace hardware
