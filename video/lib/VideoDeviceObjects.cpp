#include "video/lib/VideoDeviceObjects.h"

FirmwareUpdater::~FirmwareUpdater() = default;
Sony9PinPort::~Sony9PinPort() = default;
bool Sony9PinPort::Open() { return false; }
void Sony9PinPort::Write(const void*, uint32_t, bool) {}
uint32_t Sony9PinPort::Read(void*, uint32_t) { return 0; }
