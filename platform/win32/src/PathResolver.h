// Resolution of Windows paths to host paths under the machine root, shared
// by the file, find and shell calls.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace platform {

struct ResolvedPath {
  // ERROR_SUCCESS, or the error Windows gives for a path of this form
  // (ERROR_PATH_NOT_FOUND for a missing drive, ERROR_INVALID_NAME for a
  // forbidden character, ERROR_BAD_NETPATH for a missing share...).
  DWORD error = 0;
  // "\\.\Name": a device of the machine's device namespace.
  bool isDevice = false;
  std::u16string deviceName;
  // The host path: existing entries with their stored names, the rest as given.
  std::string host;
  // Length of the host path of the drive or share root within `host`.
  size_t baseLength = 0;
  // The path names the drive or share root itself.
  bool isRoot = false;
  // Every folder above the last component exists as a folder.
  bool parentExists = false;
  // The path ended with a separator ("C:\Data\").
  bool trailingSeparator = false;
  // The last component as given (after Windows' trailing dot and blank
  // stripping), and the host path of the folder that holds it.
  std::u16string lastName;
  std::string hostParent;
};

ResolvedPath ResolveWindowsPath(std::u16string_view path);

// Host time (seconds, nanoseconds since 1970) as a FILETIME value.
FILETIME HostTimeToFileTime(long long seconds, long nanoseconds);

}  // namespace platform
