// Reads a ParamBlock in the order of an operation's arguments. For a
// session of a user client every byte is probed before it is read, and the
// StatusBlock and caller buffers are checked for the access the operation
// makes; a bad address raises a kernel fault, which ends the request with
// the fault's status.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/ControlProtocol.h"
#include "platform/wdm/ntdef.h"

class ParamBlockReader {
 public:
  ParamBlockReader(uint64_t paramBlock, KPROCESSOR_MODE mode) : fAddress(paramBlock), fMode(mode) {}

  // The StatusBlock named by the first word, checked writable.
  StatusBlock* Status();
  // Stores a code in that StatusBlock, a program's with the kernel's
  // recovering copy (an access violation when the page went away).
  void SetStatusCode(StatusBlock* status, uint32_t code) const;
  uint32_t U32();
  uint64_t U64();
  uint8_t Byte();
  BufferDescriptor Buffer();
  ClientTarget Target();
  void Skip(uint32_t bytes) { fOffset += bytes; }
  uint32_t Offset() const { return fOffset; }

  // Checks a caller buffer named by an argument for reading or writing.
  static void CheckCallerBuffer(uint64_t address, uint64_t length, bool write, KPROCESSOR_MODE mode);

 private:
  void ReadBytes(void* out, uint32_t bytes);

  uint64_t fAddress;
  KPROCESSOR_MODE fMode;
  uint32_t fOffset = 0;
};
