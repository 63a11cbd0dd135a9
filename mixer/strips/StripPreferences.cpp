#include "mixer/strips/StripPreferences.h"

#include <cstdio>

#include "framework/items/Preference.h"

int32_t ReadStripPreference(const UString& section, const UString& key, int32_t fallback) {
  if (section.IsEmpty()) return fallback;
  int32_t value = fallback;
  try {
    Orvanta::Preference preference(section);
    if (!preference.GetSInt32(key, value)) value = fallback;
  } catch (...) {
    value = fallback;
  }
  return value;
}

void WriteStripPreference(const UString& section, const UString& key, int32_t value) {
  if (section.IsEmpty()) return;
  try {
    Orvanta::Preference preference(section);
    preference.SetSInt32(key, value);
  } catch (...) {
    // Called from destructors: the preference stays unsaved, the old file stays.
    std::fprintf(stderr, "console: the strip position could not be saved\n");
  }
}
