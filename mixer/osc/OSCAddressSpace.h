// The OSC address space of a device's parameters: /category/index/section/
// parameter, built from the four bytes of a ParamID, the token maps that
// read received addresses, and the splitting and joining of addresses.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/UString.h"
#include "mixer/model/params/ParamID.h"

// The root of the address space and the version a page announces under it.
inline const char16_t kOSCAPIRoot[] = u"/QuorlaOSCAPI";
inline const char16_t kOSCAPIVersion[] = u"1.0";

// Tokens of outgoing addresses; "NOTFOUND" for a combination without one.
UString OSCCategoryToken(uint32_t kind);
UString OSCSectionToken(uint32_t kind, uint32_t section);
UString OSCParameterToken(uint32_t kind, uint32_t section, uint32_t parameter);

// Fills the process-wide token maps of received addresses; refilling gives
// the same maps.
void BuildOSCNameTables();

// Splits at "/" skipping empty parts; at most five parts. Answers the count.
int SplitOSCUrl(const UString& address, std::vector<UString>& parts);

// Reads the first four parts (the caller passes at least four). Every output
// starts at -1; true when the parameter was found.
bool ConvertOSCUrlToGlobalID(const std::vector<UString>& parts, int32_t& kind, int32_t& index,
                             int32_t& section, int32_t& parameter);

// The four tokens of a ParamID; always true.
bool ConvertGlobalIDToOSCUrlParts(ParamID id, UString& category, UString& index, UString& section,
                                  UString& parameter);

// "/" before each of the five parts.
UString JoinOSCUrl(const UString& p1, const UString& p2, const UString& p3, const UString& p4,
                   const UString& p5);

inline int32_t StereoPartnerChannel(int32_t channel) {
  return (channel & 1) ? channel - 1 : channel + 1;
}
