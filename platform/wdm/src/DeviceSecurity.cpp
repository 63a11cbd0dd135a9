#include "platform/wdm/wdmsec.h"

#include <mutex>
#include <set>

namespace platform::wdm {

namespace {

constexpr unsigned kRead = 1, kWrite = 2, kExecute = 4;

// Descriptors are kept for the life of the process, one copy per text: a
// device points at its text, so a deleted device leaves nothing to free.
std::mutex gTextsLock;
std::set<std::u16string>& Texts() {
  static std::set<std::u16string> texts;
  return texts;
}

bool UserTrustee(std::u16string_view t) { return t == u"WD" || t == u"AU" || t == u"BU" || t == u"IU"; }

bool Rights(std::u16string_view text, unsigned* rights) {
  *rights = 0;
  if (text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    const std::u16string_view r = text.substr(i, 2);
    if (r == u"GA" || r == u"FA") *rights |= kRead | kWrite | kExecute;
    else if (r == u"GR" || r == u"FR") *rights |= kRead;
    else if (r == u"GW" || r == u"FW") *rights |= kWrite;
    else if (r == u"GX" || r == u"FX") *rights |= kExecute;
    else return false;
  }
  return true;
}

// Walks the DACL's ACEs; false when the text is not one.
template <typename F>
bool EachAce(std::u16string_view sddl, F&& ace) {
  if (sddl.substr(0, 2) != u"D:") return false;
  size_t i = 2;
  while (i < sddl.size() && sddl[i] != u'(') {
    if (sddl[i] != u'P' && sddl[i] != u'A' && sddl[i] != u'I') return false;
    ++i;
  }
  bool any = false;
  while (i < sddl.size()) {
    if (sddl[i] != u'(') return false;
    const size_t end = sddl.find(u')', i);
    if (end == std::u16string_view::npos) return false;
    std::u16string_view fields[6];
    size_t start = i + 1, n = 0;
    for (size_t k = start; k <= end && n < 6; ++k)
      if (k == end || sddl[k] == u';') {
        fields[n++] = sddl.substr(start, k - start);
        start = k + 1;
      }
    if (n != 6 || (fields[0] != u"A" && fields[0] != u"D") || fields[5].size() != 2) return false;
    unsigned rights = 0;
    if (!Rights(fields[2], &rights)) return false;
    ace(fields[0] == u"A", rights, fields[5]);
    any = true;
    i = end + 1;
  }
  return any;
}

unsigned Requested(ACCESS_MASK access) {
  unsigned r = 0;
  if (access & (GENERIC_READ | FILE_READ_DATA)) r |= kRead;
  if (access & (GENERIC_WRITE | FILE_WRITE_DATA)) r |= kWrite;
  if (access & GENERIC_EXECUTE) r |= kExecute;
  if (access & GENERIC_ALL) r |= kRead | kWrite | kExecute;
  return r;
}

}  // namespace

bool IsReadableSddl(std::u16string_view sddl) {
  return EachAce(sddl, [](bool, unsigned, std::u16string_view) {});
}

std::u16string DeviceSddl(PDEVICE_OBJECT device) {
  if (!device || !device->SecurityDescriptor) return {};
  std::lock_guard<std::mutex> lock(gTextsLock);
  for (const std::u16string& t : Texts())
    if (t.c_str() == device->SecurityDescriptor) return t;
  return {};
}

bool UserMayOpen(PDEVICE_OBJECT device, ACCESS_MASK access) {
  const std::u16string sddl = DeviceSddl(device);
  if (sddl.empty()) return true;
  unsigned allowed = 0, denied = 0;
  EachAce(sddl, [&](bool allow, unsigned rights, std::u16string_view trustee) {
    if (!UserTrustee(trustee)) return;
    (allow ? allowed : denied) |= rights;
  });
  const unsigned wanted = Requested(access);
  return (wanted & denied) == 0 && (wanted & ~allowed) == 0;
}

}  // namespace platform::wdm

NTSTATUS IoCreateDeviceSecure(PDRIVER_OBJECT driverObject, ULONG deviceExtensionSize, PUNICODE_STRING deviceName,
                              DEVICE_TYPE deviceType, ULONG deviceCharacteristics, BOOLEAN exclusive,
                              PCUNICODE_STRING defaultSddlString, LPCGUID, PDEVICE_OBJECT* deviceObject) {
  if (!defaultSddlString || !defaultSddlString->Buffer || !deviceObject) return STATUS_INVALID_PARAMETER;
  const std::u16string sddl(reinterpret_cast<const char16_t*>(defaultSddlString->Buffer),
                            defaultSddlString->Length / sizeof(char16_t));
  if (!platform::wdm::IsReadableSddl(sddl)) return STATUS_INVALID_PARAMETER;
  const NTSTATUS status = IoCreateDevice(driverObject, deviceExtensionSize, deviceName, deviceType,
                                         deviceCharacteristics, exclusive, deviceObject);
  if (!NT_SUCCESS(status)) return status;
  std::lock_guard<std::mutex> lock(platform::wdm::gTextsLock);
  const auto it = platform::wdm::Texts().insert(sddl).first;
  (*deviceObject)->SecurityDescriptor = const_cast<char16_t*>(it->c_str());
  return status;
}
