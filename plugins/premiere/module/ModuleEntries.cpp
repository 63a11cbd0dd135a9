// ZARNPremiereLib's four entries, as the video editor's host modules call
// them. The selectors that need no module instance are answered here; the
// selectors of the recorder, player, deck and transmit instances answer as
// selectors the module does not serve until those instances are part of
// the module.
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/hosts/premiere/PremiereHost.h"

using premiere_host::BlockHandle;
using premiere_host::HostFunction;
using premiere_host::StandardParms;

namespace {

// Results of the capture entry.
constexpr int32_t kRecordOk = 0;
constexpr int32_t kRecordUnsupported = 1;
constexpr int32_t kRecordOtherError = 5;
constexpr int32_t kRecordOutOfMemory = 6;
constexpr int32_t kRecordSelector13Answer = 11;

// The capture entry's record of its setup button: two flags, then the
// button's text.
#pragma pack(push, 1)
struct SetupInfoRecord {
  int32_t fShowButton;
  int32_t fEnabled;
  char16_t fText[256];
};
#pragma pack(pop)
static_assert(offsetof(SetupInfoRecord, fText) == 8);

int32_t DispatchRecord(int32_t selector, intptr_t param2) {
  switch (selector) {
    case 13:
      return kRecordSelector13Answer;
    case 29:
      return kRecordOk;
    case 27: {
      auto* info = reinterpret_cast<SetupInfoRecord*>(param2);
      if (!info) return kRecordUnsupported;
      info->fShowButton = 1;
      info->fEnabled = 1;
      const char16_t text[] = u"Configure...";
      std::memcpy(info->fText, text, sizeof(text));
      return kRecordOk;
    }
    default:
      return kRecordUnsupported;
  }
}

constexpr int32_t kDeviceUnsupported = 99;

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t CommonRecEntry(int32_t selector, StandardParms*,
                                                                         intptr_t, intptr_t param2, uint64_t,
                                                                         int32_t) {
  try {
    return DispatchRecord(selector, param2);
  } catch (const std::bad_alloc&) {
    return kRecordOutOfMemory;
  } catch (...) {
    return kRecordOtherError;
  }
}

extern "C" __attribute__((visibility("default"))) int32_t CommonDeviceEntry(int16_t selector, BlockHandle,
                                                                            int32_t) {
  switch (selector) {
    case 1:
      return 0;
    case 6:
      return 12;
    default:
      return kDeviceUnsupported;
  }
}

extern "C" __attribute__((visibility("default"))) int32_t xTransmitEntry(void*, int32_t, void*, HostFunction*) {
  return 0;
}
