#include "platform/wdm/DriverPackage.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/wdm/Machine.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/registry.h"
#include "platform/win32/unicode.h"

namespace platform::wdm {

namespace {

bool SetServiceValue(HKEY key, const std::u16string& name, DWORD type, const BYTE* data, DWORD bytes) {
  return RegSetValueExW(key, name.c_str(), 0, type, data, bytes) == ERROR_SUCCESS;
}

bool SetText(HKEY key, const std::u16string& name, const std::u16string& text, DWORD type = REG_SZ) {
  return SetServiceValue(key, name, type, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

bool SetWord(HKEY key, const std::u16string& name, DWORD word) {
  return SetServiceValue(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&word), sizeof(word));
}

std::u16string ServiceKey(const DriverPackage& package, const std::u16string& subkey) {
  std::u16string path = u"System\\CurrentControlSet\\Services\\" + package.service;
  if (!subkey.empty()) path += u"\\" + subkey;
  return path;
}

// The service key or one of its subkeys, made when it is not there; null
// with the reason when the registry refused it.
HKEY CreateServiceKey(const DriverPackage& package, const std::u16string& subkey, std::string* error) {
  HKEY key = nullptr;
  const std::u16string path = ServiceKey(package, subkey);
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
      ERROR_SUCCESS)
    return key;
  if (error) *error = "the registry refused the key " + text::Utf16ToUtf8(path);
  return nullptr;
}

bool WriteValues(const DriverPackage& package, std::string* error) {
  for (const DriverPackage::Value& value : package.values) {
    HKEY key = CreateServiceKey(package, value.subkey, error);
    if (!key) return false;
    const bool ok = SetText(key, value.name, value.text);
    RegCloseKey(key);
    if (!ok) {
      if (error) *error = "the registry refused the value " + text::Utf16ToUtf8(value.name);
      return false;
    }
  }
  return true;
}

void MapHardwareIds(Machine& machine, const DriverPackage& package) {
  for (const std::u16string& id : package.hardwareIds) machine.SetHardwareIdService(id, package.service);
}

}  // namespace

bool InstallLinkedDriver(Machine& machine, const DriverPackage& package, PDRIVER_INITIALIZE entry) {
  machine.RegisterDriver(package.service, entry);
  MapHardwareIds(machine, package);
  return WriteValues(package, nullptr);
}

bool InstallDriverFile(Machine& machine, const DriverPackage& package, const std::string& hostFolder,
                       std::string* error) {
  const std::string source = hostFolder + "/" + text::Utf16ToUtf8(package.image);
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    if (error) *error = "the package has no driver file " + source;
    return false;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::u16string windowsPath = u"C:\\Windows\\System32\\drivers\\" + package.image;
  const std::string target = HostPath(windowsPath);
  std::error_code made;
  if (!target.empty()) std::filesystem::create_directories(std::filesystem::path(target).parent_path(), made);
  if (target.empty()) {
    if (error) *error = "the machine has no folder for " + text::Utf16ToUtf8(windowsPath);
    return false;
  }
  if (!WriteFileAtomically(target, bytes.str())) {
    if (error) *error = "the driver file could not be written to " + text::Utf16ToUtf8(windowsPath) + ": " + std::strerror(errno);
    return false;
  }
  HKEY key = CreateServiceKey(package, {}, error);
  if (!key) return false;
  // A kernel driver started on demand, whose failure at boot is logged.
  const bool ok = SetWord(key, u"Type", 1) && SetWord(key, u"Start", 3) && SetWord(key, u"ErrorControl", 1) &&
                  SetText(key, u"ImagePath", u"\\SystemRoot\\System32\\drivers\\" + package.image, REG_EXPAND_SZ);
  RegCloseKey(key);
  if (!ok) {
    if (error) *error = "the registry refused the service values of " + text::Utf16ToUtf8(package.service);
    return false;
  }
  if (!WriteValues(package, error)) return false;
  MapHardwareIds(machine, package);
  return true;
}

}  // namespace platform::wdm
