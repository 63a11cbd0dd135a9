#include "drivers/pcicard/NameTally.h"

namespace sl {

namespace {
bool Same(const char16_t* a, const char16_t* b) {
  uint32_t i = 0;
  for (; i < NameTally::kChars - 1 && a[i] && a[i] == b[i]; ++i) {}
  return i == NameTally::kChars - 1 || a[i] == b[i];
}
}  // namespace

const NameTally::Entry* NameTally::Find(const char16_t* text) const {
  for (uint32_t i = 0; i < fCount; ++i)
    if (Same(fEntries[i].text, text)) return &fEntries[i];
  return nullptr;
}

void NameTally::Add(const char16_t* text, uint32_t slot) {
  if (auto* e = const_cast<Entry*>(Find(text))) {
    ++e->count;
    if (e->owner != static_cast<int32_t>(slot)) e->owner = -1;
    return;
  }
  if (fCount == kEntries) return;
  Entry& e = fEntries[fCount++];
  uint32_t i = 0;
  for (; i < kChars - 1 && text[i]; ++i) e.text[i] = text[i];
  e.text[i] = 0;
  e.count = 1;
  e.owner = static_cast<int32_t>(slot);
}

bool NameTally::OnSeveralSlots(const char16_t* text) const {
  const Entry* e = Find(text);
  return e && e->owner == -1;
}

bool NameTally::SeenTwice(const char16_t* text) const {
  const Entry* e = Find(text);
  return e && e->count > 1;
}

}  // namespace sl
