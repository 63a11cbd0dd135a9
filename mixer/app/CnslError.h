// A console-side error that ends a user action or the program's start: the
// source file and line that raised it and what went wrong. WinMain shows
// whatever reaches it with ShowConsoleError.
#pragma once

#include <cstdint>

enum CnslErrorCode : int32_t {
  kCnslErrorNoDevices = 1,
  kCnslErrorFile = 2,
  kCnslErrorWrongDriverVersion = 4,
  kCnslErrorDeviceFeatureMissing = 5,
};

struct CnslError {
  const char* fFile = "";
  int32_t fLine = 0;
  int32_t fCode = 0;
};
