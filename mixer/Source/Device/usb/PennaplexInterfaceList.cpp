#include "mixer/Source/Device/usb/PennaplexInterfaceList.h"

#include <cstdio>

#include "mixer/Source/Device/usb/PennaplexServiceClient.h"
#include "mixer/Source/Device/usb/PennaplexServiceFactory.h"

namespace {

constexpr uint32_t kPropertySerial = 0;
constexpr uint32_t kPropertyModel = 4;
constexpr uint32_t kModelSecond = 73;
constexpr int32_t kTypePennaplex = 17;
constexpr int32_t kTypePennaplexII = 23;

std::u16string Ascii(const char* text) {
  std::u16string out;
  for (const char* p = text; *p; ++p) out += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return out;
}

}  // namespace

void ListPennaplexInterfaces(DeviceTypeNamer nameOf, std::vector<PennaplexInterfaceEntry>& entries) {
  PennaplexServiceFactory factory;
  factory.EnumerateServices();
  const uint32_t count = factory.Count();
  for (uint32_t i = 0; i < count; ++i) {
    const PennaplexService service = factory.ServiceAt(i);
    PennaplexServiceClient client(service);
    // An interface whose client does not open is left out.
    if (!client.Open()) continue;
    PennaplexInterfaceEntry entry;
    // The first model unless the interface says it is the second (50 and
    // any other answer, or none, keep the first).
    uint32_t model = 0;
    entry.deviceType =
        client.CallSelector5(kPropertyModel, &model) && model == kModelSecond ? kTypePennaplexII : kTypePennaplex;
    entry.name = nameOf ? nameOf(entry.deviceType) : std::u16string();
    if (count >= 2) {
      entry.name += u" - " + Ascii(std::to_string(i + 1).c_str());
      entry.unit = static_cast<int32_t>(i + 1);
    }
    uint32_t serial = 0;
    if (client.CallSelector5(kPropertySerial, &serial)) {
      char text[12];
      std::snprintf(text, sizeof text, "%08X", serial);
      entry.uniqueID = entry.name + u"_" + Ascii(text);
    }
    entry.serviceID = service.ServiceID();
    client.Close();
    entries.push_back(std::move(entry));
  }
}
