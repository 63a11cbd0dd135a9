// The software bus driver (service "ZarnBus"): a root-enumerated bus driver
// with one bus device ("\DosDevices\ZARNBUS") on which other kernel drivers
// add child devices through the ChildBus object (drivers/bus/include).
#pragma once

#include "drivers/bus/include/ChildBus.h"
#include "platform/wdm/DriverPackage.h"
#include "platform/wdm/wdm.h"

NTSTATUS ZarnBusDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);

// The package: its driver file is ZarnBus.sys, the root device's ID
// "ROOT\ZarnBus".
inline platform::wdm::DriverPackage SoftwareBusPackage() { return {kChildBusServiceName, u"ZarnBus.sys", {}, {}}; }
inline constexpr const char16_t* kSoftwareBusRootId = u"ROOT\\ZarnBus";

// The machine boots with the software bus as a root device: registers the
// driver under its service name and adds the root device.
NTSTATUS AddSoftwareBus(platform::wdm::Machine& machine, PDEVICE_OBJECT* pdo = nullptr);

// How long removing the bus waits for child devices that function drivers
// keep busy, on the machine clock, before it detaches them (one diagnostic
// line) so that the removal never hangs.
inline constexpr LONG kSoftwareBusTeardownWaitMs = 5000;

// What the bus has done, for tests and the machine program: worker
// wake-ups, enumeration passes, relations invalidations and queries, live
// child devices, records and clients. False while there is no bus object.
struct SoftwareBusStatistics {
  ULONG workerWakeups;
  ULONG enumerationPasses;
  ULONG relationsInvalidations;
  ULONG relationsQueries;
  LONG liveChildDevices;
  ULONG records;
  ULONG clients;
};
bool ReadSoftwareBusStatistics(SoftwareBusStatistics* statistics);
// True when the bus's worker waits for its timer and nothing is due at
// once (or there is no bus): a test on the manual clock advances the
// clock, then waits for this before it looks.
bool SoftwareBusWorkerIdle();
