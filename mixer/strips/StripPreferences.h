// The areas' per-device integer preferences (the section is the device's
// unique ID). A read that finds nothing, or a preference file that cannot
// be read, gives the fallback; a failed write is reported and keeps the
// old file.
#pragma once

#include <cstdint>

#include "framework/core/UString.h"

int32_t ReadStripPreference(const UString& section, const UString& key, int32_t fallback);
void WriteStripPreference(const UString& section, const UString& key, int32_t value);
