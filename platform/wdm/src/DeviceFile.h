// The handle object of a device opened from user mode.
#pragma once

#include <memory>
#include <mutex>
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

  PFILE_OBJECT File() const;

 private:
  BOOL Transfer(UCHAR major, LPVOID buffer, DWORD length, LPDWORD transferred, LPOVERLAPPED overlapped);
  // The file object with a reference for one request (null once the last
  // handle is closed): a request in flight keeps the object, so its close
  // waits for the request, and a close on another thread cannot free it.
  PFILE_OBJECT AcquireFile();
  BOOL Control(PFILE_OBJECT file, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned,
               LPOVERLAPPED overlapped);
  BOOL TransferWith(PFILE_OBJECT file, UCHAR major, LPVOID buffer, DWORD length, LPDWORD transferred,
                    LPOVERLAPPED overlapped);
  mutable std::mutex fLock;
  PFILE_OBJECT fFile;
};

// The device opener the machine installs: "\\.\Name" opens "\??\Name".
std::shared_ptr<FileObjectBase> OpenUserDevice(std::u16string_view name, DWORD access);

}  // namespace platform::wdm
