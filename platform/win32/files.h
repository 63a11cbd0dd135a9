// Files with Windows paths, and device I/O. A Windows path ("C:\Users\...",
// "\\?\C:\...", "\\?\UNC\server\share\...", forward slashes allowed) maps to
// a host path under the machine root: drive X: is <root>/drive_x, a share is
// <root>/unc/<server>/<share>. Lookup is case-insensitive, as on Windows: an
// existing entry whose name differs only in case is the one used.
// "\\.\Name" opens a device of the machine's device namespace.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win32/handles.h"
#include "platform/win32/types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_WRITE_THROUGH 0x00000008u
#define FILE_READ_DATA 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_APPEND_DATA 0x0004u
#define FILE_READ_ATTRIBUTES 0x0080u
#define FILE_WRITE_ATTRIBUTES 0x0100u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAW* LPWIN32_FIND_DATAW;

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES attributes, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
// The narrow form takes the path in UTF-8, the narrow path form of this system.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES attributes, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped);
BOOL FlushFileBuffers(HANDLE file);
DWORD GetFileSize(HANDLE file, LPDWORD high);
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG high, DWORD method);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method);
BOOL SetEndOfFile(HANDLE file);
// Folders answer FILE_ATTRIBUTE_DIRECTORY, files FILE_ATTRIBUTE_ARCHIVE, and
// FILE_ATTRIBUTE_READONLY when the host file has no owner write permission.
DWORD GetFileAttributesW(LPCWSTR name);
// Only FILE_ATTRIBUTE_READONLY has an effect (the owner write permission).
BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes);
BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES attributes);
BOOL RemoveDirectoryW(LPCWSTR name);
BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists);
BOOL DeleteFileW(LPCWSTR name);
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags);
BOOL MoveFileW(LPCWSTR existing, LPCWSTR target);
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
BOOL FindClose(HANDLE find);
// The Windows path of a module: for the program (module null), by default
// "C:\Program Files\<program>\<program>.exe" with the host program's file
// name; other modules as registered with platform::SetModuleFileName.
// A buffer too small gets the path cut to size - 1 units and its zero, the
// answer is size and the last error ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                     LPDWORD returned, LPOVERLAPPED overlapped);
BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait);
BOOL CancelIo(HANDLE file);

namespace platform {

// An object behind a handle that answers file and device requests. Files on
// disk and the devices of the kernel layer both derive from it.
class FileObjectBase : public KernelObject {
 public:
  virtual BOOL Read(LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
  virtual BOOL Write(LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped);
  virtual BOOL IoControl(DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned,
                         LPOVERLAPPED overlapped);
  // GetOverlappedResult. The default reads the request's state from the
  // record as Windows keeps it: Internal the NTSTATUS (STATUS_PENDING, 0x103,
  // while it runs), InternalHigh the bytes moved; waiting waits on hEvent,
  // or on the file handle when there is none.
  virtual BOOL OverlappedResult(HANDLE self, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait);
  // CancelIo: cancels the requests of this handle; the default has none.
  virtual BOOL Cancel();
  const char* TypeName() const override { return "File"; }
};

// Opens "\\.\Name" devices. The kernel layer installs one; the name is the
// part after "\\.\". It answers the object or null with a Win32 error set.
using DeviceOpener =
    std::function<std::shared_ptr<FileObjectBase>(std::u16string_view name, DWORD access, DWORD flags)>;
void SetDeviceOpener(DeviceOpener opener);
// Whether one is installed: this process boots a machine of its own.
bool BootsItsOwnMachine();

// Resolves a Windows path (UTF-16) to its host path under the machine root,
// case-insensitively for the parts that exist. Empty when the path cannot
// name a file (no drive or share, a device path).
std::string HostPath(std::u16string_view windowsPath);
// The same for the UTF-8 narrow form of a path (what byte streams take).
std::string HostPathUtf8(std::string_view windowsPathUtf8);

// Writes a whole file by way of a temporary name and a rename, so that a
// reader never sees half a file and a failed write leaves the old one.
// Host path; returns false (errno kept) on any failure.
bool WriteFileAtomically(const std::string& hostPath, std::string_view bytes);
// Removes the temporaries that writers of this file killed mid-save left
// beside it (those of processes no longer running; a save in progress
// stays). A successful WriteFileAtomically does it too; readers call it
// when they first load the file, so litter goes at the next start.
void RemoveStaleTemporaries(const std::string& hostPath);

// Sets the Windows path GetModuleFileNameW answers for a module (null: the
// program itself).
void SetModuleFileName(HMODULE module, std::u16string_view windowsPath);

}  // namespace platform
