// The USB interfaces' console parameters in the interface's 1000-word
// parameter store, as the core device uses them: the store layout
// (PresetParamMap), the store words a change dirties, the whole image, the
// checksum and the load of a stored image back into the Values. A valid
// store holds 3 in word 0, the checksum in word 1, 421 in word 2 and the
// parameters in words 3 to 423.
#pragma once

#include <cstdint>

#include "mixer/Source/Device/usb/dsp/ParamWriteList.h"
#include "mixer/model/usb/PresetParamMap.h"

class Device;

namespace PennaplexSerializer {

// Turns one loaded parameter into DSP words.
class CoreDeviceClient {
 public:
  virtual ~CoreDeviceClient() = default;
  virtual void ApplyParamValue(ParamID id, float value, ParamWriteList& into) = 0;
};

using AddressMap = PresetParamMap;
// Store word to its new value.
using DirtyWords = PresetParamMap::Image;

void BuildAddressMap(AddressMap& map, Device* device);
// Notes the store word of a changed parameter with its new value.
void RecordChange(ParamID id, const AddressMap& map, Device* device, DirtyWords& dirty);
// Appends (store word, value) per dirty word; answers how many.
uint32_t CollectDirtyWords(const DirtyWords& dirty, ParamWriteList& list);
// The whole store image, words 0 to 423.
void BuildImage(Device* device, ParamWriteList& list);
uint32_t Checksum(const AddressMap& map, Device* device);
uint32_t ImageChecksum(const AddressMap& map, Device* device, const uint32_t* image, uint32_t count);
// Sets every stored parameter from the image and has the client turn it
// into words in `list`; answers the number applied (0 for a refused image).
int32_t LoadImage(CoreDeviceClient* client, const AddressMap& map, Device* device, const uint32_t* image,
                  uint32_t count, ParamWriteList& list);
// Diagnostics for the program's log.
void CompareImage(const AddressMap& map, Device* device, const uint32_t* image, uint32_t count);
void CheckAddressMap(const AddressMap& map, Device* device);
void PrintAddressMap(const AddressMap& map);

}  // namespace PennaplexSerializer
