// A function driver for the software bus's children, for tests and the
// machine program. Registered under the services that the machine maps the
// children's hardware IDs to ("ZFWAWave64", "ZarnMidi64"), it loads on each
// child, reads the bus pointer (offset 24) and its child identifier (offset
// 32) from the child's extension, stores a ChildContext and takes the
// parent object with the reference that SetChildContext gives; it marks the
// child busy or idle on request, lets go of the parent object on Detach and
// takes it again on Reattach.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/bus/include/ChildBus.h"
#include "platform/wdm/wdm.h"

namespace bustest {

inline constexpr char16_t kWaveFunctionService[] = u"ZFWAWave64";
inline constexpr char16_t kMidiFunctionService[] = u"ZarnMidi64";

struct FunctionInstance {
  PDEVICE_OBJECT fdo = nullptr;
  PDEVICE_OBJECT pdo = nullptr;
  PDEVICE_OBJECT lower = nullptr;
  std::u16string service;
  ChildBus* bus = nullptr;             // read at offset 24 of the child's extension
  ULONG id = 0;                        // read at offset 32
  ChildParentObject* parent = nullptr; // held with its own reference
  std::vector<UCHAR> minors;           // Plug and Play requests seen, in order
  std::vector<uint32_t> childFlags;    // the child extension's flags as each request arrived
  int detaches = 0;
  int reattaches = 0;
  bool reattachAnswer = true;
  bool removed = false;
};

// Forgets the instances of an earlier test.
void ResetFunctionDrivers();
NTSTATUS TestFunctionDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);

// Instances in the order they were added (removed ones stay, marked).
std::vector<FunctionInstance> FunctionInstances();
// The live instance on the child with this identifier; false when none.
bool FindFunction(ULONG id, FunctionInstance* instance);
// Marks the child busy (streams open) or idle.
void SetFunctionBusy(ULONG id, bool busy);
void SetReattachAnswer(ULONG id, bool answer);
// IRP_MN_QUERY_INTERFACE for the child resource interface from the
// function driver on the child with this identifier.
NTSTATUS QueryResourceInterface(ULONG id, USHORT size, USHORT version, ChildResourceInterface* record);
// Any Plug and Play request from the function driver to its child, waited
// for; status and information answered.
NTSTATUS SendToChild(ULONG id, UCHAR minor, NTSTATUS initialStatus, ULONG_PTR* information = nullptr,
                     PVOID argument = nullptr);

}  // namespace bustest
