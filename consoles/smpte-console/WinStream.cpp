#include "consoles/smpte-console/WinStream.h"

#include "platform/win32/files.h"

namespace smpte_console {

int WinStream::Open(int mode) {
  if (fMode) return fMode;
  HANDLE file = CreateFileW(fPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, fDisposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || !file) return 0;
  fFile = file;
  fMode = mode;
  return mode;
}

void WinStream::Close() {
  if (!fMode) return;
  FlushFileBuffers(fFile);
  CloseHandle(fFile);
  fFile = nullptr;
  fMode = 0;
}

uint32_t WinStream::Position() {
  if (!fMode) throw StreamError("the stream is closed");
  const DWORD position = SetFilePointer(fFile, 0, nullptr, FILE_CURRENT);
  if (position == INVALID_SET_FILE_POINTER) throw StreamError("no position");
  return position;
}

uint32_t WinStream::Length() {
  if (!fMode) throw StreamError("the stream is closed");
  const DWORD length = GetFileSize(fFile, nullptr);
  if (length == INVALID_FILE_SIZE) throw StreamError("no length");
  return length;
}

void WinStream::Seek(uint32_t position) {
  if (!fMode || SetFilePointer(fFile, static_cast<LONG>(position), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
    throw StreamError("cannot seek");
}

void WinStream::SetLength(uint32_t length) {
  const uint32_t position = Position();
  Seek(length);
  if (!SetEndOfFile(fFile)) throw StreamError("cannot set the length");
  Seek(position < length ? position : length);
}

void WinStream::Write(const void* data, uint32_t count) {
  DWORD written = 0;
  if (!fMode || !WriteFile(fFile, data, count, &written, nullptr) || written != count)
    throw StreamError("cannot write");
}

void WinStream::Read(void* buffer, uint32_t count) {
  DWORD read = 0;
  if (!fMode || !ReadFile(fFile, buffer, count, &read, nullptr) || read != count)
    throw StreamError("the stream ends early");
}

}  // namespace smpte_console
