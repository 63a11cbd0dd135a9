// ZARNPremiereLib's capture entry, as the video editor's host modules call
// it (the playback, device-control and transmit entries have files of
// their own). The selectors that need no recorder instance are answered
// here; the recorder's selectors answer as selectors the module does not
// serve until the recorder is part of the module.
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/hosts/premiere/PremiereHost.h"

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
