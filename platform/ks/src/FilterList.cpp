// The filter list that programs open pins by. In a machine booted in the
// program it is the port class's own; a program attached to a serving
// machine asks the machine, whose port class answers it here.
#include <algorithm>
#include <string>

#include "platform/ks/adapter.h"
#include "platform/ks/portcls.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"
#include "platform/win32/machine_link.h"
#include "platform/win32/machine_services.h"

namespace platform::ks {
namespace {

void PutText(std::string& out, const std::u16string& text) {
  const size_t units = std::min<size_t>(text.size(), 0xFFFF);
  out += static_cast<char>(units & 0xFF);
  out += static_cast<char>(units >> 8);
  for (size_t k = 0; k < units; ++k) {
    out += static_cast<char>(text[k] & 0xFF);
    out += static_cast<char>(text[k] >> 8);
  }
}

bool TakeText(std::string_view in, size_t* at, std::u16string* text) {
  if (*at + 2 > in.size()) return false;
  const size_t units = static_cast<uint8_t>(in[*at]) | static_cast<size_t>(static_cast<uint8_t>(in[*at + 1])) << 8;
  *at += 2;
  if (*at + 2 * units > in.size()) return false;
  text->resize(units);
  for (size_t k = 0; k < units; ++k)
    (*text)[k] = static_cast<char16_t>(static_cast<uint8_t>(in[*at + 2 * k]) |
                                       static_cast<uint8_t>(in[*at + 2 * k + 1]) << 8);
  *at += 2 * units;
  return true;
}

// The friendly name stored for interface `link`
// ("\??\<instance>#<category>\<reference>"), empty when none. The keys
// are the machine's volatile ones: an attached program gets the names
// with the list.
std::u16string FriendlyOf(const std::u16string& link) {
  const std::u16string rest = link.size() > 4 ? link.substr(4) : link;
  const size_t slash = rest.rfind(u'\\');
  const size_t hash = rest.rfind(u'#', slash);
  if (slash == std::u16string::npos || hash == std::u16string::npos) return {};
  const std::u16string category = rest.substr(hash + 1, slash - hash - 1);
  const std::u16string key = u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\DeviceClasses\\" + category +
                             u"\\##?#" + rest.substr(0, slash) + u"\\#" + rest.substr(slash + 1) +
                             u"\\Device Parameters";
  platform::RegistryValue value;
  if (platform::RegistryQueryValue(key, u"FriendlyName", &value) == ERROR_SUCCESS && value.type == REG_SZ)
    return platform::RegistryDataToString(value.data);
  return {};
}

std::vector<FilterInfo> LocalFilters() {
  std::vector<FilterInfo> list;
  for (const SubdeviceInfo& s : Subdevices()) {
    FilterInfo f{s.name, s.interfaceLinks, {}, false};
    PVOID midi = nullptr;
    if (s.port && NT_SUCCESS(s.port->QueryInterface(IID_IPortMidi, &midi)) && midi) {
      f.midi = true;
      static_cast<PUNKNOWN>(midi)->Release();
    }
    for (const std::u16string& link : s.interfaceLinks) f.friendlyNames.push_back(FriendlyOf(link));
    list.push_back(std::move(f));
  }
  return list;
}

bool ServeFilters(const platform::machine::Message&, const platform::machine::ServiceCall& call) {
  platform::machine::KsFiltersReply reply;
  reply.tail = EncodeFilters(LocalFilters(), platform::machine::KsFiltersReply::kTailLimit);
  return call.answer(reply);
}

[[maybe_unused]] const bool kServed = [] {
  platform::machine::SetService(platform::machine::Kind::kKsFilters, &ServeFilters);
  return true;
}();

}  // namespace

// One record a filter: its kind (one byte, 1 a MIDI port), its name, the
// number of its links (one byte), each link and its friendly name; texts as
// a 16-bit unit count and UTF-16LE units.
std::string EncodeFilters(const std::vector<FilterInfo>& filters, size_t limit) {
  std::string out;
  for (const FilterInfo& f : filters) {
    std::string record(1, static_cast<char>(f.midi ? 1 : 0));
    PutText(record, f.name);
    const size_t links = std::min<size_t>(f.interfaceLinks.size(), 255);
    record += static_cast<char>(links);
    for (size_t k = 0; k < links; ++k) {
      PutText(record, f.interfaceLinks[k]);
      PutText(record, k < f.friendlyNames.size() ? f.friendlyNames[k] : std::u16string());
    }
    if (out.size() + record.size() > limit) break;
    out += record;
  }
  return out;
}

std::vector<FilterInfo> DecodeFilters(std::string_view in) {
  std::vector<FilterInfo> list;
  size_t at = 0;
  while (at < in.size()) {
    FilterInfo f;
    f.midi = static_cast<uint8_t>(in[at++]) == 1;
    if (!TakeText(in, &at, &f.name) || at >= in.size()) break;
    const size_t links = static_cast<uint8_t>(in[at++]);
    bool whole = true;
    for (size_t k = 0; k < links && whole; ++k) {
      std::u16string link, friendly;
      whole = TakeText(in, &at, &link) && TakeText(in, &at, &friendly);
      if (whole) {
        f.interfaceLinks.push_back(std::move(link));
        f.friendlyNames.push_back(std::move(friendly));
      }
    }
    if (!whole) break;
    list.push_back(std::move(f));
  }
  return list;
}

std::vector<FilterInfo> Filters() {
  std::string records;
  if (platform::machine::MachineKsFilters(&records)) return DecodeFilters(records);
  return LocalFilters();
}

}  // namespace platform::ks
