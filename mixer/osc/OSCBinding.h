// One binding of a parameter on a client's page: how the parameter is sent
// to the client and under which client address the client sets it.
#pragma once

#include <cstdint>
#include <map>

#include "framework/core/UString.h"
#include "mixer/model/params/ParamID.h"

class OSCMultiplexor;
namespace OSC {
class Widget;
}

// A multiplexor output: select-variable address -> required value.
using OSCConditionMap = std::map<UString, float>;

struct OSCBinding {
  enum Flags : uint32_t {
    kFloat = 0x01,
    kFloatAsString = 0x02,
    kString = 0x04,
    kRouted = 0x10,
    kInRadioSet = 0x20,
    kMultiplexed = 0x40,
    kWidget = 0x80,
    kInputStripPage = 0x100,
    kBusPage = 0x200,
    kOutputStripPage = 0x400,
    kInOutPage = 0x800,
    kInputStripDevice = 0x1000,
    kBusDevice = 0x2000,
    kOutputStripDevice = 0x4000,
    kInOutDevice = 0x8000,
  };

  ParamID paramID = 0;
  uint32_t flags = 0;
  UString url;
  OSCMultiplexor* multiplexor = nullptr;
  const OSCConditionMap* output = nullptr;
  OSC::Widget* widget = nullptr;
};
