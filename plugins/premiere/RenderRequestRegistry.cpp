#include "plugins/premiere/RenderRequestRegistry.h"

namespace zarn {

RenderRequestRegistry::RenderRequestRegistry() { Refill(); }

RenderRequestRegistry& RenderRequestRegistry::Instance() {
  static RenderRequestRegistry registry;
  return registry;
}

void RenderRequestRegistry::Refill() {
  fFree.clear();
  // The top of the stack is handed out first: 127, then 126, ...
  for (uint32_t slot = 0; slot < kSlots; ++slot) fFree.push_back(slot);
}

bool RenderRequestRegistry::Add(int64_t time, int64_t& key) {
  Orvanta::Mutex::WithLock lock(fMutex);
  if (fFree.empty()) return false;
  const uint32_t slot = fFree.back();
  fFree.pop_back();
  const uint32_t generation = ++fGeneration[slot];
  key = static_cast<int64_t>((static_cast<uint64_t>(generation) << 32) | slot);
  fTimes[key] = time;
  return true;
}

bool RenderRequestRegistry::RemoveTime(int64_t time) {
  Orvanta::Mutex::WithLock lock(fMutex);
  for (auto entry = fTimes.begin(); entry != fTimes.end(); ++entry) {
    if (entry->second != time) continue;
    fFree.push_back(static_cast<uint32_t>(entry->first & 0xFFFFFFFF));
    fTimes.erase(entry);
    return true;
  }
  return false;
}

bool RenderRequestRegistry::Take(int64_t key, int64_t& time) {
  Orvanta::Mutex::WithLock lock(fMutex);
  const auto entry = fTimes.find(key);
  if (entry == fTimes.end()) return false;
  time = entry->second;
  fFree.push_back(static_cast<uint32_t>(key & 0xFFFFFFFF));
  fTimes.erase(entry);
  return true;
}

void RenderRequestRegistry::Reset() {
  Orvanta::Mutex::WithLock lock(fMutex);
  fTimes.clear();
  for (uint32_t& generation : fGeneration) ++generation;
  Refill();
}

size_t RenderRequestRegistry::Outstanding() {
  Orvanta::Mutex::WithLock lock(fMutex);
  return fTimes.size();
}

}  // namespace zarn
