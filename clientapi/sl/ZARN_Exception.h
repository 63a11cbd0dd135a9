// The record thrown for PCI card driver errors, the console's application
// error, and their message boxes with the console's string table (ids 200
// plus a driver error code, 100 plus an application error code).
#pragma once

#include <cstdint>

#include "drivers/interface/shell/ControlProtocol.h"

namespace zarn {

struct ZARN_Exception {
  char text[80];
  int32_t code;

  // Throws a copy of the status record's text (ended at byte 79) and code
  // when the code is not 0.
  static void ThrowIfError(const StatusBlock& status);
  // Error box titled "ZARN Strandlok" with string 200 plus the code.
  void ShowMessage() const;
};
static_assert(sizeof(ZARN_Exception) == 84);

struct ZarnAppErr {
  int32_t code;
};

// The console string with this id (101-104, 201-231), null when none.
const char* CardConsoleString(uint32_t id);
// The text ShowMessage shows: the string or "Unknown Error", at most 128 characters.
const char* CardErrorText(int32_t driverCode);
void ShowAppError(int32_t code);
void ShowUnknownExceptionMessage();

}  // namespace zarn
