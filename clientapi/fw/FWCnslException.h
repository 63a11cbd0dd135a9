// The records through which a failed interface-driver call reaches the top
// of a user action. A caller declares a record, passes it as the call's
// StatusBlock (its first 84 bytes), and hands it to ThrowIfDriverError.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/ControlProtocol.h"

namespace zarnfw {

struct FWCnslException : StatusBlock {
  const char* file;
  uint32_t line;

  FWCnslException(const char* sourceFile, uint32_t sourceLine) : StatusBlock{}, file(sourceFile), line(sourceLine) {}
  StatusBlock* Status() { return this; }
};
static_assert(sizeof(FWCnslException) > sizeof(StatusBlock));

// The mixer console's core devices throw the same record under this name.
struct CnslException : StatusBlock {
  const char* file;
  uint32_t line;

  CnslException(const char* sourceFile, uint32_t sourceLine) : StatusBlock{}, file(sourceFile), line(sourceLine) {}
  StatusBlock* Status() { return this; }
};
static_assert(sizeof(CnslException) > sizeof(StatusBlock));

// Throws a copy of the record (its text ended at byte 79) when the code is
// not 0.
void ThrowIfDriverError(const FWCnslException& record);

// A console-side error: 1 no device, 2 file operation, 4 version mismatch,
// 5 model not supported; any other kind is undefined.
struct FWCnslError {
  const char* file;
  uint32_t line;
  uint32_t kind;

  // Shows the kind's message box.
  void Show() const;
};

}  // namespace zarnfw
