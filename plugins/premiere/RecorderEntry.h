// The capture module's selector dispatch: the module description of
// Startup, the setup button, the settings dialog, and the recorder
// instances' selectors.
#pragma once

#include <cstdint>
#include <new>

#include "platform/hosts/premiere/RecorderRecords.h"
#include "platform/win32/types.h"

namespace zarn_premiere {

// The module's instance handle, given to every recorder instance.
void SetRecorderModule(HMODULE module);

// Answers the selector; exceptions pass through to the entry.
int32_t DispatchRecord(int32_t selector, premiere_host::StandardParms* stdParms, intptr_t param1, intptr_t param2,
                       uint64_t softwareIDMask, int32_t presetIndex);

// Runs one selector: an out-of-memory exception that escapes it answers 6,
// any other exception 5.
template <typename Call>
int32_t GuardRecordCall(Call&& call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return premiere_host::kRecordOutOfMemory;
  } catch (...) {
    return premiere_host::kRecordOtherError;
  }
}

}  // namespace zarn_premiere
