// The device handle of a control device and one request on it. A request
// holds the handle for its whole length, so that a Close on another thread
// waits for it instead of closing the handle under it.
#pragma once

#include <cstdint>

#include "platform/win32/slim_locks.h"
#include "platform/win32/types.h"

class UserIOControl {
 public:
  // Error answered while the device is not open (ERROR_INVALID_HANDLE).
  static constexpr uint32_t kNotOpen = 6;

  // `deviceName` without "\\.\".
  explicit UserIOControl(const char16_t* deviceName);
  virtual ~UserIOControl();
  UserIOControl(const UserIOControl&) = delete;
  UserIOControl& operator=(const UserIOControl&) = delete;

  virtual bool Open();
  virtual void Close();
  bool IsOpen() const;
  const WCHAR* DevicePath() const { return fPath; }

  // Request n (1 to 5) with the input record and no output buffer: 0 on
  // success, else the Windows error; kNotOpen without a device call while
  // closed.
  uint32_t Control(uint32_t n, void* in, uint32_t inSize);

 private:
  HANDLE fHandle;
  WCHAR fPath[260];
  // Shared by the requests, exclusive for Open and Close.
  mutable SRWLOCK fHandleLock = SRWLOCK_INIT;
};
