// The kernel debug print. DbgPrint and DbgPrintEx format like the kernel's
// printf (%s, %S and %ws for UTF-16 text, %Z and %wZ for counted strings,
// %I64d and %ll for 64-bit values, l for 32-bit values) and append the line
// to the machine's debug log, which tests read. With ZARN_DEBUG_PRINT=1 in
// the environment the lines also go to stderr.
#pragma once

#include <string>
#include <vector>

#include "platform/wdm/ntdef.h"

#define DPFLTR_ERROR_LEVEL 0
#define DPFLTR_WARNING_LEVEL 1
#define DPFLTR_TRACE_LEVEL 2
#define DPFLTR_INFO_LEVEL 3
#define DPFLTR_MASK 0x80000000u
#define DPFLTR_IHVDRIVER_ID 77
#define DPFLTR_IHVVIDEO_ID 78
#define DPFLTR_IHVAUDIO_ID 79
#define DPFLTR_IHVNETWORK_ID 80
#define DPFLTR_IHVSTREAMING_ID 81
#define DPFLTR_IHVBUS_ID 82
#define DPFLTR_DEFAULT_ID 101

ULONG DbgPrint(PCSTR format, ...);
ULONG DbgPrintEx(ULONG componentId, ULONG level, PCSTR format, ...);
#define KdPrint(args) DbgPrint args
#define KdPrintEx(args) DbgPrintEx args
void DbgBreakPoint();
#define ASSERT(e) ((void)0)
#define NT_ASSERT(e) ((void)0)

namespace platform::wdm {

struct DebugLine {
  ULONG component;  // DPFLTR_DEFAULT_ID for DbgPrint
  ULONG level;
  std::string text;  // as formatted, line ends kept
};

// The machine's debug log.
class DebugLog {
 public:
  static std::vector<DebugLine> Lines();
  // The texts only, joined.
  static std::string Text();
  static void Clear();
  static bool Contains(const std::string& text);
  static void Append(ULONG component, ULONG level, std::string text);
};

}  // namespace platform::wdm
