#include "drivers/interface/shell/ParamBlockReader.h"

#include <cstring>

#include "platform/wdm/probe.h"
#include "platform/wdm/wdm.h"

void ParamBlockReader::CheckCallerBuffer(uint64_t address, uint64_t length, bool write, KPROCESSOR_MODE mode) {
  if (mode != UserMode || length == 0) return;
  if (address + length < address) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
  auto* p = reinterpret_cast<void*>(static_cast<uintptr_t>(address));
  if (write) ProbeForWrite(p, static_cast<SIZE_T>(length), 1);
  else ProbeForRead(p, static_cast<SIZE_T>(length), 1);
}

void ParamBlockReader::ReadBytes(void* out, uint32_t bytes) {
  const uint64_t at = fAddress + fOffset;
  if (!fAddress) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
  CheckCallerBuffer(at, bytes, false, fMode);
  const auto* from = reinterpret_cast<const void*>(static_cast<uintptr_t>(at));
  // A program's block is read with the kernel's recovering copy: a page
  // that went away since the probe faults into the status, and the
  // program's memory is never taken for an object of ours.
  if (fMode == UserMode) {
    if (!platform::wdm::CopyFromUserMemory(out, from, bytes)) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
  } else {
    std::memcpy(out, from, bytes);
  }
  fOffset += bytes;
}

StatusBlock* ParamBlockReader::Status() {
  uint64_t address = 0;
  ReadBytes(&address, sizeof(address));
  if (!address) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
  CheckCallerBuffer(address, sizeof(StatusBlock), true, fMode);
  return reinterpret_cast<StatusBlock*>(static_cast<uintptr_t>(address));
}

void ParamBlockReader::SetStatusCode(StatusBlock* status, uint32_t code) const {
  if (fMode != UserMode) {
    status->code = code;
    return;
  }
  if (!platform::wdm::CopyToUserMemory(&status->code, &code, sizeof(code))) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
}

uint32_t ParamBlockReader::U32() {
  uint32_t value;
  ReadBytes(&value, sizeof(value));
  return value;
}

uint64_t ParamBlockReader::U64() {
  uint64_t value;
  ReadBytes(&value, sizeof(value));
  return value;
}

uint8_t ParamBlockReader::Byte() {
  uint8_t value;
  ReadBytes(&value, sizeof(value));
  return value;
}

BufferDescriptor ParamBlockReader::Buffer() {
  BufferDescriptor value;
  ReadBytes(&value, sizeof(value));
  return value;
}

ClientTarget ParamBlockReader::Target() {
  ClientTarget value;
  ReadBytes(&value, sizeof(value));
  return value;
}
