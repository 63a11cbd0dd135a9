// Symbolic names of the fields of a ParamID, for parameter descriptions.
// A field value without a name gives the text "NOTFOUND".
#pragma once

#include <cstdint>

#include "mixer/model/params/ParamID.h"

class UString;

UString PropertyKindName(uint32_t kind);
// The decimal channel number.
UString ChannelNumberName(uint32_t channel);
UString SectionName(uint32_t kind, uint32_t section);
UString ParamName(uint32_t kind, uint32_t section, uint32_t parameter);
// The four names joined by blanks: kind, channel, section, parameter.
UString ParamIDName(ParamID id);
