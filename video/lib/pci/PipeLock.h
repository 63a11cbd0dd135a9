// PipeLock: the client of the lock service that streaming modes ask
// before they stream, over the named pipe "\\.\pipe\ZarnSvc". A request
// is one byte ("1" takes the lock, "P" gives it back) and the service
// answers one byte, 0 for granted; closing the pipe ends any hold. A
// service that is not there holds nothing up: the caller streams anyway.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

class PipeLock {
 public:
  static constexpr uint32_t kNone = 0;
  static constexpr uint32_t kGivenBack = 1;
  static constexpr uint32_t kHeld = 2;
  static constexpr const char16_t* kPipeName = u"\\\\.\\pipe\\ZarnSvc";

  PipeLock() = default;
  ~PipeLock();
  PipeLock(const PipeLock&) = delete;
  PipeLock& operator=(const PipeLock&) = delete;

  bool Open();
  bool Take();
  bool GiveBack();
  void Close();
  uint32_t GetState() const { return fState; }
  bool IsOpen() const { return fPipe != INVALID_HANDLE_VALUE; }

 private:
  // One request byte out, true when exactly one byte 0 came back.
  bool Ask(char request);

  HANDLE fPipe = INVALID_HANDLE_VALUE;
  uint32_t fState = kNone;
};
