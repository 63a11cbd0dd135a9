#include "mixer/Source/Device/usb/ServiceNotificationPort.h"

#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

ServiceNotificationPort::ServiceNotificationPort(void* user, Callback callback) : fUser(user), fCallback(callback) {
  fRing = new uint8_t[static_cast<size_t>(fMessageSize) * fMessageCount]();
  fControl[2] = fMessageSize * fMessageCount;
  fDataEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  fStopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

ServiceNotificationPort::~ServiceNotificationPort() {
  for (HANDLE thread : {fThread, fRetiredThread})
    if (thread) CloseHandle(thread);
  for (HANDLE event : {fDataEvent, fStopEvent})
    if (event) CloseHandle(event);
  delete[] fRing;
}
