// The meeting point of the two namings of an effects-mixer parameter: the
// console's ParamID and the 32-bit wire address of the mixer messages (area
// in bits 24-31, group 16-23, item 8-15, index 0-7). One converter serves
// every effects-mixer model; the Device decides which Values exist, so a
// channel the model lacks gives a null Value with the address's width and
// flags. Both directions are table dispatches without allocation.
#pragma once

#include <cstdint>

#include "mixer/model/params/ParamID.h"
#include "mixer/model/wire/WireParam.h"

class Device;

// The answer of ParamIDToWireAddress for a parameter without an address.
constexpr uint32_t kNoWireAddress = 0xFFFFFFFFu;

// The wire address of a parameter change the console sends.
uint32_t ParamIDToWireAddress(ParamID id);

class ParamIDTavrikmk3Converter {
 public:
  explicit ParamIDTavrikmk3Converter(Device* device) : fDevice(device) {}
  virtual ~ParamIDTavrikmk3Converter();

  // The Value, width and flags of a received address; all zero when no table
  // lists it or there is no device.
  WireParam FindWireParam(uint32_t address) const;

 private:
  Device* fDevice;
};
