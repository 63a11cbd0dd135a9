// The registry entries the wave drivers write for their endpoints: each
// subdevice's device-interface entries (category, "DeviceInstance", the
// "Device Parameters" with CLSID and FriendlyName), the audio host's
// "BufferSize" value under its hardware key, the removal of one interface's
// "Control" key, and for the interface driver the MMDevices store: stored
// formats moved to the interface's rate and endpoint descriptions.
// Every path is built in a bounded 512-character name: a longer path is cut.
#pragma once

#include <cstdint>

#include "drivers/wave/common/EndpointPlan.h"
#include "platform/wdm/wdm.h"

namespace wave {

// The driver's first device instance path (value "0" of the service key's
// "Enum"), empty when it cannot be read.
void ReadDeviceInstance(const char16_t* servicePath, BoundedName* instance);

// Category texts (braces, upper case).
extern const char16_t kCategoryRender[];
extern const char16_t kCategoryCapture[];
extern const char16_t kCategoryAudio[];
extern const char16_t kCategoryRealtime[];

// The three keys of one category's interface of `subdevice`; the first
// failing step's status.
NTSTATUS WriteInterfaceEntries(const char16_t* servicePath, const char16_t* category, const char16_t* subdevice,
                               const char16_t* friendlyName);
// Deletes `category`'s interface key of `subdevice` with its "Control" key.
void RemoveControlKey(const char16_t* servicePath, const char16_t* category, const char16_t* subdevice);
// "...\Cakewalk Music Software\Hardware\<friendly name>" "BufferSize".
void WriteHostBufferSize(const char16_t* friendlyName, uint32_t frames);
// Stored formats of this driver's endpoints (at most 51 a store) set to
// `rate`.
void UpdateStoredFormats(uint32_t rate);
// "{a45c254e-...},2" of the endpoint whose device text names `subdevice`.
void SetEndpointDescription(bool capture, const char16_t* subdevice, const char16_t* friendlyName);

}  // namespace wave
