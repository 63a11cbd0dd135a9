#include "video/lib/pci/PipeLock.h"

#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/pipes.h"

PipeLock::~PipeLock() { Close(); }

bool PipeLock::Open() {
  if (IsOpen()) return true;
  HANDLE pipe = CreateFileW(kPipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return false;
  DWORD mode = PIPE_READMODE_MESSAGE;
  if (!SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr)) {
    CloseHandle(pipe);
    fState = kNone;
    return false;
  }
  fPipe = pipe;
  return true;
}

bool PipeLock::Ask(char request) {
  uint8_t reply[2] = {0xFF, 0xFF};
  DWORD read = 0;
  if (!TransactNamedPipe(fPipe, &request, 1, reply, 1, &read, nullptr)) return false;
  return read == 1 && reply[0] == 0;
}

bool PipeLock::Take() {
  if (fState == kHeld) return true;
  if (!IsOpen()) return false;
  if (!Ask('1')) return false;
  fState = kHeld;
  return true;
}

bool PipeLock::GiveBack() {
  if (fState != kHeld) return true;
  if (!IsOpen()) return false;
  if (!Ask('P')) return false;
  fState = kGivenBack;
  return true;
}

void PipeLock::Close() {
  if (IsOpen()) CloseHandle(fPipe);
  fPipe = INVALID_HANDLE_VALUE;
  fState = kNone;
}
