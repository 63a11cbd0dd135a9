// One stored mixer configuration as the configuration manager lists it for
// the console's menus: its name, its unique 16-byte ID and the device type it
// was saved for. A list may carry separator entries: the name
// "__SEPARATOR__" with the all-zero ID and type 0.
#pragma once

#include <cstdint>

#include "framework/core/UString.h"
#include "framework/core/UniqueID.h"

struct ConfigurationEntry {
  UString fName;
  Orvanta::UniqueID fID;
  int32_t fDeviceType = 0;

  bool operator==(const ConfigurationEntry& other) const {
    return fName == other.fName && fID == other.fID && fDeviceType == other.fDeviceType;
  }
  bool operator!=(const ConfigurationEntry& other) const { return !(*this == other); }

  // The entry that stands for a separator in a list.
  static const ConfigurationEntry& Separator() {
    static const ConfigurationEntry separator{UString(u"__SEPARATOR__"), Orvanta::UniqueID(), 0};
    return separator;
  }
  bool IsSeparator() const { return *this == Separator(); }
};
