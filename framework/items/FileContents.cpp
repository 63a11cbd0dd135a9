#include "framework/items/FileContents.h"

#include "framework/core/FileSpecification.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"

namespace Orvanta {

FileContents::FileContents(const FileSpecification& file) {
  if (file.GetVolume().IsEmpty()) return;
  UString path = file.GetPath();
  if (GetFileAttributesW(path.CStr()) == INVALID_FILE_ATTRIBUTES) return;
  HANDLE handle = CreateFileW(path.CStr(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  DWORD high = 0;
  DWORD size = GetFileSize(handle, &high);
  // A size that cannot be told, or one beyond 32 bits, reads nothing.
  if (size > 0 && size != INVALID_FILE_SIZE && high == 0) {
    fBytes.reset(new uint8_t[size]);
    DWORD read = 0;
    if (!ReadFile(handle, fBytes.get(), size, &read, nullptr)) read = 0;
    // The size is what was really read, so no unread byte is handed out.
    fSize = read;
    if (fSize == 0) fBytes.reset();
  }
  CloseHandle(handle);
}

FileContents::~FileContents() = default;

}  // namespace Orvanta
