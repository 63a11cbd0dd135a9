// A kernel client of the software bus for tests and the machine program: a
// driver (service "ZarnBusTestClient") that connects the way the package's
// drivers do (notified of the bus interface, existing ones included; opens
// "\DosDevices\ZARNBUS"; asks for the ChildBus with 0xABCD; checks the
// interface version; registers) and then adds its children. Its parent
// object counts its references.
#pragma once

#include <string>
#include <vector>

#include "drivers/bus/include/ChildBus.h"
#include "platform/wdm/wdm.h"

namespace bustest {

inline constexpr char16_t kTestClientService[] = u"ZarnBusTestClient";

// {7E3C1A52-94D0-4C61-8B0F-2A5D6E7F8091}: the kind of the test children.
inline constexpr GUID kTestChildKind = {0x7E3C1A52, 0x94D0, 0x4C61, {0x8B, 0x0F, 0x2A, 0x5D, 0x6E, 0x7F, 0x80, 0x91}};

class TestParentObject final : public ChildParentObject {
 public:
  NTSTATUS QueryInterface(const GUID&, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  LONG References() const { return fReferences; }
  LONG Queries() const { return fQueries; }

 private:
  volatile LONG fReferences = 1;  // the client's own
  volatile LONG fQueries = 0;
};

struct TestChild {
  std::string hardwareId;
  ULONG instance;
};

struct TestClientState {
  ChildBus* bus = nullptr;              // null while not connected
  std::vector<ULONG> ids;               // children it added and did not remove
  int connects = 0;
  int disconnects = 0;                  // BusClient::Disconnect calls
  int versionRefusals = 0;
  NTSTATUS lastConnectStatus = STATUS_SUCCESS;
  ULONG_PTR lastInformation = 0;        // information of the 0xABCD answer
};

// The children added on connecting (by default the interface driver's
// wave child and a USB MIDI child: "ZarnFWAudio64\zfwawave64" instance 0
// and "ZarnUSB64\ZarnMidi64" instance 0x300). Set before the load.
void SetInitialChildren(std::vector<TestChild> children);
// Forgets everything of an earlier test.
void ResetTestClient();

NTSTATUS TestClientDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);

TestClientState& ClientState();
TestParentObject& ParentObject();
BusClient* Client();

// Calls made as the client, at passive level.
ULONG AddChild(const char* hardwareId, ULONG instance, const GUID& kind = kTestChildKind);
ULONG AddChild(const ChildDescription& description);
void RemoveChild(ULONG id);
// The connect steps as the package's drivers take them; the status of the
// first that failed.
NTSTATUS Connect();

}  // namespace bustest
