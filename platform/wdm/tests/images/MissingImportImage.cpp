// A driver file that imports a routine this kernel does not have.
#include "platform/wdm/wdm.h"

NTSTATUS ZarnRoutineNoKernelHas(PDRIVER_OBJECT driver);

extern "C" __attribute__((visibility("default"))) NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  return ZarnRoutineNoKernelHas(driver);
}
