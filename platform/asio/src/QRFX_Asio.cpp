#include "platform/asio/QRFX_Asio.h"

#include <mutex>

#include "platform/asio/asio.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"

namespace {

constexpr char16_t kDriverList[] = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ASIO";

std::u16string ReadText(const std::u16string& key, const char16_t* name) {
  platform::RegistryValue value;
  if (platform::RegistryQueryValue(key, name, &value) != ERROR_SUCCESS || value.type != REG_SZ) return {};
  return platform::RegistryDataToString(value.data);
}

// Driver names are one-byte texts.
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
  return out;
}

}  // namespace

QRFX_Asio::QRFX_Asio() {
  fApartment = SUCCEEDED(CoInitialize(nullptr));
  std::vector<std::u16string> subKeys;
  if (platform::RegistrySubKeys(kDriverList, &subKeys) != ERROR_SUCCESS) return;
  for (const std::u16string& subKey : subKeys) {
    const std::u16string key = std::u16string(kDriverList) + u"\\" + subKey;
    // Value names are matched as the registry does, whatever their case.
    Entry entry;
    entry.clsid = ReadText(key, u"clsid");
    if (entry.clsid.empty()) continue;
    std::u16string description = ReadText(key, u"description");
    fNames.push_back(Narrow(description.empty() ? subKey : description));
    fEntries.push_back(entry);
  }
}

QRFX_Asio::~QRFX_Asio() {
  for (size_t i = 0; i < fEntries.size(); ++i) ReleaseDriver(static_cast<int>(i));
  if (fApartment) CoUninitialize();
}

QRFX_Asio* QRFX_Asio::Shared() {
  static QRFX_Asio* shared = new QRFX_Asio;
  return shared;
}

int QRFX_Asio::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < fNames.size(); ++i)
    if (fNames[i] == name) return static_cast<int>(i);
  return -1;
}

IASIO* QRFX_Asio::LoadDriver(int index) {
  if (index < 0 || static_cast<size_t>(index) >= fEntries.size()) return nullptr;
  Entry& entry = fEntries[static_cast<size_t>(index)];
  if (entry.driver) return entry.driver;
  CLSID clsid{};
  if (FAILED(CLSIDFromString(reinterpret_cast<LPCOLESTR>(entry.clsid.c_str()), &clsid))) return nullptr;
  // The apartment belongs to the thread that made the list; a load from
  // another thread joins its own.
  const bool joined = SUCCEEDED(CoInitialize(nullptr));
  void* object = nullptr;
  // Stream drivers answer their class ID as the interface.
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, clsid, &object);
  if (joined) CoUninitialize();
  if (FAILED(hr) || !object) return nullptr;
  entry.driver = static_cast<IASIO*>(object);
  return entry.driver;
}

void QRFX_Asio::ReleaseDriver(int index) {
  if (index < 0 || static_cast<size_t>(index) >= fEntries.size()) return;
  Entry& entry = fEntries[static_cast<size_t>(index)];
  if (!entry.driver) return;
  entry.driver->Release();
  entry.driver = nullptr;
}

bool QRFX_Asio::IsLoaded(int index) const {
  return index >= 0 && static_cast<size_t>(index) < fEntries.size() && fEntries[static_cast<size_t>(index)].driver;
}
