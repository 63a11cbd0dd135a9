#include "mixer/model/usb/PennaplexSerializer.h"

#include <cstdio>
#include <vector>

#include "mixer/model/device/Device.h"

namespace PennaplexSerializer {

namespace {

struct LoadContext {
  CoreDeviceClient* client;
  ParamWriteList* list;
};

void ApplyOne(ParamID id, float value, void* context) {
  auto* load = static_cast<LoadContext*>(context);
  if (load->client) load->client->ApplyParamValue(id, value, *load->list);
}

}  // namespace

void BuildAddressMap(AddressMap& map, Device*) { map.Build(); }

void RecordChange(ParamID id, const AddressMap& map, Device* device, DirtyWords& dirty) {
  map.PackParam(device, id, dirty);
}

uint32_t CollectDirtyWords(const DirtyWords& dirty, ParamWriteList& list) {
  for (const auto& [word, value] : dirty) list.Add(uint32_t(word), value);
  return uint32_t(dirty.size());
}

void BuildImage(Device* device, ParamWriteList& list) {
  PresetParamMap map;
  std::vector<uint32_t> indices, words;
  map.MakeImage(device, indices, words);
  for (size_t k = 0; k < indices.size(); ++k) list.Add(indices[k], words[k]);
}

uint32_t Checksum(const AddressMap& map, Device* device) { return map.Checksum(device); }

uint32_t ImageChecksum(const AddressMap& map, Device* device, const uint32_t* image, uint32_t count) {
  return map.ImageChecksum(device, image, count);
}

int32_t LoadImage(CoreDeviceClient* client, const AddressMap& map, Device* device, const uint32_t* image,
                  uint32_t count, ParamWriteList& list) {
  LoadContext context{client, &list};
  const int32_t applied = PresetParamMap::ApplyImage(&ApplyOne, map, device, image, count, &context);
  return applied < 0 ? 0 : applied;
}

void CompareImage(const AddressMap& map, Device* device, const uint32_t* image, uint32_t count) {
  std::fprintf(stderr, "PennaplexSerializer::CompareImage()\n%s", map.CompareListing(device, image, count).c_str());
}

void CheckAddressMap(const AddressMap& map, Device* device) {
  uint32_t missing = 0;
  for (const auto& [id, entry] : map.Entries())
    if (device && !device->GetValueByIDChecked(id)) ++missing;
  std::fprintf(stderr, "PennaplexSerializer::CheckAddressMap() %zu entries, %u without a Value\n", map.Size(),
               missing);
}

void PrintAddressMap(const AddressMap& map) { std::fprintf(stderr, "%s", map.Listing().c_str()); }

}  // namespace PennaplexSerializer
