// Stand-in for the interface driver client API's error record until the
// client libraries land: the 84-byte StatusBlock the driver fills, followed
// by the caller's source file name and line. The same layout is what a
// failed call throws as CnslException.
#pragma once

#include <cstdint>

namespace coredevice_standin {

struct StatusBlock {
  char fText[80];
  uint32_t fCode;
};
static_assert(sizeof(StatusBlock) == 84);

struct CnslException {
  char fText[80];
  uint32_t fCode;
  const char* fSourceFile;
  int32_t fLine;
};

}  // namespace coredevice_standin

using coredevice_standin::CnslException;
using coredevice_standin::StatusBlock;
