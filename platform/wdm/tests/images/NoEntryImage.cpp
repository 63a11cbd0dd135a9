// A driver file without DriverEntry.
#include "platform/wdm/wdm.h"

extern "C" __attribute__((visibility("default"))) NTSTATUS NotTheEntry(PDRIVER_OBJECT, PUNICODE_STRING) {
  return STATUS_SUCCESS;
}
