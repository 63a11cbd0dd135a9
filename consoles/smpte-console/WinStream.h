// A byte stream over a Windows file, opened with the stream's creation
// disposition (the preferences use OPEN_ALWAYS: create, never truncate).
#pragma once

#include <string>

#include "consoles/smpte-console/CStream.h"

namespace smpte_console {

class WinStream : public CStream {
 public:
  WinStream(std::u16string path, DWORD disposition) : fPath(std::move(path)), fDisposition(disposition) {}
  ~WinStream() override { Close(); }
  WinStream(const WinStream&) = delete;
  WinStream& operator=(const WinStream&) = delete;

  int Open(int mode) override;
  void Close() override;
  int IsOpen() const override { return fMode; }
  bool AtEnd() override { return Position() == Length(); }
  uint32_t Position() override;
  uint32_t Length() override;
  void Seek(uint32_t position) override;
  void SetLength(uint32_t length) override;
  void Write(const void* data, uint32_t count) override;
  void Read(void* buffer, uint32_t count) override;

 private:
  std::u16string fPath;
  DWORD fDisposition;
  int fMode = 0;
  HANDLE fFile = nullptr;
};

}  // namespace smpte_console
