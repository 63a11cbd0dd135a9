#include "mixer/Source/Device/usb/UserIOControl.h"

#include "mixer/Source/Device/usb/ServiceHostRecords.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"

namespace {

// Holds a slim lock for a scope, shared or exclusive.
class SlimLockHold {
 public:
  SlimLockHold(SRWLOCK* lock, bool exclusive) : fLock(lock), fExclusive(exclusive) {
    if (exclusive)
      AcquireSRWLockExclusive(lock);
    else
      AcquireSRWLockShared(lock);
  }
  ~SlimLockHold() {
    if (fExclusive)
      ReleaseSRWLockExclusive(fLock);
    else
      ReleaseSRWLockShared(fLock);
  }
  SlimLockHold(const SlimLockHold&) = delete;
  SlimLockHold& operator=(const SlimLockHold&) = delete;

 private:
  SRWLOCK* fLock;
  bool fExclusive;
};

}  // namespace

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
  SlimLockHold lock(&fHandleLock, true);
  if (fHandle != INVALID_HANDLE_VALUE) CloseHandle(fHandle);
  fHandle = handle;
  return true;
}

void UserIOControl::Close() {
  SlimLockHold lock(&fHandleLock, true);
  if (fHandle == INVALID_HANDLE_VALUE) return;
  CloseHandle(fHandle);
  fHandle = INVALID_HANDLE_VALUE;
}

bool UserIOControl::IsOpen() const {
  SlimLockHold lock(&fHandleLock, false);
  return fHandle != INVALID_HANDLE_VALUE;
}

uint32_t UserIOControl::Control(uint32_t n, void* in, uint32_t inSize) {
  SlimLockHold lock(&fHandleLock, false);
  if (fHandle == INVALID_HANDLE_VALUE) return kNotOpen;
  DWORD bytes = 0;
  // The byte count returned is ignored.
  if (DeviceIoControl(fHandle, ServiceHostRequestCode(n), in, inSize, nullptr, 0, &bytes, nullptr)) return 0;
  const DWORD error = GetLastError();
  return error ? error : ERROR_GEN_FAILURE;
}
