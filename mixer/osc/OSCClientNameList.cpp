#include "mixer/osc/OSCClientNameList.h"

#include <algorithm>
#include <string>

#include "framework/items/Preference.h"

namespace {
const char16_t kCountKey[] = u"numElements";
UString IndexKey(int i) { return UString(std::to_string(i).c_str(), UString::kASCII); }
}  // namespace

void OSCClientNameList::Add(const UString& name) {
  auto at = std::lower_bound(fNames.begin(), fNames.end(), name);
  if (at == fNames.end() || !(*at == name)) fNames.insert(at, name);
}

void OSCClientNameList::Remove(const UString& name) {
  auto at = std::lower_bound(fNames.begin(), fNames.end(), name);
  if (at != fNames.end() && *at == name) fNames.erase(at);
}

void OSCClientNameList::Save(const UString& group) const {
  Orvanta::Preference preference(group);
  preference.SetSInt32(UString(kCountKey), int32_t(fNames.size()));
  for (size_t i = 0; i < fNames.size(); ++i) preference.SetUString(IndexKey(int(i)), fNames[i]);
}

void OSCClientNameList::Load(const UString& group) {
  Orvanta::Preference preference(group);
  int32_t count = 0;
  if (!preference.GetSInt32(UString(kCountKey), count)) count = 0;
  for (int32_t i = 0; i < count; ++i) {
    UString name;
    if (!preference.GetUString(IndexKey(i), name)) break;
    Add(name);
  }
}
