// The echo driver as a driver file of its own: what it takes from the
// kernel is resolved when the machine maps it.
#include "../EchoDriver.h"

extern "C" __attribute__((visibility("default"))) NTSTATUS DriverEntry(PDRIVER_OBJECT driver,
                                                                       PUNICODE_STRING registryPath) {
  return echo::DriverEntry(driver, registryPath);
}
