#include "midiconsole/model/MidiDataDQV.h"

GSProperty* MidiDataDQV::FindProperty(const std::vector<uint8_t>& key) {
  for (GSProperty& property : fProperties)
    if (gsproperty::KeysEqual(property.key, key)) return &property;
  return nullptr;
}

GSProperty& MidiDataDQV::FindOrAddProperty(const std::vector<uint8_t>& key) {
  if (GSProperty* found = FindProperty(key)) return *found;
  fProperties.push_back(GSProperty{key, {}});
  return fProperties.back();
}

uint8_t MidiDataDQV::ValueByte(const std::vector<uint8_t>& key, size_t i) {
  const GSProperty* property = FindProperty(key);
  return property && i < property->value.size() ? property->value[i] : 0;
}
