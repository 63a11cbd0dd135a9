#include "mixer/Source/Device/usb/UserIOControl.h"

#include <mutex>

#include "mixer/Source/Device/usb/ServiceHostRecords.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"

UserIOControl::UserIOControl(const char16_t* deviceName) : fHandle(INVALID_HANDLE_VALUE), fPath{} {
  static constexpr char16_t kPrefix[] = u"\\\\.\\";
  size_t n = 0;
  for (const char16_t* p = kPrefix; *p && n + 1 < 260; ++p) fPath[n++] = *p;
  for (const char16_t* p = deviceName; p && *p && n + 1 < 260; ++p) fPath[n++] = *p;
  fPath[n] = 0;
}

UserIOControl::~UserIOControl() { UserIOControl::Close(); }

bool UserIOControl::Open() {
  HANDLE handle = CreateFileW(fPath, 0, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  std::unique_lock<std::shared_mutex> lock(fHandleLock);
  if (fHandle != INVALID_HANDLE_VALUE) CloseHandle(fHandle);
  fHandle = handle;
  return true;
}

void UserIOControl::Close() {
  std::unique_lock<std::shared_mutex> lock(fHandleLock);
  if (fHandle == INVALID_HANDLE_VALUE) return;
  CloseHandle(fHandle);
  fHandle = INVALID_HANDLE_VALUE;
}

bool UserIOControl::IsOpen() const {
  std::shared_lock<std::shared_mutex> lock(fHandleLock);
  return fHandle != INVALID_HANDLE_VALUE;
}

uint32_t UserIOControl::Control(uint32_t n, void* in, uint32_t inSize) {
  std::shared_lock<std::shared_mutex> lock(fHandleLock);
  if (fHandle == INVALID_HANDLE_VALUE) return kNotOpen;
  DWORD bytes = 0;
  // The byte count returned is ignored.
  if (DeviceIoControl(fHandle, ServiceHostRequestCode(n), in, inSize, nullptr, 0, &bytes, nullptr)) return 0;
  const DWORD error = GetLastError();
  return error ? error : ERROR_GEN_FAILURE;
}
