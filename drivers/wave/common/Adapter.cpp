#include "drivers/wave/common/Adapter.h"

#include <cstring>

namespace wave {

const GUID kIidAdapter = {0x7EDA2950, 0xBF9F, 0x11D0, {0x87, 0x1F, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44}};

NTSTATUS QueryAdapterInterface(CUnknown& adapter, REFIID iid, PVOID* object) {
  if (!object) return STATUS_INVALID_PARAMETER;
  if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, kIidAdapter)) {
    *object = static_cast<PUNKNOWN>(adapter.GetOuterUnknown());
    adapter.GetOuterUnknown()->AddRef();
    return STATUS_SUCCESS;
  }
  *object = nullptr;
  return STATUS_INVALID_PARAMETER;
}

void KeepServicePath(PUNICODE_STRING registryPath, char16_t (&path)[BoundedName::kChars + 1]) {
  const uint32_t units = registryPath ? registryPath->Length / sizeof(char16_t) : 0;
  const uint32_t kept = units < BoundedName::kChars ? units : BoundedName::kChars;
  if (kept) std::memcpy(path, registryPath->Buffer, kept * sizeof(char16_t));
  path[kept] = 0;
}

}  // namespace wave
