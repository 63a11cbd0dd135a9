// One item of an output-source (mix select or mix assign) menu, as a Device
// lists them for the console pages.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/UString.h"

struct OutputSourceMenuItem {
  UString fText;                   // "__SEPARATOR__" for a separator
  int32_t fSource = -1;            // -1 for a separator
  int32_t fGroup = 0;              // 0 single sources, 1 mixes
  int32_t fPosition = 0;           // within the group
  std::vector<uint32_t> fOutputs;  // first channels of the outputs fed by the source
  int32_t fFlag = 0;
};
