// A registry key opened by path, creating every missing component of the
// path. Every access uses all access, case-insensitive names and kernel
// handles.
#pragma once

#include <cstdint>
#include <memory>

#include "drivers/interface/shell/DriverPool.h"
#include "platform/wdm/ntdef.h"

class CountedString;
class RegistryKey;

// A key opened by one of RegistryKey's factories; valid when a key object
// exists (its handle may still be missing when even creating the path failed).
struct KeyResult {
  bool valid = false;
  std::unique_ptr<RegistryKey> key;
};

class RegistryKey : public PoolObject {
 public:
  // The root of the driver's settings.
  static constexpr const WCHAR* kDriverKeyRoot = u"\\REGISTRY\\MACHINE\\SOFTWARE\\ZARN\\Driver\\FireWire\\Audio\\";

  // Creates the missing components of `path` and opens the key; when the
  // open fails, creates the path once more and opens again. With `ownsPath`
  // the key destroys the path with itself.
  RegistryKey(CountedString* path, bool ownsPath);
  virtual ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Creates the key of every prefix of the path that ends before a
  // backslash, and of the whole path; the first failure ends the walk.
  static NTSTATUS CreateKeyPath(PUNICODE_STRING path);
  static KeyResult OpenDriverKey(const WCHAR* name);
  KeyResult OpenSubKey(const WCHAR* name) const;

  // True only for a REG_DWORD value of 4 bytes; the value goes to `out`.
  bool GetDword(const WCHAR* name, ULONG* out) const;
  NTSTATUS SetDword(const WCHAR* name, ULONG value);

  HANDLE Handle() const { return fHandle; }
  const CountedString* Path() const { return fPath; }

 private:
  static KeyResult MakeKey(const WCHAR* base, const WCHAR* name);

  HANDLE fHandle = nullptr;
  CountedString* fPath = nullptr;
  bool fOwnsPath = false;
};

// Path-based helpers: open, use, close.
// Opens the key (creating the path and trying again when `create` is set);
// null on failure. The caller closes the handle with ZwClose.
HANDLE OpenKeyPath(PUNICODE_STRING path, bool create);
// Reads a value whose data fits into `*length` bytes: copies it, stores its
// length in `*length` and answers true. False when the key, the value or the
// memory is missing or the data does not fit (nothing is copied then).
bool ReadValue(PUNICODE_STRING path, const WCHAR* name, void* buffer, ULONG* length);
// Writes a REG_BINARY value, creating the key path when needed.
bool WriteBinary(PUNICODE_STRING path, const WCHAR* name, const void* data, ULONG length);
