// What the two wave adapters (the interface's and the PCI card's) share:
// the adapter interface they answer for, and how the driver entry keeps
// its service key's path.
#pragma once

#include "drivers/wave/common/EndpointPlan.h"
#include "platform/ks/portcls.h"

namespace wave {

// {7EDA2950-BF9F-11D0-871F-00A0C911B544}
extern const GUID kIidAdapter;

// The adapter's QueryInterface: IUnknown and the adapter interface give
// the outer unknown, referenced; anything else nothing.
NTSTATUS QueryAdapterInterface(CUnknown& adapter, REFIID iid, PVOID* object);

// Copies the driver entry's registry path into `path`, cut to the
// BoundedName limit and always terminated.
void KeepServicePath(PUNICODE_STRING registryPath, char16_t (&path)[BoundedName::kChars + 1]);

}  // namespace wave
