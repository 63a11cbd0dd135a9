// The handle object of a device opened from user mode.
#pragma once

#include <memory>
#include <string_view>

#include "platform/wdm/io.h"
#include "platform/win32/files.h"

namespace platform::wdm {

class DeviceFile : public FileObjectBase {
 public:
  explicit DeviceFile(PFILE_OBJECT file);
  ~DeviceFile() override;

  BOOL Read(LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) override;
  BOOL Write(LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) override;
  BOOL IoControl(DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned,
                 LPOVERLAPPED overlapped) override;
  void OnLastHandleClosed() override;
  const char* TypeName() const override { return "File"; }

  PFILE_OBJECT File() const { return fFile; }

 private:
  BOOL Transfer(UCHAR major, LPVOID buffer, DWORD length, LPDWORD transferred, LPOVERLAPPED overlapped);
  PFILE_OBJECT fFile;
};

// The device opener the machine installs: "\\.\Name" opens "\??\Name".
std::shared_ptr<FileObjectBase> OpenUserDevice(std::u16string_view name, DWORD access);

}  // namespace platform::wdm
