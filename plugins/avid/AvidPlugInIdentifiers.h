// The identifiers and texts the plug-in gives the host, and the host
// classes it creates.
#pragma once

#include "platform/hosts/avid/ACFInterfaces.h"

namespace AvidPlugIn {

inline constexpr GUID kPluginID = {0xA1E9EBC5, 0x13B9, 0x4926, {0x86, 0x37, 0xD8, 0xEE, 0x67, 0x7C, 0xFA, 0xB2}};
inline constexpr GUID kVendorID = {0xEE577FD0, 0x233D, 0x4CE1, {0x92, 0x45, 0xE2, 0x37, 0x94, 0x1A, 0x3E, 0x15}};
inline constexpr GUID kComponentID = {0x4AB9D446, 0x2200, 0x42CD, {0x92, 0x21, 0xFB, 0xA7, 0xA7, 0x26, 0xF1, 0x1C}};
inline constexpr GUID kComponentTypeID = {0x1A3EF282, 0xF3AB, 0x414C, {0x95, 0xDA, 0x1B, 0xC2, 0x74, 0x81, 0x10, 0xE9}};
inline constexpr GUID kComponentClassID = {0x68B839DF, 0x6AB9, 0x44EC, {0xA5, 0xD9, 0x2A, 0x7D, 0x39, 0x4D, 0x9D, 0xDD}};

inline constexpr GUID kCLSID_HostInstanceEnumerator = acf::kCLSID_HostInstanceEnumerator;

inline constexpr char16_t kPluginName[] = u"ZARN Open I/O Plug-in";
inline constexpr char16_t kVendorName[] = u"ZARN";
inline constexpr char16_t kComponentName[] = u"ZARN HWDSK Component";
// The product folder of the plug-in's images and localised strings.
inline constexpr char16_t kResourceFolder[] = u"Video\\ZARN Video";

}  // namespace AvidPlugIn
